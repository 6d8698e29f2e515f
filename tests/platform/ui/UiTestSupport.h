#pragma once
// Shared by the UI tests: a QApplication for the whole binary, pixel helpers.
#include <QColor>
#include <QImage>
#include <QPointF>

#include <gtest/gtest.h>

#include "platform/ui/testing/ViewHarness.h"

namespace uitest {

// Alpha of the picture at a point (points, in a picture made at its device pixel ratio).
inline int alphaAt(const QImage& picture, QPointF point) { return platform::ViewHarness::pixel(picture, point).alpha(); }

inline bool near(const QColor& a, const QColor& b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Number of pixels in a rectangle (points) whose alpha exceeds a threshold.
inline int coveredPixels(const QImage& picture, const QRectF& rect, int threshold = 0) {
    const double s = picture.devicePixelRatio();
    int n = 0;
    for (int y = int(rect.top() * s); y < int(rect.bottom() * s); ++y)
        for (int x = int(rect.left() * s); x < int(rect.right() * s); ++x)
            if (x >= 0 && y >= 0 && x < picture.width() && y < picture.height() && qAlpha(picture.pixel(x, y)) > threshold) ++n;
    return n;
}

}  // namespace uitest

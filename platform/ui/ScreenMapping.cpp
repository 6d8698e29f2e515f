/*
 * Converts points and rectangles between y-up screen coordinates and Qt's y-down ones, flipping
 * about the top edge of the primary screen. Each ScreenMapping holds its own copy of the screens
 * and origin. current() builds one from the process-wide settings, so a later change of origin or
 * override reaches new mappings only.
 */
#include "platform/ui/ScreenMapping.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/system/System.h"

namespace platform {

namespace {

struct MappingState {
    QPointF qtOrigin;
    std::optional<std::vector<ScreenInfo>> screens;
};

MappingState& state() {
    static MappingState s;
    return s;
}

std::vector<ScreenInfo> qtScreens() {
    std::vector<ScreenInfo> out;
    if (!QGuiApplication::instance()) return out;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return out;
    QList<QScreen*> list = QGuiApplication::screens();
    // The primary screen has to come first, because primary() returns the front of the list.
    list.removeAll(primary);
    list.prepend(primary);
    const QRect p = primary->geometry();
    for (QScreen* s : list) {
        const QRect g = s->geometry();
        const QRect a = s->availableGeometry();
        auto flip = [&](const QRect& r) {
            // With a 1440 × 900 primary at the origin, a 1920 × 1080 screen at Qt (1440, 0) gets y
            // = 900 - 1080 = -180. The edge is computed as y + height because QRect::bottom() is
            // one less.
            return Rect(r.x() - p.x(), double(p.y() + p.height()) - (r.y() + r.height()), r.width(), r.height());
        };
        out.push_back({flip(g), flip(a), s->devicePixelRatio()});
    }
    return out;
}

}  // namespace

ScreenMapping::ScreenMapping(std::vector<ScreenInfo> screens, QPointF qtOrigin)
    : screens_(std::move(screens)), qtOrigin_(qtOrigin) {
    // The list is never left empty, so primary() can take its front without a check.
    if (screens_.empty()) screens_.push_back({Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 875), 1});
}

QPointF ScreenMapping::toQt(Point p) const {
    const Rect& f = primary().frame;
    // With a primary frame from 0 to 900 and a zero Qt origin, y = 900 maps to 0 and y = 100 to
    // 800.
    return {qtOrigin_.x() + (p.x - f.minX()), qtOrigin_.y() + (f.maxY() - p.y)};
}

Point ScreenMapping::fromQt(QPointF p) const {
    const Rect& f = primary().frame;
    return {f.minX() + (p.x() - qtOrigin_.x()), f.maxY() - (p.y() - qtOrigin_.y())};
}

QRectF ScreenMapping::toQt(const Rect& r) const {
    // The top edge is maxY on the y-up side: a rectangle at y = 100, 50 high, lands at Qt y = 750
    // under a 900-point primary.
    const QPointF topLeft = toQt(Point{r.minX(), r.maxY()});
    return {topLeft, QSizeF(r.width(), r.height())};
}

Rect ScreenMapping::fromQt(const QRectF& r) const {
    const Point bottomLeft = fromQt(r.bottomLeft());
    return {bottomLeft.x, bottomLeft.y, r.width(), r.height()};
}

const ScreenInfo& ScreenMapping::screenFor(const Rect& rect) const {
    const ScreenInfo* best = nullptr;
    // Starting below zero lets an overlap of zero area count, if it is not null. The strict
    // comparison gives ties to the earlier screen.
    double bestArea = -1;
    for (const auto& s : screens_) {
        const Rect overlap = s.frame.intersection(rect);
        if (overlap.isNull()) continue;
        if (overlap.area() > bestArea) {
            best = &s;
            bestArea = overlap.area();
        }
    }
    return best ? *best : primary();
}

const ScreenInfo* ScreenMapping::screenAt(Point p) const {
    for (const auto& s : screens_)
        if (s.frame.contains(p)) return &s;
    return nullptr;
}

ScreenMapping ScreenMapping::current() {
    const MappingState& st = state();
    // An override that is set but empty still wins: the constructor's default screen is used, not
    // the machine's.
    if (st.screens) return ScreenMapping(*st.screens, st.qtOrigin);
    if (hasSystem()) {
        std::vector<ScreenInfo> screens;
        for (const Screen& s : system().workspace().screens())
            screens.push_back({s.frame, s.visibleFrame, s.backingScaleFactor});
        if (!screens.empty()) return ScreenMapping(std::move(screens), st.qtOrigin);
    }
    return ScreenMapping(qtScreens(), st.qtOrigin);
}

void ScreenMapping::setQtOrigin(QPointF origin) { state().qtOrigin = origin; }

void ScreenMapping::setScreensOverride(std::optional<std::vector<ScreenInfo>> screens) { state().screens = std::move(screens); }

}  // namespace platform

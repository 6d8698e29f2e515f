#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "platform/ui is for views and composition roots: a logic library may not include it"
#endif
// Drawing text with QPainter in the system font: wrapping, line limits, truncation at the head,
// middle or tail, alignment, and monospaced digits. Measurement matches drawing exactly: both go
// through one layout (systemTextMeasurer() uses it too).
#include <string>
#include <string_view>

#include <QPainter>
#include <QRectF>

#include "platform/graphics/Color.h"
#include "platform/ui/Fonts.h"
#include "platform/graphics/TextMeasurer.h"

namespace platform {

enum class TextAlignment { leading, center, trailing };
enum class VerticalAlignment { top, center, bottom };

struct TextAttributes {
    Font font = Font::body();
    Color color = Color::black();
    TextAlignment alignment = TextAlignment::leading;
    VerticalAlignment verticalAlignment = VerticalAlignment::top;
    int lineLimit = 0;  // 0: as many lines as the rectangle's width needs
    Truncation truncation = Truncation::tail;
};

// Lays the text out within rect.width(), keeps at most lineLimit lines (the last one truncated
// when text is left over; a one-line text truncates at the chosen place), aligns the lines
// horizontally and the block vertically in rect, and draws it. Returns the rectangle the lines
// occupy. Lines below the rectangle are still drawn: clip when that matters.
QRectF drawText(QPainter& painter, const QRectF& rect, std::string_view text, const TextAttributes& attributes);

// The size drawText would occupy with this width (lines × line height; widest line).
QSizeF measureText(std::string_view text, const TextAttributes& attributes, double maxWidth);

// Inter through Qt; needs a QGuiApplication.
const TextMeasurer& systemTextMeasurer();
// The same behind a bounded cache: what the program installs as TextMeasurer::current().
const TextMeasurer& cachedSystemTextMeasurer();

// The text exactly as drawText would show its lines (after wrapping and truncation), one entry
// per line; for tests and accessibility.
std::vector<std::string> layoutLines(std::string_view text, const TextAttributes& attributes, double maxWidth);

}  // namespace platform

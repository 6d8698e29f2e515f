#pragma once
// Text measurement shared by controllers (panel sizing, agenda heights) and views. No Qt header:
// logic code measures through this interface, and tests can hand it fixed metrics.
//
// TextMeasurer::system() measures with the real fonts (Inter) through Qt: deterministic for a
// given font file, and the same numbers the views draw with. FixedTextMeasurer has simple
// arithmetic metrics for tests that want round numbers.
#include <string>
#include <string_view>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Fonts.h"

namespace platform {

enum class Truncation { head, middle, tail };

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;

    virtual FontMetrics metrics(const Font& font) const = 0;
    // The advance of the text on one line (no wrapping), in points.
    virtual double width(std::string_view text, const Font& font) const = 0;
    // The wrapped text's size within maxWidth: the widest line and lines × (ascender − descender
    // + leading). lineLimit 0 means no limit. Explicit line breaks are honoured.
    virtual Size boundingSize(std::string_view text, const Font& font, double maxWidth, int lineLimit = 0) const = 0;
    // The text shortened with an ellipsis (U+2026) at the given place so that it fits in width;
    // the text itself when it fits.
    virtual std::string truncated(std::string_view text, const Font& font, double width, Truncation mode) const = 0;

    // One line: the advance and ascender − descender + leading (the unrounded line height).
    Size size(std::string_view text, const Font& font) const;
    // How many lines the text takes within maxWidth (at least 1).
    int lineCount(std::string_view text, const Font& font, double maxWidth) const;

    // Inter through Qt; needs a QGuiApplication.
    static const TextMeasurer& system();
};

// advance = characterWidth × size per character (digits included), ascender 0.8 × size,
// descender −0.2 × size, leading 0; wraps at spaces, or within a word longer than a line.
class FixedTextMeasurer final : public TextMeasurer {
public:
    explicit FixedTextMeasurer(double characterWidth = 0.5) : characterWidth_(characterWidth) {}

    FontMetrics metrics(const Font& font) const override;
    double width(std::string_view text, const Font& font) const override;
    Size boundingSize(std::string_view text, const Font& font, double maxWidth, int lineLimit = 0) const override;
    std::string truncated(std::string_view text, const Font& font, double width, Truncation mode) const override;

private:
    double characterWidth_;
};

}  // namespace platform

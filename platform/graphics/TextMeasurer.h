#pragma once
// Text measurement shared by controllers (panel sizing, agenda heights) and views. No Qt header:
// logic code measures through this interface, and tests can hand it fixed metrics.
//
// TextMeasurer::current() is the measurer the program installed: platform/ui's, which measures
// with the real fonts (Inter) through Qt, the same numbers the views draw with, behind a bounded
// cache. FixedTextMeasurer has simple arithmetic metrics for tests that want round numbers; it is
// also what current() gives before anything is installed.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Fonts.h"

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

    // The installed measurer. install() keeps the pointer, not a copy: the measurer must outlive
    // its installation; nullptr goes back to the fixed default. Main thread only.
    static const TextMeasurer& current();
    static void install(const TextMeasurer* measurer);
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

// Remembers recent answers of another measurer, up to `capacity` per kind of question (the least
// recently used go first): a panel measures the same titles many times while it lays out.
class CachingTextMeasurer final : public TextMeasurer {
public:
    explicit CachingTextMeasurer(const TextMeasurer& base, std::size_t capacity = 4096);
    ~CachingTextMeasurer() override;

    FontMetrics metrics(const Font& font) const override;
    double width(std::string_view text, const Font& font) const override;
    Size boundingSize(std::string_view text, const Font& font, double maxWidth, int lineLimit = 0) const override;
    std::string truncated(std::string_view text, const Font& font, double width, Truncation mode) const override;

private:
    struct Cache;
    const TextMeasurer& base_;
    std::unique_ptr<Cache> cache_;
};

}  // namespace platform

#pragma once
// Font descriptions: sizes are points; at scale 1 one point is one pixel. No Qt here, so
// controllers can describe fonts and measure text without a window system; platform/ui maps
// them onto the real faces.
#include <cmath>
#include <ostream>
#include <string_view>

namespace platform {

enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

enum class FontDesign { standard, monospaced };

// The platform's text styles; each resolves to a size and weight (Font::textStyle).
enum class TextStyle { largeTitle, title, title2, title3, headline, body, callout, subheadline, footnote, caption, caption2 };

struct Font {
    double size = 13;
    FontWeight weight = FontWeight::regular;
    FontDesign design = FontDesign::standard;
    // Digits all as wide as the widest one, so columns of numbers line up and a ticking value
    // does not jitter.
    bool monospacedDigits = false;

    static Font system(double size, FontWeight weight = FontWeight::regular, FontDesign design = FontDesign::standard) {
        return Font{size, weight, design, false};
    }
    static Font monospacedDigitSystem(double size, FontWeight weight = FontWeight::regular) {
        return Font{size, weight, FontDesign::standard, true};
    }
    static Font textStyle(TextStyle style);
    // The default font of controls and body text (13 pt regular).
    static Font body() { return system(13); }

    Font weighted(FontWeight w) const {
        Font f = *this;
        f.weight = w;
        return f;
    }
    Font withMonospacedDigits(bool on = true) const {
        Font f = *this;
        f.monospacedDigits = on;
        return f;
    }
    Font withDesign(FontDesign d) const {
        Font f = *this;
        f.design = d;
        return f;
    }
    Font sized(double s) const {
        Font f = *this;
        f.size = s;
        return f;
    }

    friend bool operator==(const Font&, const Font&) = default;
};

// Line metrics in points; descender is negative, as the platform reports it.
struct FontMetrics {
    double ascender = 0;
    double descender = 0;
    double leading = 0;
    double capHeight = 0;
    double xHeight = 0;

    // One line of text: ceil(ascender − descender + leading).
    double lineHeight() const { return std::ceil(ascender - descender + leading); }
    friend bool operator==(const FontMetrics&, const FontMetrics&) = default;
};

std::ostream& operator<<(std::ostream& os, const Font& font);

}  // namespace platform

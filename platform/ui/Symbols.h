#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "platform/ui is for views and composition roots: a logic library may not include it"
#endif
// Symbol images by name: one table maps every symbol name the views use to an icon of the
// Adwaita symbolic theme (an SVG), optionally set in a filled or outlined circle or with a badge
// in the corner. Symbols draw tinted, sized like text of a point size and weight; palette
// rendering gives the circle of a ".circle.fill" symbol its own colour. An unknown name draws a
// visible placeholder (a crossed box) and is logged once.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QRectF>

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Fonts.h"

namespace platform {

struct SymbolDefinition {
    enum class Frame { none, filledCircle, outlinedCircle };
    std::string_view name;   // the symbol's name, e.g. "eye.slash"
    std::string_view icon;   // Adwaita icon without "-symbolic", e.g. "view-conceal"
    Frame frame = Frame::none;
    std::string_view badge;  // icon in the lower trailing corner, or empty
    std::string_view glyph;  // text drawn in place of the icon (inside a frame), or empty
};

// Every mapped symbol, sorted by name.
const std::vector<SymbolDefinition>& symbolTable();
const SymbolDefinition* findSymbol(std::string_view name);
// The icon file of an Adwaita icon name ("view-conceal" → …/view-conceal-symbolic.svg); absent
// when the theme does not have it.
std::optional<std::string> adwaitaIconPath(std::string_view icon);

// The box a symbol takes at a point size: 1.2 × size on each side, as the symbol glyphs of the
// system font are about that tall with their padding.
double symbolBoxSide(double pointSize);

struct SymbolStyle {
    double pointSize = 13;
    FontWeight weight = FontWeight::regular;
    Color primary = Color::black();
    // The circle of a filled-circle symbol in palette rendering; absent: the primary colour with
    // the glyph cut out.
    std::optional<Color> secondary;
};

// Draws the symbol centred on `center`. Returns false (and draws the placeholder) for an unknown
// name.
bool drawSymbol(QPainter& painter, std::string_view name, QPointF center, const SymbolStyle& style);
// Draws it centred in rect at the style's point size.
bool drawSymbol(QPainter& painter, std::string_view name, const QRectF& rect, const SymbolStyle& style);

// The symbol as an image of symbolBoxSide(pointSize) points at scale (pixels per point).
Image renderSymbol(std::string_view name, const SymbolStyle& style, double scale);
QImage renderSymbolLayer(std::string_view name, const SymbolStyle& style, double scale);

// Names that were asked for and are not in the table (each logged once).
std::vector<std::string> unknownSymbolNames();

}  // namespace platform

/*
 * Measures and paints the search badge from a query string. The static functions do the work and
 * share the same text attributes and spacing, so measuring, truncating and drawing agree, and code
 * without a widget can paint the same badge. The widget itself just stores the query and colour
 * and passes them to draw().
 */
#include "Vantelle/surface/TypeSearchBadge.h"

#include <QPainter>
#include <cmath>

#include "Vantelle/panel/TypeSearch.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Symbols.h"
#include "platform/ui/Text.h"

namespace vantelle {

namespace {
constexpr double horizontalPadding = 7, spacing = 4, symbolSize = 10;

platform::TextAttributes textOf(const std::string& query, platform::Color color) {
    platform::TextAttributes a;
    a.font = platform::Font::system(11, query.empty() ? platform::FontWeight::regular : platform::FontWeight::semibold);
    a.color = color;
    a.lineLimit = 1;
    a.truncation = platform::Truncation::head;
    a.verticalAlignment = platform::VerticalAlignment::center;
    return a;
}
std::string shown(const std::string& query) { return query.empty() ? "Type Search" : query; }
double symbolWidth() { return platform::symbolBoxSide(symbolSize); }
// Space left for text after both paddings, the symbol and the gap. It stops at zero, so a very
// narrow badge gets no text room instead of a negative width.
double textRoom(double badgeWidth) { return std::max(badgeWidth - 2 * horizontalPadding - symbolWidth() - spacing, 0.0); }
}  // namespace

TypeSearchBadge::TypeSearchBadge(std::string query, QWidget* parent) : QWidget(parent), query_(std::move(query)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    platform::setAccessibilityLabel(this, accessibilityLabel(query_));
}

std::string TypeSearchBadge::accessibilityLabel(const std::string& query) {
    return query.empty() ? "Type Search" : "Type Search: " + query;
}

void TypeSearchBadge::setQuery(std::string query) {
    query_ = std::move(query);
    platform::setAccessibilityLabel(this, accessibilityLabel(query_));
    // The size hint depends on the query, so the layout must be told as well as the painter. A new
    // foreground colour needs a repaint only.
    updateGeometry();
    update();
}

void TypeSearchBadge::setForeground(std::optional<platform::Color> color) {
    foreground_ = color;
    update();
}

double TypeSearchBadge::idealWidth(const std::string& query) {
    // The huge width limit keeps the measurement free of truncation, and rounding up keeps a
    // fraction of a point from cutting the text. The colour has no bearing on the size, hence the
    // empty one.
    const double text = std::ceil(platform::measureText(shown(query), textOf(query, {}), 1e6).width());
    return std::min(2 * horizontalPadding + symbolWidth() + spacing + text, maximumWidth);
}

std::string TypeSearchBadge::shownText(const std::string& query) {
    // Uses the room of the ideal width. draw() in a narrower rectangle has less room and can cut
    // more.
    const auto lines = platform::layoutLines(shown(query), textOf(query, {}), textRoom(idealWidth(query)));
    return lines.empty() ? std::string() : lines.front();
}

QSize TypeSearchBadge::sizeHint() const { return QSize(int(std::ceil(idealWidth(query_))), int(height)); }

QRectF TypeSearchBadge::draw(QPainter& p, const QRectF& rect, const std::string& query,
                             std::optional<platform::Color> foreground) {
    // A rectangle narrower than the ideal width shrinks the badge; the height stays 18 whatever
    // the rectangle's height.
    const double w = std::min(idealWidth(query), rect.width());
    const QRectF badge(rect.right() - w, rect.center().y() - height / 2, w, height);
    const platform::Color primary = foreground.value_or(platform::systemColor(platform::SystemColor::primaryLabel));
    const auto capsule = platform::RoundedShape::capsule(badge);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The group is one point larger on each side, leaving room for the smoothed edge. An empty
    // query dims fill, symbol and text together.
    platform::drawGroup(p, badge.adjusted(-1, -1, 1, 1), query.empty() ? 0.55 : 1, [&](QPainter& q) {
        if (query.empty()) {
            platform::fill(q, capsule, primary, 0.06);
        } else {
            platform::fill(q, capsule, TypeSearch::highlight, 0.32);
            platform::strokeBorder(q, capsule, TypeSearch::highlight.withAlpha(0.8), 1);
        }
        platform::SymbolStyle symbol;
        symbol.pointSize = symbolSize;
        symbol.weight = platform::FontWeight::semibold;
        symbol.primary = primary;
        platform::drawSymbol(q, "magnifyingglass",
                             QPointF(badge.left() + horizontalPadding + symbolWidth() / 2, badge.center().y()), symbol);
        const double textLeft = badge.left() + horizontalPadding + symbolWidth() + spacing;
        platform::drawText(q, QRectF(textLeft, badge.top(), textRoom(w), height), shown(query), textOf(query, primary));
    });
    p.restore();
    return badge;
}

void TypeSearchBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    draw(p, rect(), query_, foreground_);
}

}  // namespace vantelle

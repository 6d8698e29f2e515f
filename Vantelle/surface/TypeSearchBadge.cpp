#include "Vantelle/surface/TypeSearchBadge.h"

#include <QPainter>
#include <cmath>

#include "platform/ui/Drawing.h"
#include "platform/ui/Symbols.h"
#include "platform/ui/Text.h"

namespace vantelle {

namespace {
platform::TextAttributes textOf(const std::string& query) {
    platform::TextAttributes a;
    a.font = platform::Font::system(11, query.empty() ? platform::FontWeight::regular : platform::FontWeight::semibold);
    a.lineLimit = 1;
    a.truncation = platform::Truncation::head;
    a.verticalAlignment = platform::VerticalAlignment::center;
    return a;
}
std::string shown(const std::string& query) { return query.empty() ? "Type Search" : query; }
}  // namespace

TypeSearchBadge::TypeSearchBadge(std::string query, QWidget* parent) : QWidget(parent), query_(std::move(query)) {
    setAccessibleName(QString::fromStdString(query_.empty() ? "Type Search" : "Type Search: " + query_));
}

void TypeSearchBadge::setQuery(std::string query) {
    query_ = std::move(query);
    setAccessibleName(QString::fromStdString(query_.empty() ? "Type Search" : "Type Search: " + query_));
    updateGeometry();
    update();
}

double TypeSearchBadge::idealWidth(const std::string& query) {
    const double text = platform::measureText(shown(query), textOf(query), 1e6).width();
    return std::min(7 + 12 + 4 + text + 7, maximumWidth);
}

QSize TypeSearchBadge::sizeHint() const { return QSize(int(std::ceil(idealWidth(query_))), int(height)); }

void TypeSearchBadge::draw(QPainter& p, const QRectF& rect, const std::string& query) {
    const double w = std::min(idealWidth(query), rect.width());
    const QRectF badge(rect.right() - w, rect.center().y() - height / 2, w, height);
    const auto capsule = platform::capsulePath(badge);
    const platform::Color primary = platform::Color::black();
    const platform::Color highlight = platform::Color::sRGB(0.45, 0.72, 1.0);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(query.empty() ? 0.55 : 1);
    if (query.empty())
        platform::fill(p, capsule, primary, 0.06);
    else {
        platform::fill(p, capsule, highlight, 0.32);
        p.setPen(QPen(QColor::fromRgbF(0.45, 0.72, 1.0, 0.8), 1));
        p.drawPath(platform::capsulePath(badge.adjusted(0.5, 0.5, -0.5, -0.5)));
    }
    platform::SymbolStyle symbol;
    symbol.pointSize = 10;
    symbol.weight = platform::FontWeight::semibold;
    platform::drawSymbol(p, "magnifyingglass", QPointF(badge.left() + 7 + 6, badge.center().y()), symbol);
    platform::drawText(p, badge.adjusted(7 + 12 + 4, 0, -7, 0), shown(query), textOf(query));
    p.restore();
}

void TypeSearchBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    draw(p, rect(), query_);
}

}  // namespace vantelle

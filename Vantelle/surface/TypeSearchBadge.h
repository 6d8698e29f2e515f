#pragma once
// The capsule badge with the typed text ("Type Search" while nothing is typed): the tray header
// and the agenda show it. A long query loses its beginning, so what was typed last stays visible;
// the badge takes its ideal width, at most 180 points.
#include <QWidget>
#include <optional>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/ui/ViewAccessibility.h"

namespace vantelle {

class TypeSearchBadge : public QWidget {
public:
    static constexpr double height = 18;
    static constexpr double maximumWidth = 180;

    explicit TypeSearchBadge(std::string query = {}, QWidget* parent = nullptr);
    const std::string& query() const { return query_; }
    void setQuery(std::string query);
    // The foreground colour it is drawn in (primary); none: the appearance's label colour.
    void setForeground(std::optional<platform::Color> color);
    QSize sizeHint() const override;

    // The badge drawn at its ideal width at the right end of `rect`, vertically centred.
    static QRectF draw(QPainter& painter, const QRectF& rect, const std::string& query,
                       std::optional<platform::Color> foreground = std::nullopt);
    static double idealWidth(const std::string& query);
    static std::string accessibilityLabel(const std::string& query);
    // The text as drawn in a badge of the query's ideal width (head-truncated when long).
    static std::string shownText(const std::string& query);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string query_;
    std::optional<platform::Color> foreground_;
};

}  // namespace vantelle

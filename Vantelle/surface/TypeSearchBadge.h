#pragma once
// The capsule badge with the typed text ("Type Search" while nothing is typed).
#include <QWidget>
#include <string>

namespace vantelle {

class TypeSearchBadge : public QWidget {
public:
    static constexpr double height = 18;
    static constexpr double maximumWidth = 180;

    explicit TypeSearchBadge(std::string query = {}, QWidget* parent = nullptr);
    const std::string& query() const { return query_; }
    void setQuery(std::string query);
    QSize sizeHint() const override;

    // The badge drawn into `rect` (its ideal width at the right end of it).
    static void draw(QPainter& painter, const QRectF& rect, const std::string& query);
    static double idealWidth(const std::string& query);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string query_;
};

}  // namespace vantelle

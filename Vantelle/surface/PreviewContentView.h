#pragma once
// The root of the panel's content: the window tray (heading, type-search badge, error line and a
// card per window), the now-playing card or the agenda, drawn from the controller's published
// state and redrawn whenever it changes. Reports the pointer entering and leaving the content to
// the deferred hide, the card under the pointer to the hover, and a click on a card.
#include <QWidget>
#include <memory>
#include <optional>

#include "platform/observe/Published.h"

namespace vantelle {

class PreviewPanelController;
class WindowRecord;

class PreviewContentView : public QWidget {
public:
    explicit PreviewContentView(const std::shared_ptr<PreviewPanelController>& controller, QWidget* parent = nullptr);

    // The card rectangle of the window at `index` (view coordinates), from the controller's grid.
    QRectF cardRect(std::size_t index) const;
    // The index of the card under a view point.
    std::optional<std::size_t> cardAt(QPointF point) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void paintWindowTray(QPainter& p, PreviewPanelController& c);
    void paintCard(QPainter& p, PreviewPanelController& c, const WindowRecord& window, const QRectF& card, bool dot);
    void paintMedia(QPainter& p, PreviewPanelController& c);
    void paintAgenda(QPainter& p, PreviewPanelController& c);
    double gridTop(const PreviewPanelController& c) const;

    std::weak_ptr<PreviewPanelController> controller_;
    platform::Subscription changes_;
    std::optional<std::uint32_t> hoveredCard_;
};

}  // namespace vantelle

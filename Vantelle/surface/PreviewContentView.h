#pragma once
// The root of the panel's content: the window tray (heading, type-search badge, error line and a
// card per window, or the empty-result text), the now-playing card or the agenda, drawn from the
// controller's published state and rebuilt whenever it changes. Reports the pointer entering and
// leaving the content to the deferred hide.
//
// The tray keeps one WindowCard per grid position, so after a change of the list the card at a
// position keeps its view state.
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/observe/Published.h"
#include "platform/ui/ViewAccessibility.h"

namespace vantelle {

class AgendaContentView;
class MediaArtworkImageCache;
class MediaCardView;
class PreviewPanelController;
class TypeSearchBadge;
class WindowCard;
class WindowRecord;

class PreviewContentView : public QWidget, public platform::AccessibleElementProvider {
public:
    static constexpr double trayPadding = 10, headerHeight = 22, stackSpacing = 8;

    // `artworkCache` null: the shared artwork cache.
    explicit PreviewContentView(const std::shared_ptr<PreviewPanelController>& controller, QWidget* parent = nullptr,
                                MediaArtworkImageCache* artworkCache = nullptr);
    ~PreviewContentView() override;

    // Applies the controller's state now (it is also applied on the turn after every change).
    void sync();

    // ---- The window tray, in view coordinates.
    // The card rectangle of the window at `index`, from the controller's grid.
    QRectF cardRect(std::size_t index) const;
    // The index of the card under a view point.
    std::optional<std::size_t> cardAt(QPointF point) const;
    const std::vector<WindowCard*>& cards() const { return cards_; }
    // The header (when shown), the error line (when shown) and the grid area.
    std::optional<QRectF> headerRect() const;
    std::optional<QRectF> errorLineRect() const;
    QRectF windowContentRect() const;
    TypeSearchBadge* typeSearchBadge() const { return badge_; }
    // "No windows match “…”" while a query matches nothing.
    std::optional<std::string> emptyResultText() const;
    // The height of the card at a grid position.
    double cardHeight(std::size_t index) const;
    // Whether the card at a grid position carries the front-window dot.
    bool showsFrontmostHighlight(std::size_t index) const;

    MediaCardView* mediaCard() const { return media_; }
    AgendaContentView* agendaView() const { return agenda_; }

    std::vector<platform::AccessibilityElement> accessibilityElements() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void scheduleSync();
    void syncWindows(PreviewPanelController& c);
    void syncMedia();
    void syncAgenda(PreviewPanelController& c);
    void clearWindows();
    double gridTop(const PreviewPanelController& c) const;
    double errorLineHeight(const PreviewPanelController& c) const;

    std::weak_ptr<PreviewPanelController> controller_;
    MediaArtworkImageCache* artworkCache_;
    platform::Subscription changes_;
    bool syncScheduled_ = false;
    std::vector<WindowCard*> cards_;
    TypeSearchBadge* badge_ = nullptr;
    MediaCardView* media_ = nullptr;
    AgendaContentView* agenda_ = nullptr;
    // What the agenda view was made for.
    const void* agendaProvider_ = nullptr;
    const void* agendaSettings_ = nullptr;
    int agendaApplication_ = -1;
};

}  // namespace vantelle

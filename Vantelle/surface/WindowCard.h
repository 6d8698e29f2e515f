#pragma once
// One window of the tray: its picture (or a placeholder) above a one-line title row, a soft blue
// glow behind the card under the pointer, a green dot on the front window's card, an optional
// display badge, and a close button that shows half a second after the pointer has come to rest
// on the card. A click on the picture or the title activates the window.
//
// The tray keeps one card per grid position: a new list hands the card at a position its new
// window, and the card keeps its reveal state and hover count.
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Vantelle/dock/WindowDisplayInfo.h"
#include "Vantelle/dock/WindowRecord.h"
#include "platform/async/Task.h"
#include "platform/graphics/Color.h"
#include "platform/observe/Published.h"
#include "platform/ui/ViewAccessibility.h"

namespace vantelle {

class PreviewPanelController;

// The tray's foreground colour: the controller's text colour, else the appearance's label colour.
platform::Color trayForeground(const PreviewPanelController& controller);

// The identity of a card's reveal task: a change restarts it.
struct WindowCloseRevealID {
    std::optional<std::uint32_t> windowID;
    std::uint64_t hoverEntry = 0;
    friend bool operator==(const WindowCloseRevealID&, const WindowCloseRevealID&) = default;
};

// The glow behind the hovered card; takes no pointer events and is hidden from accessibility.
class WindowHoverSelection : public QWidget {
public:
    static constexpr platform::Color light = platform::Color::sRGB(0.36, 0.53, 1.0, 1);
    // Room around the glow's frame for its blur to fade out.
    static constexpr double blurMargin = 10;

    struct Geometry {
        double edgeRatio = 0.18, fadeHeight = 0, bodyHeight = 0;
        friend bool operator==(const Geometry&, const Geometry&) = default;
    };
    static Geometry geometry(double width, double height);
    // Draws the glow into frame (width w, height h).
    static void draw(QPainter& painter, const QRectF& frame, bool increasedContrast);

    explicit WindowHoverSelection(QWidget* parent);
    // The glow's frame in the parent's coordinates.
    void setFrame(const QRectF& frame);
    const QRectF& frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QRectF frame_;
    QImage cache_;
    QSizeF cacheSize_;
    double cacheScale_ = 0;
    bool cacheContrast_ = false;
};

// The round close button: grey at a quarter opacity, red under the pointer.
class WindowCloseButton : public QWidget {
public:
    static constexpr double side = 28;
    explicit WindowCloseButton(QWidget* parent);
    std::function<void()> action;
    bool isHovered() const { return hovered_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    bool inCircle(QPointF point) const;
    void setHovered(bool hovered);
    bool hovered_ = false;
    bool pressed_ = false;
};

namespace WindowDisplayBadge {
// "Display 2, Studio"; "Display unknown" without a display.
std::string accessibilityLabel(const std::optional<WindowDisplayInfo>& display);
// The digits shown: the number, or "?".
std::string text(const std::optional<WindowDisplayInfo>& display);
double width(const std::optional<WindowDisplayInfo>& display);
void draw(QPainter& painter, const QRectF& rect, const std::optional<WindowDisplayInfo>& display,
          const platform::Color& color);
}  // namespace WindowDisplayBadge

namespace WindowPreviewPlaceholder {
inline constexpr const char* accessibilityLabel = "Preview unavailable";
void draw(QPainter& painter, const QRectF& rect, const platform::Color& primary);
}  // namespace WindowPreviewPlaceholder

class WindowCard : public QWidget, public platform::AccessibleElementProvider {
public:
    static constexpr double chromeHeight = 30, titleRowHeight = 26, revealDelay = 0.5;
    // What the picture box shows.
    enum class PictureContent { none, placeholder, thumbnail };

    WindowCard(std::weak_ptr<PreviewPanelController> controller, QWidget* parent);
    ~WindowCard() override;

    // A window for this grid position (the view state stays), its height and the dot.
    void configure(std::shared_ptr<WindowRecord> window, double cardHeight, bool showsFrontmostHighlight);
    // Re-reads the controller and the window: reveal task, close button, glow, picture.
    void refresh();
    // Places the card (the tray's coordinates); the glow follows.
    void place(const QRectF& frame);

    const std::shared_ptr<WindowRecord>& window() const { return window_; }
    double cardHeight() const { return cardHeight_; }
    bool showsFrontmostHighlight() const { return showsFrontmostHighlight_; }
    const QRectF& frame() const { return frame_; }
    std::optional<std::uint32_t> closeButtonRevealedFor() const { return closeButtonRevealedFor_; }
    std::uint64_t hoverEntry() const { return hoverEntry_; }
    WindowCloseRevealID revealID() const;
    bool isHovered() const;
    // Width of the visible picture: the glow is 6 points wider.
    double selectionWidth() const;
    PictureContent pictureContent() const;
    // In the card's coordinates.
    QRectF pictureRect() const;
    QRectF titleRect() const;
    bool closeButtonShown() const;
    WindowCloseButton* closeButton() const { return closeButton_; }
    WindowHoverSelection* selection() const { return selection_.data(); }
    // "Front Window" or empty.
    std::string accessibilityValue() const;
    // The title's colour (the controller's, else the foreground).
    platform::Color titleColor() const;

    std::vector<platform::AccessibilityElement> accessibilityElements() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    static platform::Task<void> reveal(std::weak_ptr<struct WindowCardLife> life, WindowCloseRevealID id);
    bool closeArmed() const;
    void setRevealed(std::optional<std::uint32_t> id);
    void updateRevealTask();
    void layoutChildren();
    bool activates(QPointF point) const;
    void drawPictureBox(QPainter& painter, const QRectF& picture, PictureContent content, const platform::Color& primary);

    std::weak_ptr<PreviewPanelController> controller_;
    std::shared_ptr<WindowRecord> window_;
    double cardHeight_ = 0;
    bool showsFrontmostHighlight_ = false;
    QRectF frame_;
    std::optional<std::uint32_t> closeButtonRevealedFor_;
    std::uint64_t hoverEntry_ = 0;
    std::optional<WindowCloseRevealID> runningReveal_;
    platform::Task<void> revealTask_;
    std::shared_ptr<struct WindowCardLife> life_;
    platform::Subscription windowChanges_;
    WindowCloseButton* closeButton_ = nullptr;
    // A sibling (the glow lies outside the card): it may go first when the tray goes.
    QPointer<WindowHoverSelection> selection_;
    bool pressed_ = false;
    struct PictureCache {
        struct Key {
            PictureContent content = PictureContent::none;
            QSizeF size;
            double scale = 0;
            platform::Color primary;
            std::optional<platform::Image> image;
        } key;
        QImage image;
    } pictureCache_;
};

}  // namespace vantelle

#pragma once
// The panel's surface: the translucent backdrop inset by 1.5 points, the user's background
// artwork above it and a 1.5-point gradient rim around it; or, when the panel transparency is 0,
// an opaque surface in the window background colour with a hairline border.
#include <QPainterPath>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "platform/graphics/Color.h"
#include "platform/observe/Published.h"

namespace vantelle {

class PanelArtworkStore;
class PreviewBackdropView;

class PreviewPanelDecorationView : public QWidget {
public:
    static constexpr double cornerRadius = 20, backdropCornerRadius = 18.5, rimWidth = 1.5;
    // The background artwork's view over a store; installed by the artwork views. None installed:
    // no artwork view.
    using ArtworkViewFactory = std::function<QWidget*(std::shared_ptr<PanelArtworkStore> store, QWidget* parent)>;
    static void setArtworkViewFactory(ArtworkViewFactory factory);

    // The view takes the backdrop as its child.
    PreviewPanelDecorationView(PreviewBackdropView* backdrop, std::shared_ptr<PanelArtworkStore> artworkStore,
                               QWidget* parent = nullptr);
    PreviewBackdropView* backdrop() const { return backdrop_; }
    QWidget* artwork() const { return artwork_; }

    void updateMaterial();

    // ---- What the layers hold now.
    bool isOpaqueSurface() const;
    bool rimHidden() const { return rimHidden_; }
    const std::array<platform::Color, 4>& rimColors() const { return rimColors_; }
    static constexpr std::array<double, 4> rimLocations{0, 0.38, 0.65, 1};
    // (0, 0) → (1, 1) of the view: top-left to bottom-right.
    static constexpr QPointF rimStartPoint{0, 0}, rimEndPoint{1, 1};
    const platform::Color& backgroundColor() const { return background_; }
    const platform::Color& borderColor() const { return border_; }
    double borderWidth() const { return borderWidth_; }
    // The rim mask's outline (stroked 1.5 wide) and the backdrop's frame for the current bounds.
    QPainterPath rimMaskPath() const;
    QRectF backdropFrame() const;
    static QRectF backdropFrame(QSizeF size);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    class Rim;
    void layout();
    PreviewBackdropView* backdrop_;
    QWidget* artwork_ = nullptr;
    Rim* rim_;
    bool rimHidden_ = false;
    std::array<platform::Color, 4> rimColors_{};
    platform::Color background_ = platform::Color::clear();
    platform::Color border_ = platform::Color::clear();
    double borderWidth_ = 0;
    platform::Subscription appearance_;
};

}  // namespace vantelle

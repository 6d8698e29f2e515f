/*
 * Layers the panel's surface from child widgets: the backdrop at the bottom, optional artwork
 * above it and the rim on top. updateMaterial() reads the backdrop's transparency, stores the
 * resulting colours and widths in members, lays out the layers and requests repaints; the paint
 * methods merely read those members. It runs at construction, when the transparency changes and
 * when the system appearance changes. The layers let pointer events through.
 */
#include "Vantelle/surface/PreviewPanelDecorationView.h"

#include <QPainter>
#include <QPointer>

#include "Vantelle/surface/PreviewBackdropView.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/HostingView.h"

namespace vantelle {

namespace {
// A function-local static is built on first use, so a factory can be installed during static
// initialisation of another source file.
PreviewPanelDecorationView::ArtworkViewFactory& artworkFactory() {
    static PreviewPanelDecorationView::ArtworkViewFactory factory;
    return factory;
}
}  // namespace

// Takes effect for views constructed afterwards; existing ones keep the artwork they have.
void PreviewPanelDecorationView::setArtworkViewFactory(ArtworkViewFactory factory) { artworkFactory() = std::move(factory); }

// Drawn above the backdrop and the artwork: the gradient masked to the outer 1.5 points.
class PreviewPanelDecorationView::Rim : public QWidget {
public:
    explicit Rim(PreviewPanelDecorationView* owner) : QWidget(owner), owner_(owner) {
        setAttribute(Qt::WA_TranslucentBackground);
        platform::setHitTestTransparent(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The state is read from the owner at paint time, so a change there shows only after
        // update() is called on the rim too.
        if (owner_->rimHidden_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = rect();
        std::vector<platform::GradientStop> stops;
        for (std::size_t i = 0; i < 4; ++i) stops.push_back({owner_->rimColors_[i], rimLocations[i]});
        const platform::LinearGradient gradient{stops, rimStartPoint, rimEndPoint};
        // A pen straddles its path: 1.5 wide on an outline inset by 0.75, it covers exactly the
        // outer 1.5 points.
        QPen pen(QBrush(gradient.qtGradient(bounds)), rimWidth);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(owner_->rimMaskPath());
    }

private:
    PreviewPanelDecorationView* owner_;
};

PreviewPanelDecorationView::PreviewPanelDecorationView(PreviewBackdropView* backdrop,
                                                       std::shared_ptr<PanelArtworkStore> artworkStore, QWidget* parent)
    : QWidget(parent), backdrop_(backdrop) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    platform::setHitTestTransparent(this);
    backdrop_->setParent(this);
    // Reparenting hides a widget in Qt, so it has to be shown again.
    backdrop_->show();
    if (artworkStore && artworkFactory()) {
        artwork_ = artworkFactory()(std::move(artworkStore), this);
        if (artwork_) {
            platform::setHitTestTransparent(artwork_);
            artwork_->show();
        }
    }
    backdrop_->setUsesNativeGlassFallback(false);
    backdrop_->updateScreenPosition();
    // 18.5 is the outer radius 20 less the rim's 1.5, which keeps both curves concentric.
    backdrop_->setCornerRadius(backdropCornerRadius);
    rim_ = new Rim(this);
    rim_->raise();
    // The callbacks below may fire after this view is deleted; they then find a null pointer.
    QPointer<PreviewPanelDecorationView> self(this);
    backdrop_->onTransparencyChanged = [self] {
        if (self) self->updateMaterial();
    };
    appearance_ = platform::SystemAppearance::observe([self](const platform::AppearanceSettings&) {
        if (self) self->updateMaterial();
    });
    // Comes last because it lays out and repaints the rim, which must exist by then.
    updateMaterial();
}

// Only exactly 0 is opaque; the smallest transparency above it already gets the rim and no
// background.
bool PreviewPanelDecorationView::isOpaqueSurface() const { return backdrop_->transparency() == 0; }

void PreviewPanelDecorationView::updateMaterial() {
    const bool opaque = isOpaqueSurface();
    rimHidden_ = opaque;
    // System colours depend on the appearance, so the scope has to be open before the lookups
    // below.
    platform::DrawingAppearanceScope scope(platform::SystemAppearance::current().appearance());
    background_ = opaque ? platform::systemColor(platform::SystemColor::windowBackground).withAlpha(1) : platform::Color::clear();
    border_ = platform::systemColor(platform::SystemColor::separator);
    borderWidth_ = opaque ? 0.5 : 0;
    rimColors_ = {platform::Color::white(1, 0.42), platform::Color::white(1, 0.12), platform::Color::black().withAlpha(0.1),
                  platform::Color::white(1, 0.28)};
    layout();
    update();
    rim_->update();
}

// A 300 by 200 view gives a 297 by 197 frame at (1.5, 1.5). Views smaller than 3 points in a
// direction get 0 there, not a negative size.
QRectF PreviewPanelDecorationView::backdropFrame(QSizeF size) {
    return {rimWidth, rimWidth, std::max(size.width() - 2 * rimWidth, 0.0), std::max(size.height() - 2 * rimWidth, 0.0)};
}

QRectF PreviewPanelDecorationView::backdropFrame() const { return backdropFrame(QSizeF(size())); }

QPainterPath PreviewPanelDecorationView::rimMaskPath() const {
    // The radius shrinks with the inset, 20 - 0.75 = 19.25, so the stroke's outer edge follows the
    // panel's own corners.
    return platform::RoundedShape::roundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), cornerRadius - 0.75).path();
}

void PreviewPanelDecorationView::layout() {
    // Artwork and rim fill the whole view; the backdrop alone is inset.
    if (artwork_) artwork_->setGeometry(rect());
    rim_->setGeometry(rect());
    rim_->raise();
    backdrop_->setFrame(backdropFrame());
}

void PreviewPanelDecorationView::resizeEvent(QResizeEvent*) { layout(); }

void PreviewPanelDecorationView::paintEvent(QPaintEvent*) {
    // In the translucent state both values are 0, and the child layers make up the whole surface.
    if (background_.alpha() <= 0 && borderWidth_ <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto shape = platform::RoundedShape::roundedRect(QRectF(rect()), cornerRadius);
    platform::fill(p, shape, background_);
    if (borderWidth_ > 0) platform::strokeBorder(p, shape, border_, borderWidth_);
}

}  // namespace vantelle

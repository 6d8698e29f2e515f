/*
 * Stacks a system blur, a captured picture, a tint and a smoke layer, and shows either the picture
 * or the blur, not both. Transparency, capture and place on screen meet in updateScreenPosition,
 * which makes that choice; updateLayer recolours tint and smoke and refreshes the light-or-dark
 * text decision. The picture and colour layers fill the widget and ask the backdrop for its exact
 * shape whenever they paint, so a change of frame or radius needs only a repaint there. Callbacks
 * report a new capture, a changed text decision and an assigned transparency.
 */
#include "Vantelle/surface/PreviewBackdropView.h"

#include <QPainter>
#include <QPointer>
#include <cmath>

#include "Vantelle/surface/PreviewBackgroundStyle.h"
#include "platform/graphics/QtImage.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/HostingView.h"
#include "platform/ui/QtSupport.h"
#include "platform/ui/VisualEffectView.h"
#include "platform/ui/Window.h"

namespace vantelle {

// ---- Image view ---------------------------------------------------------------------------

PreviewBackdropImageView::PreviewBackdropImageView(PreviewBackdropView* backdrop) : QWidget(backdrop), backdrop_(backdrop) {
    setAttribute(Qt::WA_TranslucentBackground);
    platform::setHitTestTransparent(this);
}

void PreviewBackdropImageView::setImage(std::optional<platform::Image> image, const platform::Rect& screenFrame) {
    image_ = std::move(image);
    // In the format painting blends from fastest (the stream's BGRA already is: then the pixels are
    // shared, not copied); the brush keeps it.
    picture_ = image_ && !image_->isEmpty()
                   ? platform::toSharedQImage(*image_).convertToFormat(QImage::Format_ARGB32_Premultiplied)
                   : QImage();
    brush_ = picture_.isNull() ? QBrush() : QBrush(picture_);
    capturedScreenFrame_ = screenFrame;
    update();
}

QRectF PreviewBackdropImageView::drawRect(const platform::Rect& f, const platform::Rect& r) {
    // For a capture at (0, 0) sized 1440 by 900 and a view at (200, 300) sized 400 by 200, the
    // result starts at x = 0 - 200 = -200 and y = 500 - 900 = -400. The view's top left corner
    // thus shows the capture's point 200 from the left and 400 from the top.
    return {f.minX() - r.minX(), r.maxY() - f.maxY(), f.width(), f.height()};
}

void PreviewBackdropImageView::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter p(this);
    const QRectF bounds = backdrop_->drawingBounds();
    const QRectF target = drawRect(capturedScreenFrame_, backdrop_->screenRect()).translated(bounds.topLeft());
    // Written as negations so that NaN sizes are refused along with empty ones.
    if (!(target.width() > 0) || !(target.height() > 0)) return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The capture as a brush filling the rounded bounds: one pass, smooth edges.
    QBrush brush = brush_;
    // Picture pixels are scaled first and then shifted to the target's corner: 720 pixels over a
    // target 1440 wide give a factor of 2. The transform goes on a copy of the brush because it
    // depends on where the view is at this paint.
    QTransform t;
    t.translate(target.left(), target.top());
    t.scale(target.width() / picture_.width(), target.height() / picture_.height());
    brush.setTransform(t);
    p.fillPath(backdrop_->drawingShape(), brush);
}

// ---- Layer views --------------------------------------------------------------------------

PreviewBackdropLayerView::PreviewBackdropLayerView(PreviewBackdropView* backdrop) : QWidget(backdrop), backdrop_(backdrop) {
    setAttribute(Qt::WA_TranslucentBackground);
    platform::setHitTestTransparent(this);
}

void PreviewBackdropLayerView::setBackgroundColor(const platform::Color& color) {
    // An unchanged colour asks for no repaint. This matters because updateLayer can run from the
    // backdrop's paintEvent and sets both colours each time.
    if (color == color_) return;
    color_ = color;
    update();
}

void PreviewBackdropLayerView::paintEvent(QPaintEvent*) {
    if (color_.alpha() <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    platform::fill(p, backdrop_->drawingShape(), color_);
}

// ---- Backdrop -----------------------------------------------------------------------------

PreviewBackdropView::PreviewBackdropView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    platform::setHitTestTransparent(this);
    blur_ = new platform::VisualEffectView(this);
    blur_->setMaterial(platform::VisualEffectView::Material::hudWindow);
    blur_->setBlendingMode(platform::VisualEffectView::BlendingMode::behindWindow);
    blur_->setState(platform::VisualEffectView::State::active);
    imageView_ = new PreviewBackdropImageView(this);
    imageView_->hide();
    tint_ = new PreviewBackdropLayerView(this);
    smoke_ = new PreviewBackdropLayerView(this);
    // Back to front: blur, capture, tint, smoke.
    blur_->raise();
    imageView_->raise();
    tint_->raise();
    smoke_->raise();
    QPointer<PreviewBackdropView> self(this);
    // The tint follows light and dark.
    appearance_ = platform::SystemAppearance::observe([self](const platform::AppearanceSettings&) {
        if (self) self->setNeedsDisplay();
    });
    // Colours the layers at once; until then both are clear.
    updateLayer();
}

PreviewBackdropView::~PreviewBackdropView() = default;

// Keeps the exact frame and gives the widget the whole points around it. A frame at (1.5, 1.5)
// sized 397 by 197 yields a widget at (1, 1) sized 398 by 198.
void PreviewBackdropView::setFrame(const QRectF& frame) {
    frame_ = frame;
    // Must be set before setGeometry, whose resize and move events compare the exact frame with
    // the new geometry.
    exactFrame_ = true;
    const QRect aligned = frame.toAlignedRect();
    // Two different exact frames can round to the same whole points. No resize event comes then,
    // so the layers are laid out directly.
    if (aligned != geometry()) setGeometry(aligned);
    else layoutLayers();
}

QRectF PreviewBackdropView::drawingBounds() const {
    if (!exactFrame_) return QRectF(rect());
    // For the frame (1.5, 1.5) in a widget at (1, 1) the drawing starts at (0.5, 0.5).
    return frame_.translated(-QPointF(geometry().topLeft()));
}

void PreviewBackdropView::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    layoutLayers();
}

QPainterPath PreviewBackdropView::drawingShape() const {
    return platform::RoundedShape::roundedRect(drawingBounds(), cornerRadius_).path();
}

void PreviewBackdropView::layoutLayers() {
    for (QWidget* layer : {static_cast<QWidget*>(blur_), static_cast<QWidget*>(imageView_), static_cast<QWidget*>(tint_),
                           static_cast<QWidget*>(smoke_)})
        layer->setGeometry(rect());
    // The blur is given its shape here, unlike the other layers, which fetch theirs while
    // painting.
    blur_->setShape(platform::RoundedShape::roundedRect(drawingBounds(), cornerRadius_));
    update();
}

void PreviewBackdropView::resizeEvent(QResizeEvent*) {
    // Placed by someone else: the whole points are the frame.
    if (exactFrame_ && frame_.toAlignedRect() != geometry()) exactFrame_ = false;
    layoutLayers();
    updateScreenPosition();
}

// A move leaves the layers' places inside the widget alone; only the choice between capture and
// blur can change.
void PreviewBackdropView::moveEvent(QMoveEvent*) {
    if (exactFrame_ && frame_.toAlignedRect() != geometry()) exactFrame_ = false;
    updateScreenPosition();
}

void PreviewBackdropView::setTransparency(double transparency) {
    transparency_ = transparency;
    // At zero the capture is let go through the usual path, so its listeners hear of it. The new
    // transparency has to be stored first, since that path tests it.
    if (transparency == 0) setCapturedImage(std::nullopt, std::nullopt);
    updateScreenPosition();
    setNeedsDisplay();
    if (onTransparencyChanged) onTransparencyChanged();
}

void PreviewBackdropView::setUsesNativeGlassFallback(bool value) {
    usesNativeGlassFallback_ = value;
    updateScreenPosition();
}

platform::Rect PreviewBackdropView::screenRect() const {
    const QRectF bounds = drawingBounds();
    // mapTo needs a target that is this widget or one of its ancestors, hence the test before the
    // conversion.
    if (platform::Window* w = platform::windowOf(this); w && w->contentView() &&
                                                        (w->contentView() == this || w->contentView()->isAncestorOf(this))) {
        const QPointF offset = mapTo(w->contentView(), QPoint(0, 0));
        return w->convertToScreen(bounds.translated(offset));
    }
    return {0, 0, bounds.width(), bounds.height()};
}

// Scales the panel's place within the capture to pixels and flips the vertical axis. For a capture
// at (0, 0) sized 1000 by 800 and held in 500 by 400 pixels, a panel at (100, 600) sized 200 by
// 100 gives x = 50, y = (800 - 700) / 800 * 400 = 50, width 100 and height 50. The captured size
// must not be zero.
platform::Rect PreviewBackdropView::sampleRegion(const platform::Rect& p, const platform::Rect& f, platform::Size pixels) {
    return {(p.minX() - f.minX()) / f.width() * pixels.width, (f.maxY() - p.maxY()) / f.height() * pixels.height,
            p.width() / f.width() * pixels.width, p.height() / f.height() * pixels.height};
}

void PreviewBackdropView::updateScreenPosition() {
    const platform::Rect r = screenRect();
    // The capture has to cover the whole view; a partial overlap falls back to the blur, as the
    // picture would leave a gap.
    const bool shown = transparency_ != 0 && hasCapturedImage_ && imageView_->capturedScreenFrame().contains(r);
    imageView_->setVisible(shown);
    if (shown) {
        blur_->hide();
        // Drawn now, so a moved panel never shows the picture of its previous place.
        imageView_->update();
        // Repainting at once makes sense only when the ancestors are shown too, which setVisible
        // alone does not tell.
        if (imageView_->isVisible()) imageView_->repaint();
        return;
    }
    blur_->setVisible(!(transparency_ == 0 || usesNativeGlassFallback_));
    imageView_->update();
}

void PreviewBackdropView::setCapturedImage(std::optional<platform::Image> image, std::optional<platform::Rect> screenFrame) {
    // The negated test drops the image for NaN and negative transparency as well as for zero.
    if (!(transparency_ > 0)) image.reset();
    hasCapturedImage_ = image.has_value();
    // Without a given frame the image is taken to cover exactly the view's present place.
    const platform::Rect f = screenFrame.value_or(screenRect());
    // Cleared first, so that the colour of an earlier capture cannot outlive it when the new one
    // is missing or empty.
    backgroundRGB_.reset();
    if (image && f.width() > 0 && f.height() > 0 && !image->isEmpty())
        backgroundRGB_ = PreviewTextContrast::sample(*image, sampleRegion(screenRect(), f, image->pixelSize()));
    updateTextAppearance();
    imageView_->setImage(image, f);
    if (onCapturedImageChanged) onCapturedImageChanged(image, f);
    // Comes last because it compares the frame just stored in the image view with the view's
    // place.
    updateScreenPosition();
}

// An empty decision means there is no visible capture colour to judge by. Listeners are called
// only when the decision differs from the last one.
void PreviewBackdropView::updateTextAppearance() {
    std::optional<bool> decision;
    if (transparency_ > 0 && backgroundRGB_) {
        const platform::Appearance appearance = platform::SystemAppearance::current().appearance();
        platform::DrawingAppearanceScope scope(appearance);
        decision = PreviewTextContrast::usesLightText(*backgroundRGB_, platform::windowBackgroundDeviceRGB(appearance),
                                                      transparency_, usesLightText_);
    }
    if (decision != usesLightText_) {
        usesLightText_ = decision;
        if (onTextAppearanceChanged) onTextAppearanceChanged(decision);
    }
}

// Folds repeated requests into one update: while the flag is set, further calls post nothing.
// Without a main queue the update happens immediately. If a paint does the work first, the posted
// call finds the flag cleared and does nothing.
void PreviewBackdropView::setNeedsDisplay() {
    update();
    if (needsDisplay_) return;
    needsDisplay_ = true;
    if (!platform::MainQueue::isInstalled()) return updateLayer();
    QPointer<PreviewBackdropView> self(this);
    platform::MainQueue::shared().post([self] {
        if (self && self->needsDisplay_) self->updateLayer();
    });
}

void PreviewBackdropView::updateLayer() {
    // Cleared before the work, so a request made by the text callback below gets a turn of its own
    // instead of being lost.
    needsDisplay_ = false;
    updateTextAppearance();
    // A NaN or infinite transparency is drawn as 0.7, the field's initial value, while the stored
    // value stays as it was assigned.
    const double t = PreviewBackgroundStyle::clampedTransparency(std::isfinite(transparency_) ? transparency_ : 0.7);
    const platform::Appearance appearance = platform::SystemAppearance::current().appearance();
    platform::DrawingAppearanceScope scope(appearance);
    tint_->setBackgroundColor(platform::systemColor(platform::SystemColor::windowBackground)
                                  .withAlpha(PreviewBackgroundStyle::tintOpacity(t)));
    smoke_->setBackgroundColor(platform::Color::black().withAlpha(PreviewBackgroundStyle::smokeAlpha(t)));
}

// Only catches up on a pending update; what is seen is drawn by the child layers.
void PreviewBackdropView::paintEvent(QPaintEvent*) {
    if (needsDisplay_) updateLayer();
}

}  // namespace vantelle

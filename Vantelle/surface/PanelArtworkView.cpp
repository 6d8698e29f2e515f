/*
 * Draws the store's render behind the panel's content through one child widget that covers the
 * whole view. A new store revision, a resize, a reparent, a show or a change of backing scale each
 * lead straight to layoutNow, which asks the store for the render fitting the current width, works
 * out its size and place, and hands picture, opacity and frame to the layer. The view keeps its
 * own copy of what it handed over, so the accessors answer without any painting.
 */
#include "Vantelle/surface/PanelArtworkView.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

#include "Vantelle/surface/PanelArtworkLayout.h"
#include "Vantelle/surface/PanelArtworkStore.h"
#include "Vantelle/surface/PreviewPanelDecorationView.h"
#include "platform/graphics/QtImage.h"
#include "platform/ui/HostingView.h"
#include "platform/ui/ScreenMapping.h"
#include "platform/ui/Window.h"

namespace vantelle {

namespace {
// NaN and infinity fail the first test, zero and negative values the second, so a scale that
// passes can be divided by.
bool usable(double scale) { return std::isfinite(scale) && scale > 0; }
}  // namespace

// The one layer: the render stretched over its frame at the configured opacity.
class PanelArtworkView::ImageLayer : public QWidget {
public:
    explicit ImageLayer(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        platform::setHitTestTransparent(this);
    }
    // The frame is in the layer's coordinates, which are the view's: the layer covers the view
    // so that frames keep their fractions of a point.
    void set(std::optional<platform::Image> image, double opacity, QRectF frame) {
        // A missing render becomes a null picture, which paintEvent takes as nothing to draw.
        picture_ = image ? platform::toQImage(*image) : QImage();
        opacity_ = opacity;
        frame_ = frame;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (picture_.isNull()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(opacity_);
        // The whole picture is scaled into the frame, so the frame alone decides the size on
        // screen, not the render's pixel count.
        p.drawImage(frame_, picture_);
    }

private:
    QImage picture_;
    double opacity_ = 1;
    QRectF frame_;
};

PanelArtworkView::PanelArtworkView(std::shared_ptr<PanelArtworkStore> store, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), imageLayer_(new ImageLayer(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    platform::setHitTestTransparent(this);
    setGeometry(0, 0, 0, 0);
    // The guard turns null once the view is destroyed, so a revision delivered late does nothing.
    QPointer<PanelArtworkView> self(this);
    observation_ = store_->revision.publisher().sink([self](const std::int64_t&) {
        if (self) self->setNeedsLayout();
    });
}

PanelArtworkView::~PanelArtworkView() = default;

void PanelArtworkView::install() {
    PreviewPanelDecorationView::setArtworkViewFactory(
        [](std::shared_ptr<PanelArtworkStore> store, QWidget* parent) -> QWidget* { return new PanelArtworkView(std::move(store), parent); });
}

void PanelArtworkView::uninstall() { PreviewPanelDecorationView::setArtworkViewFactory(nullptr); }

void PanelArtworkView::backingPropertiesChanged() { setNeedsLayout(); }

void PanelArtworkView::setNeedsLayout() { layoutNow(); }

void PanelArtworkView::resizeEvent(QResizeEvent*) { setNeedsLayout(); }

bool PanelArtworkView::event(QEvent* e) {
    // The base class handles the event first and its answer is returned unchanged; the layout is
    // only a side effect.
    const bool handled = QWidget::event(e);
    // A new window (or screen) may bring another backing scale.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::ScreenChangeInternal || e->type() == QEvent::Show) setNeedsLayout();
    return handled;
}

// Takes the scale of the platform window around this view, then the primary screen's, then 2,
// skipping unusable values at each step.
double PanelArtworkView::backingScale() const {
    const QWidget* top = window();
    for (platform::Window* w : platform::Window::windows())
        if (w->qtWidget() == top && usable(w->backingScaleFactor())) return w->backingScaleFactor();
    const double screen = platform::ScreenMapping::current().primary().backingScaleFactor;
    return usable(screen) ? screen : 2;
}

QRectF PanelArtworkView::imageFrame() const { return frame_; }

void PanelArtworkView::layoutNow() {
    // No animation: the new render and frame apply at once.
    const auto& cfg = store_->configuration();
    const double width = this->width(), height = this->height();
    imageLayer_->setGeometry(rect());
    // Without applied settings there is no render, so past the early return below cfg is known to
    // be set.
    std::optional<platform::Image> render = cfg ? store_->image(width) : std::nullopt;
    if (!render) {
        contents_.reset();
        frame_ = QRectF();
        imageLayer_->set(std::nullopt, opacity_, frame_);
        return;
    }
    const double scale = backingScale();
    const platform::Size size = PanelArtworkLayout::displaySize(render->pixelSize(), width, scale, cfg->sizingMode);
    contentsScale_ = scale;
    contents_ = render;
    opacity_ = cfg->opacity;
    // The alignment's origin is lower-left; Qt's is top-left.
    const platform::Point origin = vantelle::origin(cfg->alignment, size, {width, height});
    // With a view 100 high, a picture 40 high and an origin 10 above the bottom, the top is 100 -
    // 10 - 40 = 50; the picture then ends at 90, still 10 above the lower edge.
    frame_ = QRectF(origin.x, height - origin.y - size.height, size.width, size.height);
    imageLayer_->set(render, opacity_, frame_);
}

}  // namespace vantelle

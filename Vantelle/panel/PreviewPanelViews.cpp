/*
 * Builds the panel's window and Qt widgets and hands them out behind small handles that implement
 * the controller's interfaces. The handles hold QPointers and do not own the widgets, so dropping
 * a handle deletes nothing. makeSurfaceHostView has to run before the decoration, the glass or the
 * content is placed, because these take the panel's content view as their parent. Backdrop and
 * hosting views are created without a parent and are passed on later, to makeDecorationView and
 * installContentHostingView.
 */
#include "Vantelle/panel/PreviewPanelViews.h"

#include <QPointer>

#include "Vantelle/panel/PreviewPanel.h"
#include "Vantelle/surface/PreviewBackdropView.h"
#include "Vantelle/surface/PreviewContentView.h"
#include "Vantelle/surface/PreviewHostingView.h"
#include "Vantelle/surface/PreviewPanelDecorationView.h"
#include "Vantelle/surface/PreviewSurfaceHostView.h"
#include "platform/async/MainQueue.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GlassView.h"

namespace vantelle {

namespace {

// A QPointer turns null when its widget is destroyed; from then on the handle reads as hidden and
// ignores setHidden.
class SubviewHandle : public PreviewPanelSubview {
public:
    explicit SubviewHandle(QWidget* view) : view_(view) {}
    bool isHidden() const override { return !view_ || view_->isHidden(); }
    void setHidden(bool hidden) override {
        if (view_) view_->setVisible(!hidden);
    }

private:
    QPointer<QWidget> view_;
};

class GlassHandle : public PreviewGlassSurface {
public:
    explicit GlassHandle(platform::GlassView* view) : view_(view) {}
    bool isHidden() const override { return !view_ || view_->isHidden(); }
    void setHidden(bool hidden) override {
        if (view_) view_->setVisible(!hidden);
    }
    void setClear(bool clear) override {
        if (view_) view_->setStyle(clear ? platform::GlassView::Style::clear : platform::GlassView::Style::regular);
    }

private:
    QPointer<platform::GlassView> view_;
};

// Forwards to the backdrop view and gives neutral values once that is gone: hidden, transparency
// 0, no image, a zero rectangle.
class BackdropHandle : public PreviewBackdropSurface {
public:
    explicit BackdropHandle(PreviewBackdropView* view) : view_(view) {}
    // Lets makeDecorationView get from the interface back to the widget; null after the widget is
    // destroyed.
    PreviewBackdropView* view() const { return view_; }
    bool isHidden() const override { return !view_ || view_->isHidden(); }
    void setHidden(bool hidden) override {
        if (view_) view_->setVisible(!hidden);
    }
    double transparency() const override { return view_ ? view_->transparency() : 0; }
    void setTransparency(double t) override {
        if (view_) view_->setTransparency(t);
    }
    void setCapturedImage(std::optional<platform::Image> image, std::optional<platform::Rect> frame) override {
        if (view_) view_->setCapturedImage(std::move(image), frame);
    }
    bool hasCapturedImage() const override { return view_ && view_->hasCapturedImage(); }
    void updateScreenPosition() override {
        if (view_) view_->updateScreenPosition();
    }
    platform::Rect screenRect() const override { return view_ ? view_->screenRect() : platform::Rect::zero(); }
    void setOnCapturedImageChanged(
        std::function<void(const std::optional<platform::Image>&, const platform::Rect&)> callback) override {
        // The view holds one callback here, so a new one replaces the last.
        if (view_) view_->onCapturedImageChanged = std::move(callback);
    }
    void setOnTextAppearanceChanged(std::function<void(std::optional<bool>)> callback) override {
        if (view_) view_->onTextAppearanceChanged = std::move(callback);
    }

private:
    QPointer<PreviewBackdropView> view_;
};

class HostingHandle : public PreviewContentHosting {
public:
    explicit HostingHandle(PreviewHostingView* view) : view_(view) {}
    PreviewHostingView* view() const { return view_; }
    void setOnPointerMoved(std::function<void()> callback) override {
        if (view_) view_->onPointerMoved = std::move(callback);
    }
    void setOnPointerExited(std::function<void()> callback) override {
        if (view_) view_->onPointerExited = std::move(callback);
    }
    void setNeedsLayout() override {
        if (view_) view_->updateGeometry();
    }
    // update() queues a repaint with Qt; the painting itself comes after this returns.
    void displayIfNeeded() override {
        if (view_) view_->update();
    }

private:
    QPointer<PreviewHostingView> view_;
};

// A plain view whose children fill it; it carries the content cross-fade.
class TransitionView : public QWidget {
public:
    explicit TransitionView(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        // Without tracking, Qt sends move events only while a button is held down.
        setMouseTracking(true);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // children() can also list objects that are not widgets, hence the cast. rect() starts at
        // 0,0, as the geometry of a child is relative to its parent.
        for (QObject* child : children())
            if (auto* view = qobject_cast<QWidget*>(child)) view->setGeometry(rect());
    }
};

class TransitionHandle : public PreviewTransitionSurface {
public:
    explicit TransitionHandle(QWidget* view) : view_(view) {}
    void addFadeTransition(std::string_view key, double duration) override {
        if (view_) platform::addFadeTransition(view_, key, duration, platform::AnimationTiming::easeInEaseOut);
    }
    void removeAnimation(std::string_view key) override { platform::removeLayerAnimation(view_, key); }
    bool hasAnimation(std::string_view key) const override { return view_ && platform::hasLayerAnimation(view_, key); }
    // Out of the panel at once; deleted on the main queue's next turn, which headless runs turn
    // as well (Qt's own deferred deletion needs its event loop, which they do not run).
    void removeFromSuperview() override {
        if (!view_) return;
        view_->hide();
        // From here no parent deletes the view, so the posted block below has to free it, along
        // with any child still inside it.
        view_->setParent(nullptr);
        // A local QPointer, since the handle may be destroyed before the block runs. If the widget
        // has gone by then, data() is null and the delete does nothing.
        QPointer<QWidget> view = view_;
        platform::MainQueue::shared().post([view] { delete view.data(); });
    }

private:
    QPointer<QWidget> view_;
};

// A window of another class makes the reference cast throw std::bad_cast.
PreviewPanel& previewPanel(PreviewPanelWindow& panel) { return dynamic_cast<PreviewPanel&>(panel); }

QWidget* hostOf(PreviewPanelWindow& panel) { return previewPanel(panel).contentView(); }

}  // namespace

std::shared_ptr<PreviewPanelWindow> PreviewPanelViews::makePanel() {
    // A non-activating panel can become key without bringing its application to the front. The
    // type search depends on this to read keys while another application stays in front.
    auto panel = std::make_shared<PreviewPanel>(platform::Rect::zero(), platform::styleNonactivatingPanel);
    panel->setHidesOnDeactivate(false);
    panel->setLevel(platform::windowLevel::popUpMenu);
    panel->setOpaque(false);
    panel->setBackgroundColor(platform::Color());
    panel->setHasShadow(true);
    panel->setCollectionBehavior(platform::collectionCanJoinAllSpaces | platform::collectionTransient |
                                 platform::collectionFullScreenAuxiliary);
    // Plain mouse moves have to be asked for, and accepting the first mouse lets a click act at
    // once while the application is inactive.
    panel->setAcceptsMouseMovedEvents(true);
    panel->setAcceptsFirstMouse(true);
    return panel;
}

std::shared_ptr<PreviewContentHosting> PreviewPanelViews::makeContentHostingView(std::shared_ptr<PreviewPanelController> controller) {
    auto* hosting = new PreviewHostingView(new PreviewContentView(controller));
    // Neither a click nor Tab moves the Qt focus to this view.
    hosting->setFocusPolicy(Qt::NoFocus);
    return std::make_shared<HostingHandle>(hosting);
}

void PreviewPanelViews::makeSurfaceHostView(PreviewPanelWindow& panel) {
    previewPanel(panel).setContentView(new PreviewSurfaceHostView);
}

std::shared_ptr<PreviewBackdropSurface> PreviewPanelViews::makeBackdropView() {
    return std::make_shared<BackdropHandle>(new PreviewBackdropView);
}

std::shared_ptr<PreviewPanelSubview> PreviewPanelViews::makeDecorationView(PreviewPanelWindow& panel,
                                                                           std::shared_ptr<PreviewBackdropSurface> backdrop,
                                                                           std::shared_ptr<PanelArtworkStore> artworkStore) {
    auto* handle = dynamic_cast<BackdropHandle*>(backdrop.get());
    // If the backdrop is of another class or its widget has been destroyed, the decoration gets a
    // fresh view, so it is never built around null.
    PreviewBackdropView* view = handle && handle->view() ? handle->view() : new PreviewBackdropView;
    QWidget* host = hostOf(panel);
    auto* decoration = new PreviewPanelDecorationView(view, std::move(artworkStore), host);
    decoration->setGeometry(host->rect());
    // In Qt a child added to a parent that is already visible stays hidden until it is shown.
    decoration->show();
    return std::make_shared<SubviewHandle>(decoration);
}

std::shared_ptr<PreviewGlassSurface> PreviewPanelViews::makeGlassView(PreviewPanelWindow& panel, bool clear) {
    QWidget* host = hostOf(panel);
    auto* glass = new platform::GlassView(host);
    glass->setStyle(clear ? platform::GlassView::Style::clear : platform::GlassView::Style::regular);
    glass->setCornerRadius(20);
    // Takes the host's size at this moment; nothing here ties the glass to later changes of it.
    glass->setGeometry(host->rect());
    glass->show();
    return std::make_shared<GlassHandle>(glass);
}

// Returns null, and adds nothing to the panel, if the hosting is of another class or its widget
// has been destroyed.
std::shared_ptr<PreviewTransitionSurface> PreviewPanelViews::installContentHostingView(std::shared_ptr<PreviewContentHosting> hosting,
                                                                                       PreviewPanelWindow& panel) {
    auto* handle = dynamic_cast<HostingHandle*>(hosting.get());
    if (!handle || !handle->view()) return nullptr;
    QWidget* host = hostOf(panel);
    auto* transition = new TransitionView(host);
    // Changing the parent hides a widget in Qt, which is why show() follows. As a child of the
    // transition view, the content now fades and goes away with it.
    handle->view()->setParent(transition);
    transition->setGeometry(host->rect());
    // Qt holds back the resize event of a hidden widget until it is shown, so the content is sized
    // directly here.
    handle->view()->setGeometry(transition->rect());
    handle->view()->show();
    transition->show();
    // Puts the content above the siblings already in the host.
    transition->raise();
    return std::make_shared<TransitionHandle>(transition);
}

}  // namespace vantelle

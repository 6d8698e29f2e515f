/*
 * Takes the panel from a request to its dismissal. show and showError first call prepare, which
 * ends the previous session and empties the content, then fill in the new content and hand size
 * and target to present. present either moves a visible panel in place or brings up a hidden one
 * with a new content view; hide undoes the session and clears the content. The observable values
 * are shared with the backdrop, closing and contrast code, so their order matters: content has to
 * be set after prepare and before present. The views are created at the first presentation, and
 * their callbacks refer to the controller weakly.
 */
#include "Vantelle/panel/PreviewPanelController.h"

#include <cmath>
#include <utility>

#include "Vantelle/core/AppSettings.h"
#include "Vantelle/core/SettingEnumerations.h"
#include "Vantelle/dock/ScreenCoordinates.h"
#include "Vantelle/panel/PreviewPanelAnimations.h"
#include "Vantelle/panel/TypeSearch.h"
#include "Vantelle/surface/PanelArtworkStore.h"
#include "Vantelle/surface/PreviewBackgroundCapture.h"
#include "platform/system/System.h"

namespace vantelle {

namespace {

bool sameIdentity(const std::optional<DockTarget>& presented, const DockTarget& target) {
    return presented && presented->identity == target.identity;
}

}  // namespace

// Media content goes without a sampled backdrop, and startBackdropUpdates stops the capture for
// it.
bool PreviewPanelController::usesSampledBackground(ContentKind kind) { return kind != ContentKind::media; }

PreviewPanelController::PreviewPanelController() : PreviewPanelController(WindowPeekActions::live()) {}

// The panel is not created here, because its callbacks need weak_from_this(), which works once a
// shared pointer owns the controller.
PreviewPanelController::PreviewPanelController(WindowPeekActions actions) : peekActions(std::move(actions)) {
    makeBackdropServices();
}

// The panel is held by shared pointer and may outlive the controller, so its callbacks are emptied
// before it is ordered out.
PreviewPanelController::~PreviewPanelController() {
    panelTitle_.cancel();
    if (slideTimer) slideTimer->invalidate();
    for (auto* task : {&agendaResizeTask, &backdropTask, &backdropWarmupTask, &hideTask, &windowPeekActivationTask,
                       &windowPeekRestoreTask, &mediaRefreshTask, &mediaTransitionRefreshTask, &mediaActionTask})
        task->cancel();
    if (panel) {
        panel->setOnFrameChanged({});
        panel->setWindowPeekIsActive({});
        panel->orderOut();
    }
}

// ---- Settings.

void PreviewPanelController::configure(const AppSettings& settings) {
    if (panelArtwork) panelArtwork->configure(settings);
    showsApplicationName = settings.showApplicationName.get();
    if (typeSearchEnabled.get() != settings.typeSearchEnabled.get()) {
        typeSearchEnabled = settings.typeSearchEnabled.get();
        // Switching the search off while the panel is open also has to end the key capture already
        // running.
        if (!typeSearchEnabled.get()) endTypeSearchCapture();
    }
    showsCloseButton = settings.showCloseButton.get();
    const bool indicatorChanged = showsDisplayIndicator.get() != settings.showDisplayIndicator.get();
    showsDisplayIndicator = settings.showDisplayIndicator.get();
    // After the new value is stored, since refreshWindowDisplays reads it to decide between
    // matching displays and clearing them.
    if (indicatorChanged) refreshWindowDisplays();
    previewsPerRow = settings.previewsPerRow.get();
    bringsWindowForwardOnHover = settings.bringWindowForwardOnHover.get();
    dockDistance = settings.dockDistance.get();
    // The width asked for. The width in use, thumbnailWidth, comes from the layout through apply.
    requestedThumbnailWidth = settings.thumbnailWidth.get();
    // Through the setters, because a change of transparency or glass also starts or stops the
    // backdrop work.
    setPanelTransparency(settings.panelTransparency.get());
    setLiquidGlass(settings.liquidGlassEnabled.get() && LiquidGlassSupport::isAvailable());
    if (settings.liquidGlassClear.get() != liquidGlassClear) {
        liquidGlassClear = settings.liquidGlassClear.get();
        if (LiquidGlassSupport::isAvailable() && glassView) glassView->setClear(liquidGlassClear);
    }
}

// ---- Presentation.

void PreviewPanelController::show(const DockTarget& target, const WindowRecords& allWindows, const AppSettings&) {
    // Null records and windows set to be hidden are left out. If nothing remains, an open panel is
    // closed at once instead of showing an empty grid.
    WindowRecords kept;
    for (const auto& window : allWindows)
        if (window && window->presentationMode() != WindowPrivacyMode::hide) kept.push_back(window);
    if (kept.empty()) {
        hide(true);
        return;
    }

    // Read before the new layout, and from a hidden panel as well as a visible one.
    std::optional<platform::Size> previousSize;
    if (panel) previousSize = panel->frame().size;

    // These three look at the presentation being replaced, so they must be read before prepare
    // resets the content kind and the query. The query survives when the same Dock item is shown
    // again; a different item starts with an empty one.
    const bool showsGrid = panel && panel->isVisible() && !isDismissing && contentKind.get() == ContentKind::windows;
    const bool switchesItems = showsGrid && (!presentedDockTarget || presentedDockTarget->identity != target.identity);
    const std::string keptQuery = showsGrid && sameIdentity(presentedDockTarget, target) ? typeSearchQuery.get() : "";

    prepare(target.title, ContentKind::windows, nullptr, std::nullopt);
    typeSearchQuery = keptQuery;
    typeSearchSource = kept;

    // The previous application's snapshot goes even if the new target has no process to capture.
    peekedApplicationSnapshot.reset();
    if (target.processIdentifier && peekActions.captureApplication)
        peekedApplicationSnapshot = peekActions.captureApplication(*target.processIdentifier);

    // typeSearchSource keeps the full list, so a shorter query can bring windows back.
    windows = TypeSearch::filter(kept, keptQuery);
    refreshWindowDisplays();

    // A kept query may match no window; the panel then has the size for one card.
    const auto metrics = windowLayout(std::max(int(windows->size()), 1), target.anchorFrame);
    apply(metrics);

    // Less than half a point in both directions counts as the same size: 480.3 after 480 is
    // unchanged, 481 is not.
    const bool sizeUnchanged = previousSize && std::abs(previousSize->width - metrics.panelSize.width) < 0.5 &&
                               std::abs(previousSize->height - metrics.panelSize.height) < 0.5;
    if (!sizeUnchanged && contentTransitionView) contentTransitionView->removeAnimation(PreviewCrossFadeAnimation::key);

    present(metrics.panelSize, target);

    // The cross-fade is for a visible grid that changes to another item at the same size. With a
    // new size, a fade still running was removed above.
    if (sizeUnchanged && switchesItems && contentTransitionView)
        contentTransitionView->addFadeTransition(PreviewCrossFadeAnimation::key,
                                                 reduceMotion() ? PreviewCrossFadeAnimation::reducedMotionDuration
                                                                : PreviewCrossFadeAnimation::duration);
}

// The short way for a pointer that returns to the icon whose windows are already up: it keeps
// content and session, calls off a pending hide and follows the icon. On false nothing has been
// touched.
bool PreviewPanelController::reuseWindowPreview(const DockTarget& target) {
    if (!panel || !panel->isVisible() || isDismissing || contentKind.get() != ContentKind::windows ||
        windows->empty() || !presentedDockTarget)
        return false;
    const DockTarget& presented = *presentedDockTarget;
    if (presented.identity != target.identity || presented.processIdentifier != target.processIdentifier ||
        presented.kind != target.kind)
        return false;

    hideTask.cancel();
    activeAnchorAXFrame = target.anchorFrame;
    activeAnchorFrame = ScreenCoordinates::axToAppKit(target.anchorFrame, screens());
    // `presented` refers to the stored target itself, so this comparison has to come before the
    // assignment below, after which both frames would be equal.
    if (!(presented.anchorFrame == target.anchorFrame))
        panel->setFrameOrigin(origin(panel->frame().size, target.anchorFrame));
    presentedDockTarget = target;
    return true;
}

// An error uses the windows kind with an empty list. The message is set after prepare, which
// clears it.
void PreviewPanelController::showError(const std::string& message, const DockTarget& target) {
    prepare(target.title, ContentKind::windows, nullptr, std::nullopt);
    errorMessage = message;
    present(errorPanelSize, target);
}

void PreviewPanelController::prepare(const std::string& newTitle, ContentKind kind,
                                     const MediaPreviewProvider* preservingMediaProvider,
                                     std::optional<MediaPreviewState> initialMediaState) {
    // pollClosedWindow compares this number and gives up once it has moved on, so a window closed
    // in the old grid does not alter the new one.
    ++presentationGeneration_;
    agendaResizeTask.cancel();
    // A provider that carries over into the new presentation is not told to finish. The weak
    // reference is cleared below in either case.
    if (auto current = mediaProvider.lock(); current && current.get() != preservingMediaProvider)
        current->finishPresentation();
    hideTask.cancel();
    mediaRefreshTask.cancel();
    mediaTransitionRefreshTask.cancel();
    mediaActionTask.cancel();

    // Both are copied before restoreWindowPeek runs, as it may change them.
    const auto rememberedSnapshot = windowPeekSnapshot;
    const bool didPeek = sessionDidPeek;
    restoreWindowPeek(true);
    // After a peek the window in front may be the peeked one, so the snapshot from before it is
    // kept. Otherwise the present foreground is captured, with the old snapshot as the fallback.
    if (didPeek) {
        windowPeekSnapshot = rememberedSnapshot;
    } else {
        auto captured = peekActions.captureForeground ? peekActions.captureForeground() : std::nullopt;
        windowPeekSnapshot = captured ? captured : rememberedSnapshot;
    }

    mediaState = std::move(initialMediaState);
    title = newTitle;
    windows = WindowRecords{};
    typeSearchSource = WindowRecords{};
    typeSearchQuery = "";
    if (!windowDisplays->empty()) windowDisplays.set({});
    errorMessage = std::nullopt;
    mediaProvider.reset();
    mediaIntegrationFailure = nullptr;
    contentKind = kind;
}

// Expects the content to be set already. A panel still fading out takes the path of a hidden one,
// although it is visible.
void PreviewPanelController::present(platform::Size size, const DockTarget& target) {
    // A panel that makePanel has just created already has its content view; one from an earlier
    // presentation gets a new one below.
    const bool existed = panel != nullptr;
    if (!panel) makePanel();

    const bool inPlace = panel && panel->isVisible() && !isDismissing;
    if (panel && !inPlace) {
        // The old picture shows what lay behind the previous place. It goes before a prepared one
        // may be set further down.
        if (backdrop) backdrop->setCapturedImage(std::nullopt, std::nullopt);
        if (existed) {
            // A re-shown panel starts from a new view tree.
            if (contentTransitionView) contentTransitionView->removeFromSuperview();
            installContentHostingView(makeContentHostingView());
        }
    }

    isDismissing = false;
    ++dismissalGeneration_;
    presentedDockTarget = target;

    const auto allScreens = screens();
    activeAnchorAXFrame = target.anchorFrame;
    activeAnchorFrame = ScreenCoordinates::axToAppKit(target.anchorFrame, allScreens);
    const auto anchorScreen = screen(activeAnchorFrame);

    platform::Rect frame = presentationFrame(size, target);
    const bool finite = std::isfinite(frame.origin.x) && std::isfinite(frame.origin.y) &&
                        std::isfinite(frame.size.width) && std::isfinite(frame.size.height);

    // A prepared picture is used if it was made for this item, under the present settings, and
    // covers the whole frame. It is then used up, together with the warm-up sample.
    std::optional<BackdropFrame> shown;
    if (preparedBackdrop && preparedBackdrop->targetIdentity == target.identity &&
        preparedBackdrop->revision == backdropRevision && preparedBackdrop->screenFrame.contains(frame)) {
        if (backdrop) {
            backdrop->setCapturedImage(preparedBackdrop->image, preparedBackdrop->screenFrame);
            shown = BackdropFrame{preparedBackdrop->source, preparedBackdrop->revision};
        }
        preparedBackdrop.reset();
        preparedCapture.reset();
    }

    if (!panel) return;
    // A size or position that is not finite must not reach the window: the panel keeps its origin,
    // takes the requested size and does not slide.
    if (!finite) frame = {panel->frame().origin, size};

    if (inPlace) {
        panel->removeContentAnimation(PreviewAppearanceAnimation::key);
        const platform::Rect current = panel->frame();
        const std::optional<platform::Rect> screenFrame =
            anchorScreen ? std::optional<platform::Rect>(anchorScreen->frame) : std::nullopt;
        if (finite && PreviewSlideAnimation::shouldSlide(current, frame, reduceMotion(), screenFrame)) {
            startSlide(frame);
        } else {
            // A slide still running would go on moving the panel away from the frame set next.
            cancelSlide();
            panel->setFrame(frame, true);
        }
        // New content is laid out and drawn before the panel comes to the front, so the old
        // content does not show at the new size.
        flushContentDisplay();
        // The panel may have been left partly transparent.
        panel->setAlphaValue(1);
        panel->orderFrontRegardless();
        panel->startInteractiveCursorGuard();
        beginTypeSearchCaptureIfNeeded();
        startBackdropUpdates(shown);
        // Forced, because titles and positions have changed even if the last measurement was a
        // moment ago.
        refreshTitleContrast(true);
    } else {
        introduce(frame);
        beginTypeSearchCaptureIfNeeded();
        if (usesSampledBackdrop() && backdropCapture) backdropCapture->prepareForVisiblePanel();
        startBackdropUpdates(shown);
        refreshTitleContrast(true);
    }
}

// Publishes one layout result as a whole. The grid and refreshTitleContrast read these values
// together, so they must come from the same metrics.
void PreviewPanelController::apply(const WindowPreviewLayout::Metrics& metrics) {
    layoutColumns = metrics.columns;
    thumbnailWidth = metrics.thumbnailWidth;
    windowThumbnailHeight = metrics.thumbnailHeight;
    windowGridHeight = metrics.gridHeight;
    windowRowHeights = metrics.rowHeights;
    windowTraySize = metrics.panelSize;
}

// Without a view factory, or if it returns none, the panel stays null and present stops before
// showing anything.
void PreviewPanelController::makePanel() {
    auto* factory = PreviewPanelViewFactory::current();
    if (!factory) return;
    panel = factory->makePanel();
    if (!panel) return;
    *panelForCapture_ = panel;

    // The controller owns the panel and the panel keeps the callbacks; a strong reference in them
    // would form a cycle that frees neither.
    std::weak_ptr<PreviewPanelController> weak = weak_from_this();
    panel->setWindowPeekIsActive([weak] {
        auto self = weak.lock();
        // Also true during dismissal, not just while a window is peeked.
        return self && (self->isDismissing || self->peekedWindowID->has_value());
    });
    // The window list names the panel after its content; clearing the content of a hidden panel
    // leaves the last name, so the lines of its hiding still say what it showed.
    std::weak_ptr<PreviewPanelWindow> weakPanel = panel;
    panelTitle_ = title.publisher().sink([weak, weakPanel](const std::string& text) {
        auto p = weakPanel.lock();
        auto self = weak.lock();
        if (p && (!text.empty() || (self && !self->isDismissing))) p->setTitle(text);
    });

    auto hosting = makeContentHostingView();
    factory->makeSurfaceHostView(*panel);

    backdrop = factory->makeBackdropView();
    if (backdrop) {
        // setPanelTransparency reaches a backdrop that exists, so a new one needs the present
        // value here.
        backdrop->setTransparency(panelTransparency.get());
        backdrop->setOnCapturedImageChanged([weak](const std::optional<platform::Image>& image, const platform::Rect& frame) {
            auto self = weak.lock();
            if (!self) return;
            // Image and frame are stored as a pair, since the contrast code converts from one to
            // the other.
            self->titleContrastImage = image;
            self->titleContrastScreenFrame = frame;
            self->refreshTitleContrast(true);
        });
        backdrop->setOnTextAppearanceChanged([weak](std::optional<bool> light) {
            auto self = weak.lock();
            // On glass the backdrop's decision has no meaning, and an unchanged one is not
            // published again.
            if (!self || self->usesLiquidGlass.get() || self->usesLightWindowText.get() == light) return;
            self->usesLightWindowText = light;
        });
    }
    decorationView = factory->makeDecorationView(*panel, backdrop, panelArtwork);
    if (LiquidGlassSupport::isAvailable()) glassView = factory->makeGlassView(*panel, liquidGlassClear);
    applySurfaceMaterial();
    installContentHostingView(hosting);

    std::weak_ptr<PreviewBackdropSurface> weakBackdrop = backdrop;
    panel->setOnFrameChanged([weak, weakBackdrop] {
        auto self = weak.lock();
        if (!self || !self->panel) return;
        // Layout first, then the backdrop's position, then the titles, which are measured with the
        // panel's new frame.
        self->panel->layoutContent();
        if (auto b = weakBackdrop.lock()) b->updateScreenPosition();
        self->refreshTitleContrast(false);
    });
}

std::shared_ptr<PreviewContentHosting> PreviewPanelController::makeContentHostingView() {
    auto* factory = PreviewPanelViewFactory::current();
    if (!factory) return nullptr;
    // shared_from_this() throws std::bad_weak_ptr unless a shared pointer already owns the
    // controller.
    auto hosting = factory->makeContentHostingView(shared_from_this());
    if (!hosting) return nullptr;
    std::weak_ptr<PreviewPanelController> weak = weak_from_this();
    hosting->setOnPointerMoved([weak] {
        if (auto self = weak.lock()) self->syncWindowHoverWithPointer();
    });
    hosting->setOnPointerExited([weak] {
        auto self = weak.lock();
        // When the pointer leaves, the peek ends for the hovered window if it is still in the
        // list; a window removed meanwhile is skipped.
        if (!self || !self->hoveredWindowID.get()) return;
        for (const auto& window : self->windows.get())
            if (window->id() == *self->hoveredWindowID.get()) {
                self->endWindowPeek(window);
                return;
            }
    });
    return hosting;
}

void PreviewPanelController::installContentHostingView(const std::shared_ptr<PreviewContentHosting>& hosting) {
    auto* factory = PreviewPanelViewFactory::current();
    if (!factory || !panel || !hosting) return;
    contentHostingView = hosting;
    // The view that show puts the cross-fade on, and that present removes before it installs new
    // content.
    contentTransitionView = factory->installContentHostingView(hosting, *panel);
}

void PreviewPanelController::flushContentDisplay() {
    if (!panel) return;
    if (contentHostingView) contentHostingView->setNeedsLayout();
    panel->layoutContent();
    if (contentHostingView) contentHostingView->displayIfNeeded();
    panel->displayIfNeeded();
}

// Also works without a visible panel, for example after a failed presentation: tasks end and
// content is cleared all the same.
void PreviewPanelController::hide(bool immediately) {
    agendaResizeTask.cancel();
    // These describe the session and are read before the calls below end the key capture and the
    // peek.
    const bool wasCapturingKeys = bool(typeSearchKeyMonitor);
    const auto foreground = windowPeekSnapshot;
    const bool peeked = peekedWindow ? true : sessionDidPeek;
    endTypeSearchCapture();

    if (!isDismissing) {
        // Set before the callback, so a hide called from inside it does not report the dismissal a
        // second time.
        isDismissing = true;
        if (auto callback = onDismiss) callback();
    }
    // The callback may have presented again, which clears the flag, while this hide still runs to
    // its end.
    isDismissing = true;

    backdropTask.cancel();
    backdropWarmupTask.cancel();
    preparedBackdrop.reset();
    preparedCapture.reset();
    if (backdropCapture) backdropCapture->stop();
    // Asked before the guard is stopped, since the answer decides below whether the front has to
    // be given back.
    const bool guardActivated = panel && panel->guardActivatedApplication();
    if (panel) panel->stopInteractiveCursorGuard();

    hideTask.cancel();
    mediaRefreshTask.cancel();
    mediaTransitionRefreshTask.cancel();
    mediaActionTask.cancel();
    cancelSlide();

    restoreWindowPeek(true);
    // After a peek, restoreWindowPeek has the foreground in hand. Otherwise the focus returns to
    // the remembered application if keys were captured here, or if the guard activated this
    // application and it is still the active one.
    if (wasCapturingKeys && !peeked && foreground) {
        restoreKeyboardFocus(*foreground);
    } else if (guardActivated && !peeked && foreground && peekActions.restoreForeground &&
               platform::system().workspace().isActive()) {
        // The guard brought this application forward for the pointer; give the front back.
        peekActions.restoreForeground(*foreground);
    }

    if (panel && panel->isVisible()) {
        // A fading panel still shows its content, so nothing is cleared on this path yet.
        if (!immediately) {
            fadeOut();
        } else {
            // Back to full opacity, as an interrupted fade may have left it lower and the window
            // is used again.
            panel->setAlphaValue(1);
            panel->orderOut();
            clearPresentationContent();
        }
    } else {
        clearPresentationContent();
    }
}

// Also forgets the presented target, so reuseWindowPreview refuses and the next request goes
// through show.
void PreviewPanelController::clearPresentationContent() {
    windows = WindowRecords{};
    typeSearchSource = WindowRecords{};
    typeSearchQuery = "";
    title = "";
    mediaState = std::nullopt;
    errorMessage = std::nullopt;
    presentedDockTarget.reset();
    agendaNeedsScrolling = false;
    if (auto provider = mediaProvider.lock()) provider->finishPresentation();
    mediaProvider.reset();
    mediaIntegrationFailure = nullptr;
}

bool PreviewPanelController::isPresenting() const { return panel && panel->isVisible() && !isDismissing; }

bool PreviewPanelController::showsTypeSearchInTray() const {
    // Counts the unfiltered list, so the search field stays when a query has narrowed five windows
    // down to one.
    return typeSearchEnabled.get() && typeSearchSource->size() > 1;
}

// Also decides in refreshTitleContrast whether the cards start 40 or 10 points below the panel's
// top.
bool PreviewPanelController::showsTrayHeader() const { return showsApplicationName.get() || showsTypeSearchInTray(); }

// ---- Screens and the machine.

std::vector<platform::Screen> PreviewPanelController::screens() { return platform::system().workspace().screens(); }

// An icon that touches two screens gets the first in the system's list. If it touches none, the
// main screen stands in, and that may be missing too.
std::optional<platform::Screen> PreviewPanelController::screen(const platform::Rect& appKitAnchor) {
    auto& workspace = platform::system().workspace();
    for (const auto& s : workspace.screens())
        if (s.frame.intersects(appKitAnchor)) return s;
    return workspace.mainScreen();
}

bool PreviewPanelController::reduceMotion() { return platform::system().displayOptions().shouldReduceMotion(); }

// True for Music shown without artwork; any other player, or artwork already present, gives false.
bool MusicArtworkRetryPolicy::shouldRetryOnPresentation(const std::string& bundleIdentifier, bool hasArtwork) {
    return bundleIdentifier == "com.apple.Music" && !hasArtwork;
}

}  // namespace vantelle

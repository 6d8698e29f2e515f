/*
 * Makes the services, links them and routes events between them. After start() has bound the
 * settings and switched on the monitors, the Dock observer feeds handleDockTarget, and the gesture
 * monitor asks that observer for its current item. loadTask_ is the state these paths share: a
 * gesture, a privacy change or an agenda switch cancels it before hiding the panel, so a hover in
 * progress cannot bring the panel back. Dock-scroll volume runs apart from it in volumeTask_, one
 * change at a time.
 */
#include "Vantelle/core/AppRuntime.h"

#include <algorithm>

#include "Vantelle/dock/WindowThumbnailLoader.h"
#include "platform/async/MainQueue.h"
#include "platform/system/System.h"

namespace vantelle {

using platform::Task;
using platform::WeakRef;

// Keeps a reference to the settings, so they must outlive the runtime. The media coordinator, the
// Dock observer and the gesture monitor are not made here; their accessors make them on first use.
AppRuntime::AppRuntime(AppSettings& settings, Options options)
    : settings_(settings),
      stepObserver_(std::move(options.stepObserver)),
      makeSpecialPreviews_(std::move(options.makeSpecialPreviews)) {
    step("permissions");
    permissions_ = std::make_unique<PermissionCenter>();
    step("windowCatalog");
    windowCatalog_ = std::make_unique<WindowCatalog>();
    step("previewPanel");
    previewPanel_ = std::make_shared<PreviewPanelController>();
    step("panelArtwork");
    panelArtwork_ = std::make_shared<PanelArtworkStore>();
    step("calendarAgenda");
    calendarAgenda_ = std::make_shared<CalendarAgendaProvider>();
    step("compatibility");
    compatibility_ = std::make_unique<CompatibilityCenter>();
    step("panelArtwork.configure");
    previewPanel_->panelArtwork = panelArtwork_;
    panelArtwork_->configure(settings_);
    step("previewPanel.onDismiss");
    previewPanel_->onDismiss = [weak = lifetime_.weak()] {
        if (auto* self = weak.get()) self->windowCatalog_->endPreviewSession();
    };
}

AppRuntime::~AppRuntime() {
    // Tasks and callbacks still pending find the runtime gone.
    lifetime_.end();
    loadTask_.cancel();
    volumeTask_.cancel();
    warmupTask_.cancel();
    for (auto& o : workspaceObservers_) o.center->removeObserver(o.token);
    workspaceObservers_.clear();
    subscriptions_.clear();
    // The monitors and the observer's timer must not outlive their handlers' owner.
    if (dockGestures_) dockGestures_->stop();
    // The fields are tested directly because dockObserver() and dockGestures() would create the
    // objects just to stop them.
    if (dockObserver_) dockObserver_->stop();
    // The panel's own tasks end with it (they finish on the queue's next turns).
    previewPanel_->onDismiss = nullptr;
    previewPanel_->hide(true);
}

SpecialPreviewCoordinator& AppRuntime::specialPreviews() {
    // An injected factory takes precedence over the default coordinator and must return an object,
    // since the result is dereferenced at once.
    if (!specialPreviews_)
        specialPreviews_ = makeSpecialPreviews_ ? makeSpecialPreviews_() : std::make_unique<SpecialPreviewCoordinator>();
    return *specialPreviews_;
}

DockObserver& AppRuntime::dockObserver() {
    if (!dockObserver_)
        dockObserver_ = std::make_unique<DockObserver>([weak = lifetime_.weak()](const std::optional<DockTarget>& target) {
            if (auto* self = weak.get()) self->handleDockTarget(target);
        });
    return *dockObserver_;
}

DockGestureMonitor& AppRuntime::dockGestures() {
    if (!dockGestures_) {
        // The handlers share one weak handle. The first reads the dockObserver_ field rather than
        // the accessor, so asking for the current item never creates an observer; with none there
        // is no target.
        auto weak = lifetime_.weak();
        dockGestures_ = std::make_unique<DockGestureMonitor>(
            [weak]() -> std::optional<DockTarget> {
                auto* self = weak.get();
                if (!self || !self->dockObserver_) return std::nullopt;
                return self->dockObserver_->currentTarget();
            },
            [weak] {
                auto* self = weak.get();
                if (!self) return;
                self->loadTask_.cancel();
                self->previewPanel_->hide(true);
            },
            [weak] {
                auto* self = weak.get();
                if (!self) return;
                // The pending preview is cancelled before hiding. The suppression policy is told
                // as well, because handleDockTarget consults it before letting the next preview
                // through.
                self->loadTask_.cancel();
                self->dockPreviewSuppression_.contextMenuOpened();
                self->previewPanel_->hide(true);
            },
            [weak](const DockTarget& target, double delta) {
                if (auto* self = weak.get()) self->adjustMediaVolume(target, delta);
            });
    }
    return *dockGestures_;
}

// ---- Start and stop ------------------------------------------------------------------------------

void AppRuntime::start() {
    // The settings are bound and the panel is configured before the Dock observer starts, so the
    // first hover finds both ready. Call start() once per runtime: bindSettings() appends
    // subscriptions that stay until the destructor.
    step("bindSettings");
    bindSettings();
    step("calendarAgenda.configure");
    calendarAgenda_->configure(settings_);
    step("calendarAgenda.start");
    calendarAgenda_->start();
    step("permissions.onPermissionsChanged");
    // Installed before monitoring starts, so no change can arrive without a handler.
    permissions_->onPermissionsChanged = [weak = lifetime_.weak()] {
        if (auto* self = weak.get()) self->compatibility_->reset();
    };
    step("permissions.startMonitoring");
    permissions_->startMonitoring();
    step("settings.migrateLegacyLoginItemIfNeeded");
    settings_.migrateLegacyLoginItemIfNeeded();
    step("settings.reconcileLoginItemIfNeeded");
    settings_.reconcileLoginItemIfNeeded();
    step("previewPanel.configure");
    previewPanel_->configure(settings_);
    step("dockObserver.start");
    dockObserver().start();
    step("dockGestures.start");
    dockGestures().start();
    step("startThumbnailWarming");
    startThumbnailWarming();
}

void AppRuntime::stop() {
    step("calendarAgenda.stop");
    calendarAgenda_->stop();
    step("cancelTasks");
    // Cancelled before the panel is hidden below, or a hover task finishing its wait could show
    // the panel again.
    loadTask_.cancel();
    volumeTask_.cancel();
    step("permissions.stopMonitoring");
    permissions_->stopMonitoring();
    step("dockObserver.stop");
    dockObserver().stop();
    step("dockGestures.stop");
    dockGestures().stop();
    step("stopThumbnailWarming");
    stopThumbnailWarming();
    step("previewPanel.hide");
    previewPanel_->hide(false);
}

void AppRuntime::bindSettings() {
    auto weak = lifetime_.weak();
    // 1. Any setting: the artwork and the calendars, once per pause.
    platform::Publisher<bool> anyChange([&settings = settings_](platform::Publisher<bool>::Receive receive) {
        return settings.objectWillChange.sink([receive] { receive(true); });
    });
    // The 0.1 s wait restarts at every change: a slider sending a value each 20 ms causes one
    // reconfiguration, 0.1 s after the last. The wait also lets the announced value be stored
    // before configure() reads it.
    subscriptions_.push_back(anyChange.debounce(platform::seconds(settingsDebounce)).sink([weak](const bool&) {
        auto* self = weak.get();
        if (!self) return;
        self->panelArtwork_->configure(self->settings_);
        self->calendarAgenda_->configure(self->settings_);
    }));
    // 2-4. The panel's surface, at once with the current values.
    subscriptions_.push_back(settings_.panelTransparency.publisher().removeDuplicates().sink([weak](const double& v) {
        if (auto* self = weak.get()) self->previewPanel_->setPanelTransparency(v);
    }));
    subscriptions_.push_back(settings_.liquidGlassClear.publisher().removeDuplicates().sink([weak](const bool& v) {
        if (auto* self = weak.get()) self->previewPanel_->setLiquidGlassClear(v);
    }));
    subscriptions_.push_back(settings_.liquidGlassEnabled.publisher().removeDuplicates().sink([weak](const bool& v) {
        if (auto* self = weak.get()) self->previewPanel_->setLiquidGlass(v && LiquidGlassSupport::isAvailable());
    }));
    // 5. A privacy mode changed: no picture taken under the old rule may show.
    auto privacyChanged = [weak](const WindowPrivacyMode&) {
        auto* self = weak.get();
        if (!self) return;
        // The running hover is stopped before the purge, since it may hold windows listed under
        // the old mode and would show them afterwards.
        self->loadTask_.cancel();
        self->windowCatalog_->purgeThumbnails();
        self->previewPanel_->hide(true);
    };
    // The current value arrives on subscribing; dropFirst() skips it, so binding alone does not
    // purge and hide. removeDuplicates() makes writing the same mode again harmless too.
    subscriptions_.push_back(settings_.minimizedWindowMode.publisher().removeDuplicates().dropFirst().sink(privacyChanged));
    subscriptions_.push_back(settings_.privateBrowserWindowMode.publisher().removeDuplicates().dropFirst().sink(privacyChanged));
    // 6. An agenda switch: a visible agenda closes.
    auto agendaToggled = [weak](const bool&) {
        auto* self = weak.get();
        if (!self || self->previewPanel_->contentKind.get() != PreviewPanelController::ContentKind::agenda) return;
        self->loadTask_.cancel();
        self->previewPanel_->hide(true);
    };
    subscriptions_.push_back(settings_.calendarAgendaEnabled.publisher().removeDuplicates().dropFirst().sink(agendaToggled));
    subscriptions_.push_back(settings_.outlookAgendaEnabled.publisher().removeDuplicates().dropFirst().sink(agendaToggled));
    // 7. Permission changes reach the views observing the runtime, once the new value is stored.
    subscriptions_.push_back(permissions_->objectWillChange.sink([weak] {
        platform::MainQueue::shared().post([weak] {
            if (auto* self = weak.get()) self->objectWillChange.send();
        });
    }));
}

// ---- Dock-scroll volume ----------------------------------------------------------------------------

std::string AppRuntime::mediaBackoffKey(const DockTarget& target) {
    // Falls back to the target's identity when there is no bundle identifier. The prefixes keep
    // the two back-offs apart: media:com.example.player and media-volume:com.example.player are
    // separate keys, so failed volume changes do not block the card.
    return "media:" + target.bundleIdentifier.value_or(target.identity);
}

std::string AppRuntime::mediaVolumeBackoffKey(const DockTarget& target) {
    return "media-volume:" + target.bundleIdentifier.value_or(target.identity);
}

void AppRuntime::adjustMediaVolume(const DockTarget& target, double delta) {
    // A scroll step that arrives while an earlier change is running is dropped, not queued.
    // Testing the setting first also avoids creating the media coordinator when the feature is
    // off.
    if (!settings_.dockScrollVolumeEnabled.get() || volumeTask_) return;
    auto provider = specialPreviews().mediaProvider(target.bundleIdentifier);
    if (!provider) return;
    const std::string key = mediaVolumeBackoffKey(target);
    if (!compatibility_->canAttempt(key)) return;
    volumeTask_ = platform::spawn([weak = lifetime_.weak(), provider, key, delta]() -> Task<void> {
        if (!weak.get()) co_return;
        std::exception_ptr failure;
        try {
            co_await provider->changeVolume(delta);
        } catch (...) {
            failure = std::current_exception();
        }
        auto* self = weak.get();
        if (!self) co_return;
        if (!failure) {
            self->compatibility_->recordSuccess(key);
        } else {
            try {
                // Rethrown to sort it by type: a cancellation, or an exception not derived from
                // std::exception, leaves the back-off untouched.
                std::rethrow_exception(failure);
            } catch (const platform::CancellationError&) {
                // Never reported.
            } catch (const std::exception& e) {
                self->compatibility_->recordFailure(key, e);
            } catch (...) {
            }
        }
        // Reached on success and on failure alike while the runtime lives. It reopens the gate
        // tested at the top; without it no later scroll would change the volume.
        self->volumeTask_ = {};
    });
}

}  // namespace vantelle

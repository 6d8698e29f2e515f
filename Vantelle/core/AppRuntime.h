#pragma once
// The program's one service hub: builds every long-lived service, links those that must know
// each other, starts and stops them in a fixed order, turns settings changes into
// reconfiguration, and runs the Dock hover pipeline and the background thumbnail warm-up.
// Main thread only; every callback it hands out holds it weakly.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Vantelle/calendar/CalendarAgendaProvider.h"
#include "Vantelle/core/AppSettings.h"
#include "Vantelle/core/CompatibilityCenter.h"
#include "Vantelle/core/DockPreviewSuppressionPolicy.h"
#include "Vantelle/core/PermissionCenter.h"
#include "Vantelle/dock/DockGestureMonitor.h"
#include "Vantelle/dock/DockObserver.h"
#include "Vantelle/dock/DockTarget.h"
#include "Vantelle/dock/WindowCatalog.h"
#include "Vantelle/dock/WindowQueryOptions.h"
#include "Vantelle/media/MediaPreviewCoordinator.h"
#include "Vantelle/panel/PreviewPanelController.h"
#include "Vantelle/surface/PanelArtworkStore.h"
#include "platform/async/Lifetime.h"
#include "platform/async/Task.h"
#include "platform/observe/Published.h"
#include "platform/system/Notifications.h"

namespace vantelle {

class AppRuntime : public platform::ObservableObject {
public:
    // Delays of the warm-up, seconds.
    static constexpr double warmupDelayAtStart = 2;
    static constexpr double warmupDelayAfterUnlock = 2;
    static constexpr double warmupDelayAfterSpaceChange = 1;
    static constexpr double warmupDelayAfterDeactivation = 0.15;
    static constexpr double warmupDelayAfterDockExit = 0.6;
    static constexpr double warmupPauseWhileHovering = 0.5;
    static constexpr double warmupSkipsCapturesNewerThan = 5;
    // The first pictures of a grid are waited for at most this long.
    static constexpr double initialImagesMaximumWait = 0.15;
    static constexpr double settingsDebounce = 0.1;

    // Builds and links the services; starts nothing.
    // What the program leaves at its defaults and a test may replace.
    struct Options {
        // Hears each step of construction, start and stop by name.
        std::function<void(std::string_view)> stepObserver;
        // Makes the media coordinator when it is first needed; none: the coordinator with its
        // three players.
        std::function<std::unique_ptr<SpecialPreviewCoordinator>()> makeSpecialPreviews;
    };

    explicit AppRuntime(AppSettings& settings, Options options = {});
    ~AppRuntime();
    AppRuntime(const AppRuntime&) = delete;
    AppRuntime& operator=(const AppRuntime&) = delete;

    void start();
    void stop();

    AppSettings& settings() { return settings_; }
    PermissionCenter& permissions() { return *permissions_; }
    WindowCatalog& windowCatalog() { return *windowCatalog_; }
    PreviewPanelController& previewPanel() { return *previewPanel_; }
    PanelArtworkStore& panelArtwork() { return *panelArtwork_; }
    CalendarAgendaProvider& calendarAgenda() { return *calendarAgenda_; }
    // Created when first read.
    SpecialPreviewCoordinator& specialPreviews();
    bool hasSpecialPreviews() const { return specialPreviews_ != nullptr; }
    CompatibilityCenter& compatibility() { return *compatibility_; }

    // The window listing options the settings ask for now.
    WindowQueryOptions windowQueryOptions() const;

    // Back-off keys of a Dock item's media card and its volume.
    static std::string mediaBackoffKey(const DockTarget& target);
    static std::string mediaVolumeBackoffKey(const DockTarget& target);
    inline static const std::string mediaControlsChangedReason = "Media controls changed.";

    // ---- What tests look at.
    const std::vector<std::int32_t>& pendingWarmups() const { return pendingWarmups_; }
    bool hasWarmupTask() const { return static_cast<bool>(warmupTask_); }
    std::uint64_t warmupGeneration() const { return warmupGeneration_; }
    bool isWarmingThumbnails() const { return !workspaceObservers_.empty(); }
    bool hasLoadTask() const { return static_cast<bool>(loadTask_); }
    const platform::Task<void>& loadTask() const { return loadTask_; }
    bool hasVolumeTask() const { return static_cast<bool>(volumeTask_); }
    const platform::Task<void>& volumeTask() const { return volumeTask_; }
    const DockPreviewSuppressionPolicy& dockPreviewSuppression() const { return dockPreviewSuppression_; }
    std::size_t subscriptionCount() const { return subscriptions_.size(); }
    // Created on first use.
    DockObserver& dockObserver();
    DockGestureMonitor& dockGestures();

    // Entry points of the Dock observer and gesture monitor (public so that tests can drive
    // them without a pointer).
    void handleDockTarget(const std::optional<DockTarget>& target);
    void adjustMediaVolume(const DockTarget& target, double delta);
    void scheduleThumbnailWarmup(const std::vector<std::int32_t>& pids, double delay);

private:
    void step(std::string_view name) {
        if (stepObserver_) stepObserver_(name);
    }
    void bindSettings();
    // The hover pipeline.
    static platform::Task<void> hoverTask(platform::WeakRef<AppRuntime> self, DockTarget target);
    static platform::Task<void> showStandardPreview(platform::WeakRef<AppRuntime> self, DockTarget target);
    static platform::Task<void> showStandardPreview(platform::WeakRef<AppRuntime> self, DockTarget target,
                                                    WindowRecords windows);
    void fallbackToStandardPreview(const DockTarget& target);
    // The warm-up.
    void startThumbnailWarming();
    void stopThumbnailWarming();
    void clearWarmup();
    void scheduleWarmupForRunningApplications(double delay);
    static platform::Task<void> warmupTask(platform::WeakRef<AppRuntime> self, std::uint64_t generation, double delay);

    AppSettings& settings_;
    std::unique_ptr<PermissionCenter> permissions_;
    std::unique_ptr<WindowCatalog> windowCatalog_;
    std::shared_ptr<PreviewPanelController> previewPanel_;
    std::shared_ptr<PanelArtworkStore> panelArtwork_;
    std::shared_ptr<CalendarAgendaProvider> calendarAgenda_;
    std::unique_ptr<SpecialPreviewCoordinator> specialPreviews_;
    std::unique_ptr<CompatibilityCenter> compatibility_;
    std::unique_ptr<DockObserver> dockObserver_;
    std::unique_ptr<DockGestureMonitor> dockGestures_;
    platform::SubscriptionSet subscriptions_;
    platform::Task<void> loadTask_;
    platform::Task<void> volumeTask_;
    DockPreviewSuppressionPolicy dockPreviewSuppression_;
    platform::Task<void> warmupTask_;
    std::vector<std::int32_t> pendingWarmups_;
    std::uint64_t warmupGeneration_ = 0;
    struct WorkspaceObserver {
        platform::NotificationCenter* center;
        platform::NotificationToken token;
    };
    std::vector<WorkspaceObserver> workspaceObservers_;
    std::function<void(std::string_view)> stepObserver_;
    std::function<std::unique_ptr<SpecialPreviewCoordinator>()> makeSpecialPreviews_;
    platform::Lifetime<AppRuntime> lifetime_{this};
};

}  // namespace vantelle

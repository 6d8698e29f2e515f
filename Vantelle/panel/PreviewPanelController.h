#pragma once
// The one owner of the floating preview panel: its window, its views and every piece of state the
// views draw. The runtime makes one for the life of the process, copies the settings into it, and
// asks it to show a window grid, an error, a now-playing card or an agenda next to a Dock icon,
// to keep a visible grid for the same Dock item, and to hide. The views observe the published
// fields and call back for hover, peek, activation, closing and type search.
//
// Main thread only. Make it with std::make_shared: every task, timer and callback it starts holds
// it weakly. The window and views come from the installed PreviewPanelViewFactory; without one
// nothing is shown and the state still changes as it would.
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vantelle/calendar/AgendaApplication.h"
#include "Vantelle/dock/DockTarget.h"
#include "Vantelle/dock/WindowActions.h"
#include "Vantelle/dock/WindowDisplayInfo.h"
#include "Vantelle/dock/WindowRecord.h"
#include "Vantelle/media/MediaPreviewProvider.h"
#include "Vantelle/media/MediaPreviewState.h"
#include "Vantelle/panel/PreviewPanelSurfaces.h"
#include "Vantelle/panel/WindowPeekActions.h"
#include "Vantelle/panel/WindowPreviewLayout.h"
#include "platform/async/MainQueue.h"
#include "platform/async/Task.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PixelBuffer.h"
#include "platform/observe/Published.h"
#include "platform/system/Events.h"
#include "platform/system/Notifications.h"
#include "platform/system/Workspace.h"

namespace vantelle {

class AppSettings;
class CalendarAgendaProvider;
class PanelArtworkStore;
class PreviewBackgroundCapture;
class PreviewBackgroundRenderer;

namespace MusicArtworkRetryPolicy {
inline constexpr int presentationDelaysMilliseconds[] = {100, 250, 500, 1000, 2000};
inline constexpr int trackTransitionDelaysMilliseconds[] = {200, 300, 500, 1000};
bool shouldRetryOnPresentation(const std::string& bundleIdentifier, bool hasArtwork);
}  // namespace MusicArtworkRetryPolicy

class PreviewPanelController : public platform::ObservableObject,
                               public std::enable_shared_from_this<PreviewPanelController> {
public:
    enum class ContentKind { windows, media, agenda };
    // Whether the panel samples the screen behind it for this content.
    static bool usesSampledBackground(ContentKind kind);

    enum class SurfaceStyle { standardMaterial };

    // The sizing rule's answer for an agenda.
    struct AgendaPresentation {
        platform::Size size;
        bool needsScrolling = false;
        friend bool operator==(const AgendaPresentation&, const AgendaPresentation&) = default;
    };

    // Panel sizes that do not come from the grid.
    static constexpr platform::Size errorPanelSize{430, 125};
    static constexpr platform::Size defaultAgendaPanelSize{400, 360};

    // ---- Fields, in declaration order. The published ones are what the views draw.
    platform::Published<std::string> title{this, ""};
    platform::Published<ContentKind> contentKind{this, ContentKind::windows};
    // After privacy-mode removal and type-search filtering.
    platform::Published<WindowRecords> windows{this, {}};
    platform::Published<std::optional<MediaPreviewState>> mediaState{this, std::nullopt};
    std::shared_ptr<CalendarAgendaProvider> agendaProvider;
    AppSettings* agendaSettings = nullptr;
    AgendaApplication agendaApplication = AgendaApplication::calendar;
    platform::Published<platform::Size> agendaPanelSize{this, defaultAgendaPanelSize};
    bool agendaNeedsScrolling = false;
    platform::Task<void> agendaResizeTask;
    platform::Published<std::optional<std::string>> errorMessage{this, std::nullopt};
    platform::Published<bool> showsApplicationName{this, true};
    platform::Published<bool> typeSearchEnabled{this, true};
    platform::Published<std::string> typeSearchQuery{this, ""};
    // The windows before type-search filtering.
    platform::Published<WindowRecords> typeSearchSource{this, {}};
    platform::EventMonitorToken typeSearchKeyMonitor;
    platform::NotificationToken typeSearchActivationObserver;
    platform::Published<bool> showsCloseButton{this, true};
    platform::Published<bool> showsDisplayIndicator{this, true};
    platform::Published<std::map<std::uint32_t, WindowDisplayInfo>> windowDisplays{this, {}};
    platform::Published<int> previewsPerRow{this, 4};
    platform::Published<double> windowThumbnailHeight{this, 192};
    platform::Published<double> thumbnailWidth{this, 320};
    platform::Published<double> windowGridHeight{this, 218};
    platform::Published<std::vector<double>> windowRowHeights{this, {}};
    platform::Published<platform::Size> windowTraySize{this, {340, 268}};
    platform::Published<int> layoutColumns{this, 1};
    SurfaceStyle surfaceStyle = SurfaceStyle::standardMaterial;
    // Made at the first presentation, then kept.
    std::shared_ptr<PreviewPanelWindow> panel;
    std::shared_ptr<PreviewContentHosting> contentHostingView;
    std::shared_ptr<PreviewTransitionSurface> contentTransitionView;
    std::shared_ptr<PreviewBackdropSurface> backdrop;
    std::shared_ptr<PreviewPanelSubview> decorationView;
    std::shared_ptr<PreviewGlassSurface> glassView;
    platform::Published<bool> usesLiquidGlass{this, false};
    bool liquidGlassClear = false;
    platform::Task<void> backdropTask;
    platform::Task<void> backdropWarmupTask;
    // The stream frame the backdrop was just given: the refresh loop that follows a presentation
    // does not blur it again.
    struct BackdropFrame {
        std::weak_ptr<platform::PixelBuffer> buffer;
        std::uint64_t revision = 0;
    };
    struct PreparedBackdrop {
        platform::Image image;
        platform::Rect screenFrame;  // screen coordinates the image covers
        std::uint64_t revision = 0;
        std::string targetIdentity;
        double preparedAt = 0;  // system uptime
        std::weak_ptr<platform::PixelBuffer> source;  // the frame it was made from
    };
    std::optional<PreparedBackdrop> preparedBackdrop;
    // A raw sample of the warm-up and the target it was made for; defined with the backdrop code.
    struct PreparedCapture;
    std::shared_ptr<PreparedCapture> preparedCapture;
    std::uint64_t backdropRevision = 0;
    std::shared_ptr<PreviewBackgroundCapture> backdropCapture;
    std::shared_ptr<PreviewBackgroundRenderer> backdropRenderer;
    platform::Published<std::optional<bool>> usesLightWindowText{this, std::nullopt};
    platform::Published<std::map<std::string, bool>> titleUsesLightText{this, {}};
    std::optional<platform::Image> titleContrastImage;
    platform::Rect titleContrastScreenFrame;
    double lastTitleContrastUpdate = -std::numeric_limits<double>::infinity();
    platform::Published<double> panelTransparency{this, 0.7};
    platform::Task<void> hideTask;
    platform::Task<void> windowPeekActivationTask;
    platform::Task<void> windowPeekRestoreTask;
    platform::Task<void> mediaRefreshTask;
    platform::Task<void> mediaTransitionRefreshTask;
    platform::Task<void> mediaActionTask;
    std::weak_ptr<MediaPreviewProvider> mediaProvider;
    std::function<void()> mediaIntegrationFailure;
    bool bringsWindowForwardOnHover = true;
    // Focus of the foreground application before the presentation.
    std::optional<WindowActions::FocusSnapshot> windowPeekSnapshot;
    bool sessionDidPeek = false;
    // Focus of the previewed application when its grid was shown.
    std::optional<WindowActions::FocusSnapshot> peekedApplicationSnapshot;
    std::shared_ptr<WindowRecord> peekedWindow;
    bool peekedWindowWasMinimized = false;
    platform::Published<std::optional<std::uint32_t>> hoveredWindowID{this, std::nullopt};
    platform::Published<std::optional<std::uint32_t>> peekedWindowID{this, std::nullopt};
    // Gap between the Dock icon and the panel.
    double dockDistance = 0;
    double requestedThumbnailWidth = 320;
    // The Dock icon in screen (bottom-left origin) and accessibility (top-left origin) coordinates.
    platform::Rect activeAnchorFrame;
    platform::Rect activeAnchorAXFrame;
    std::optional<platform::Timer> slideTimer;
    std::optional<platform::Rect> slideDestination;
    // The Dock item the visible content belongs to.
    std::optional<DockTarget> presentedDockTarget;
    // True from the start of a hide until the next presentation.
    bool isDismissing = false;
    // Runs once per dismissal.
    std::function<void()> onDismiss;
    WindowPeekActions peekActions;
    // Set by the runtime after construction.
    std::shared_ptr<PanelArtworkStore> panelArtwork;

    // How the views move the cards when `windows` changes next (a closed window's card leaving);
    // set only around that change.
    struct CardAnimation {
        PanelAnimationTiming timing = PanelAnimationTiming::easeInEaseOut;
        double duration = 0;
    };
    std::optional<CardAnimation> windowsAnimation;

    // ---- Life cycle and presentation.
    // With the live window operations.
    PreviewPanelController();
    explicit PreviewPanelController(WindowPeekActions peekActions);
    ~PreviewPanelController();
    PreviewPanelController(const PreviewPanelController&) = delete;
    PreviewPanelController& operator=(const PreviewPanelController&) = delete;

    // Copies the panel settings; at start and on every Dock hover.
    void configure(const AppSettings& settings);
    // The window grid; the settings argument is not read (configure's copies apply).
    void show(const DockTarget& target, const WindowRecords& windows, const AppSettings& settings);
    // True when the visible grid already belongs to that Dock item; it then only follows the icon.
    bool reuseWindowPreview(const DockTarget& target);
    // A 430 × 125 panel with the message.
    void showError(const std::string& message, const DockTarget& target);
    void hide(bool immediately);
    // The deferred hide: after 0.14 s, then polling the pointer every 0.05 s.
    void scheduleHide();
    void cancelHide();

    bool isPresenting() const;
    bool showsTypeSearchInTray() const;
    bool showsTrayHeader() const;

    // ---- Placement and grid metrics.
    WindowPreviewLayout::Metrics windowLayout(int itemCount, const platform::Rect& anchorAXFrame) const;
    platform::Rect presentationFrame(platform::Size size, const DockTarget& target) const;
    platform::Point origin(platform::Size size, const platform::Rect& anchorAXFrame) const;

    // ---- Pointer hover and window peek.
    void syncWindowHoverWithPointer();
    void syncWindowHoverWithPointer(platform::Point point);
    std::shared_ptr<WindowRecord> windowCard(platform::Point point) const;
    void beginWindowPeek(const std::shared_ptr<WindowRecord>& window);
    void endWindowPeek(const std::shared_ptr<WindowRecord>& window);
    // The click on a card.
    void activate(const std::shared_ptr<WindowRecord>& window);

    // ---- Type search.
    // One key-down; whether it was consumed.
    bool handleTypeSearchKey(const platform::Event& event);
    void updateTypeSearch(const std::string& query);

    // ---- Closing windows.
    void close(const std::shared_ptr<WindowRecord>& window);

    // ---- Backdrop.
    void prewarmBackground(const DockTarget& target);
    // Exactly one of itemCount (a grid) and requestedSize (media, agenda) is given.
    platform::Task<void> waitForInitialBackground(const DockTarget& target, std::optional<int> itemCount,
                                                  std::optional<platform::Size> requestedSize);
    void setPanelTransparency(double value);
    void setLiquidGlass(bool value);
    void setLiquidGlassClear(bool value);

    // ---- Text contrast. Measures the heading and card titles again, at most every 0.1 s unless
    // forced (a new image, a presentation, the end of a slide). None: the view framework's
    // primary foreground colour.
    void refreshTitleContrast(bool force);
    std::optional<platform::Color> windowTextColor() const;
    std::optional<platform::Color> titleColor(const WindowRecord& window) const;

    // ---- Media.
    void showMedia(const DockTarget& target, const MediaPreviewState& state,
                   const std::shared_ptr<MediaPreviewProvider>& provider, std::function<void()> onIntegrationFailure);
    bool isPresentingMedia(const MediaPreviewProvider& provider) const;
    void mediaPlayPause();
    void mediaNext();
    void mediaPrevious();
    void mediaSeek(double position);

    // ---- Agenda.
    void showAgenda(const DockTarget& target, std::shared_ptr<CalendarAgendaProvider> provider, AppSettings& settings,
                    AgendaApplication application);
    platform::Size agendaPresentationSize(const DockTarget& target, const CalendarAgendaProvider& provider,
                                          const AppSettings& settings, AgendaApplication application) const;
    AgendaPresentation agendaPresentation(const DockTarget& target, const CalendarAgendaProvider& provider,
                                          const AppSettings& settings, AgendaApplication application) const;
    void updateAgendaSize();
    void setAgendaScrollAvailability(bool available);
    bool agendaAllowsPointerEntry() const;
    void dismissAgendaIfDockTargetChanged(const std::optional<DockTarget>& target);

private:
    // Presentation steps.
    void prepare(const std::string& title, ContentKind kind, const MediaPreviewProvider* preservingMediaProvider,
                 std::optional<MediaPreviewState> initialMediaState);
    void present(platform::Size size, const DockTarget& target);
    void apply(const WindowPreviewLayout::Metrics& metrics);
    void makePanel();
    std::shared_ptr<PreviewContentHosting> makeContentHostingView();
    void installContentHostingView(const std::shared_ptr<PreviewContentHosting>& hosting);
    void flushContentDisplay();
    void clearPresentationContent();

    // Animations and hiding.
    void introduce(const platform::Rect& frame);
    void startSlide(const platform::Rect& destination);
    void cancelSlide();
    void fadeOut();
    static platform::Task<void> runDeferredHide(std::weak_ptr<PreviewPanelController> self);
    // Counts fade-outs and presentations: a fade-out's completion acts only while it is the last.
    std::uint64_t dismissalGeneration_ = 0;
    platform::Subscription panelTitle_;

    // Counts presentations (every prepare): work started in one acts only while it is up.
    std::uint64_t presentationGeneration_ = 0;

    // Peek.
    static platform::Task<void> runPeekActivation(std::weak_ptr<PreviewPanelController> self,
                                                  std::shared_ptr<WindowRecord> window);
    static platform::Task<void> runPeekRestore(std::weak_ptr<PreviewPanelController> self, std::uint32_t windowID);
    void beginPeekNow(const std::shared_ptr<WindowRecord>& window);
    void commitWindowPeek();
    void restoreWindowPeek(bool endingSession);
    void restorePeekedWindowMinimizedState();

    // Type search.
    bool typeSearchApplies() const;
    void beginTypeSearchCaptureIfNeeded();
    void endTypeSearchCapture();
    void restoreKeyboardFocus(const WindowActions::FocusSnapshot& snapshot);
    // syncWindowHoverWithPointer after `delay` seconds.
    void resyncHoverLater(double delay);

    // Closing and display badges.
    void removeClosedWindow(const std::shared_ptr<WindowRecord>& window);
    static platform::Task<void> pollClosedWindow(std::shared_ptr<PreviewPanelController> self,
                                                 std::shared_ptr<WindowRecord> window, std::uint64_t generation);
    void refreshWindowDisplays();

    // Backdrop and contrast.
    bool usesSampledBackdrop() const;
    // Sampled, with Screen Recording access and Reduce Transparency off.
    bool samplesScreen() const;
    void makeBackdropServices();
    // Cancels the warm-up, drops both prepared records and stops the stream.
    void dropBackdropWork();
    void applySurfaceMaterial();
    // `shown`: the frame the backdrop was just given, if any.
    void startBackdropUpdates(std::optional<BackdropFrame> shown = std::nullopt);
    static platform::Task<void> runWarmup(std::weak_ptr<PreviewPanelController> self, platform::Rect icon,
                                          std::string identity);
    static platform::Task<void> runInitialBackground(std::weak_ptr<PreviewPanelController> self, DockTarget target,
                                                     std::optional<int> itemCount,
                                                     std::optional<platform::Size> requestedSize);
    static platform::Task<void> runBackdropLoop(std::weak_ptr<PreviewPanelController> self,
                                                std::weak_ptr<PreviewPanelWindow> panel, std::optional<BackdropFrame> shown);
    // The panel the capture keeps out of its picture; set when the panel is made.
    std::shared_ptr<std::weak_ptr<PreviewPanelWindow>> panelForCapture_ = std::make_shared<std::weak_ptr<PreviewPanelWindow>>();

    // Media.
    platform::Task<void> refreshMedia();
    void startMediaRefresh();
    void startMusicArtworkRefresh(std::vector<int> delaysMilliseconds);
    void performMediaAction(bool isTrackTransition,
                            std::function<platform::Task<void>(MediaPreviewProvider&)> operation);
    void handleMediaFailure(std::exception_ptr error, bool reportsError);
    static platform::Task<void> refreshMediaOf(std::weak_ptr<PreviewPanelController> self);
    static platform::Task<void> runMediaRefresh(std::weak_ptr<PreviewPanelController> self);
    static platform::Task<void> runMediaRefreshLoop(std::weak_ptr<PreviewPanelController> self);
    static platform::Task<void> runMusicArtworkRefresh(std::weak_ptr<PreviewPanelController> self, std::vector<int> delays);
    static platform::Task<void> runMediaAction(std::weak_ptr<PreviewPanelController> self,
                                               std::shared_ptr<MediaPreviewProvider> provider, bool isTrackTransition,
                                               std::function<platform::Task<void>(MediaPreviewProvider&)> operation,
                                               std::uint64_t generation);

    // Screens and the pointer.
    static std::vector<platform::Screen> screens();
    static std::optional<platform::Screen> screen(const platform::Rect& appKitAnchor);
    static bool reduceMotion();
};

}  // namespace vantelle

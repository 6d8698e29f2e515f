#pragma once
// The one settings object: every persisted setting as a published property that validates and
// stores itself on each assignment.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vantelle/calendar/AgendaApplication.h"
#include "Vantelle/core/SettingEnumerations.h"
#include "Vantelle/surface/PanelArtworkEnumerations.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/observe/Published.h"
#include "platform/system/LoginItemService.h"

namespace vantelle {

// A published setting with a write-through hook that runs after every assignment.
template <class T>
class SettingProperty {
public:
    SettingProperty(platform::ObservableObject* owner, T initial) : published_(owner, std::move(initial)) {}
    SettingProperty(const SettingProperty&) = delete;
    SettingProperty& operator=(const SettingProperty&) = delete;

    const T& get() const { return published_.get(); }
    operator const T&() const { return published_.get(); }
    SettingProperty& operator=(T value) {
        published_.set(std::move(value));
        if (didSet_) didSet_();
        return *this;
    }
    platform::Publisher<T> publisher() const { return published_.publisher(); }

private:
    friend class AppSettings;
    void setWithoutWriteThrough(T value) { published_.set(std::move(value)); }
    platform::Published<T> published_;
    std::function<void()> didSet_;
};

class AppSettings : public platform::ObservableObject {
public:
    struct Default {
        static constexpr double hoverDelay = 0.0;
        static constexpr double dockDistance = 0.0;
        static constexpr double thumbnailWidth = 240.0;
        static constexpr double panelTransparency = 0.7;
        static constexpr int previewsPerRow = 3;
    };

    explicit AppSettings(std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::standard());
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;
    ~AppSettings();

    SettingProperty<bool> backgroundImageEnabled{this, false};
    SettingProperty<PanelImageAlignment> backgroundImageAlignment{this, PanelImageAlignment::center};
    SettingProperty<double> backgroundImageOpacity{this, 0.35};
    SettingProperty<PanelImageSizingMode> backgroundImageSizingMode{this, PanelImageSizingMode::shrinkOnly};
    SettingProperty<PanelImageBlendMode> backgroundImageBlendMode{this, PanelImageBlendMode::normal};
    SettingProperty<double> backgroundImageEdgeSoftening{this, 0.2};
    const std::shared_ptr<platform::UserDefaults> defaults;
    SettingProperty<WindowPrivacyMode> minimizedWindowMode{this, WindowPrivacyMode::preview};
    SettingProperty<WindowPrivacyMode> privateBrowserWindowMode{this, WindowPrivacyMode::preview};
    SettingProperty<bool> showSingleWindow{this, true};
    SettingProperty<double> hoverDelay{this, Default::hoverDelay};
    SettingProperty<double> thumbnailWidth{this, Default::thumbnailWidth};
    SettingProperty<double> panelTransparency{this, Default::panelTransparency};
    SettingProperty<WindowSortOrder> windowSortOrder{this, WindowSortOrder::creationAscending};
    SettingProperty<double> dockDistance{this, Default::dockDistance};
    SettingProperty<int> previewsPerRow{this, Default::previewsPerRow};
    SettingProperty<bool> bringWindowForwardOnHover{this, false};
    SettingProperty<bool> showApplicationName{this, true};
    SettingProperty<bool> typeSearchEnabled{this, true};
    SettingProperty<bool> liquidGlassEnabled{this, true};
    SettingProperty<bool> liquidGlassClear{this, false};
    SettingProperty<bool> showOtherDisplayWindows{this, true};
    SettingProperty<bool> showOtherSpaceWindows{this, false};
    SettingProperty<bool> showCloseButton{this, true};
    SettingProperty<bool> showDisplayIndicator{this, true};
    SettingProperty<bool> dockScrollVolumeEnabled{this, true};
    SettingProperty<bool> musicPreviewsEnabled{this, true};
    SettingProperty<bool> spotifyPreviewsEnabled{this, true};
    SettingProperty<bool> voxPreviewsEnabled{this, true};
    SettingProperty<bool> calendarAgendaEnabled{this, true};
    SettingProperty<bool> outlookAgendaEnabled{this, true};
    SettingProperty<bool> skipNonWorkingHours{this, true};
    SettingProperty<AgendaDisplayMode> agendaDisplayMode{this, AgendaDisplayMode::list};
    SettingProperty<int> agendaHours{this, 24};
    SettingProperty<OutlookAgendaSource> outlookAgendaSource{this, OutlookAgendaSource::system};
    SettingProperty<std::vector<std::string>> microsoftAgendaCalendarIDs{this, {"*"}};
    SettingProperty<std::vector<std::string>> calendarAgendaCalendarIDs{this, {"@nonMicrosoft"}};
    SettingProperty<std::vector<std::string>> outlookAgendaCalendarIDs{this, {"@microsoft"}};
    SettingProperty<bool> onlineArtworkLookupEnabled{this, true};
    SettingProperty<bool> showMenuBarIcon{this, true};
    // Never stored; only refreshLoginItemState() changes it after loading.
    platform::Published<LoginItemState> loginItemState{this, LoginItemState::off};

    // Per-application queries.
    bool agendaEnabled(AgendaApplication app) const;
    bool mediaPreviewEnabled(const std::optional<std::string>& bundleIdentifier) const;
    std::vector<std::string> agendaCalendarIDs(AgendaApplication app) const;
    void setAgendaCalendarIDs(std::vector<std::string> ids, AgendaApplication app);

    bool usesLiquidGlass() const;

    static const std::vector<int>& agendaHourOptions();
    static int validAgendaHours(int hours);
    static std::string agendaRangeLabel(int hours);
    static double validPanelTransparency(double value);

    // Launch at login.
    static std::string loginItemIdentifier();
    static LoginItemState resolveLoginItemState(bool desired, platform::LoginItemStatus status);
    bool launchAtLogin() const { return loginItemState.get() != LoginItemState::off; }
    void refreshLoginItemState();
    void setLaunchAtLogin(bool enabled);  // throws the service's error
    void migrateLegacyLoginItemIfNeeded();
    void reconcileLoginItemIfNeeded();

private:
    void load();
    void installWriteThrough();
    void notifySettingsChanged();

    // Lets deferred main-queue work find out whether the object is still alive.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantelle

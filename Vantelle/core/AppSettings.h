/*
 * Couples each setting's in-memory value, its change notifications and its stored form, so that
 * callers can read and assign settings like plain variables. SettingProperty publishes an assigned
 * value and then runs a hook; AppSettings installs those hooks once its constructor has loaded the
 * stored values. The hook corrects the value where a rule asks for it and writes the result to the
 * shared defaults. Some hooks also change another setting, so one assignment can alter more than
 * one property.
 */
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

// A forward declaration is enough for the unique_ptr member as long as the destructor is defined
// where the type is complete.
class LaunchAtLogin;

// A published setting with a write-through hook that runs after every assignment.
template <class T>
class SettingProperty {
public:
    // The value before loading; the settings table holds the defaults.
    explicit SettingProperty(platform::ObservableObject* owner) : published_(owner, T{}) {}
    // The installed hook refers to this very object, so a copy would carry a hook that acts on the
    // original.
    SettingProperty(const SettingProperty&) = delete;
    SettingProperty& operator=(const SettingProperty&) = delete;

    const T& get() const { return published_.get(); }
    // Returns a reference into the property, so the referenced value changes with later
    // assignments; copy it if the old value is needed.
    operator const T&() const { return published_.get(); }
    // The value is set before the hook runs because the hook reads it back through get(). A rule
    // may replace it there, so get() can differ from what was assigned. There is no test for
    // equality: assigning the same value runs the hook again.
    SettingProperty& operator=(T value) {
        published_.set(std::move(value));
        if (didSet_) didSet_();
        return *this;
    }
    platform::Publisher<T> publisher() const { return published_.publisher(); }

private:
    friend class AppSettings;
    // For loading and for corrections made inside a hook. It neither validates nor stores, so the
    // caller must pass a value that is already valid.
    void setWithoutWriteThrough(T value) { published_.set(std::move(value)); }
    platform::Published<T> published_;
    // Empty until AppSettings installs it, which is why the assignment tests it first.
    std::function<void()> didSet_;
};

class AppSettings : public platform::ObservableObject {
public:
    explicit AppSettings(std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::standard());
    // The hooks and the login callbacks capture the address of this object, so it must stay where
    // it was built.
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;
    ~AppSettings();

    SettingProperty<bool> backgroundImageEnabled{this};
    SettingProperty<PanelImageAlignment> backgroundImageAlignment{this};
    SettingProperty<double> backgroundImageOpacity{this};
    SettingProperty<PanelImageSizingMode> backgroundImageSizingMode{this};
    SettingProperty<PanelImageBlendMode> backgroundImageBlendMode{this};
    SettingProperty<double> backgroundImageEdgeSoftening{this};
    // Must stay declared before launchAtLogin_, whose construction already uses it.
    const std::shared_ptr<platform::UserDefaults> defaults;
    SettingProperty<WindowPrivacyMode> minimizedWindowMode{this};
    SettingProperty<WindowPrivacyMode> privateBrowserWindowMode{this};
    SettingProperty<bool> showSingleWindow{this};
    SettingProperty<double> hoverDelay{this};
    SettingProperty<double> thumbnailWidth{this};
    SettingProperty<double> panelTransparency{this};
    SettingProperty<WindowSortOrder> windowSortOrder{this};
    SettingProperty<double> dockDistance{this};
    SettingProperty<int> previewsPerRow{this};
    SettingProperty<bool> bringWindowForwardOnHover{this};
    SettingProperty<bool> showApplicationName{this};
    SettingProperty<bool> typeSearchEnabled{this};
    // Excludes backgroundImageEnabled: turning either one on turns the other off. Both may be off.
    SettingProperty<bool> liquidGlassEnabled{this};
    SettingProperty<bool> liquidGlassClear{this};
    SettingProperty<bool> showOtherDisplayWindows{this};
    SettingProperty<bool> showOtherSpaceWindows{this};
    SettingProperty<bool> showCloseButton{this};
    SettingProperty<bool> showDisplayIndicator{this};
    SettingProperty<bool> dockScrollVolumeEnabled{this};
    SettingProperty<bool> musicPreviewsEnabled{this};
    SettingProperty<bool> spotifyPreviewsEnabled{this};
    SettingProperty<bool> voxPreviewsEnabled{this};
    SettingProperty<bool> calendarAgendaEnabled{this};
    SettingProperty<bool> outlookAgendaEnabled{this};
    SettingProperty<bool> skipNonWorkingHours{this};
    SettingProperty<AgendaDisplayMode> agendaDisplayMode{this};
    SettingProperty<int> agendaHours{this};
    SettingProperty<OutlookAgendaSource> outlookAgendaSource{this};
    // The three calendar lists are independent; use agendaCalendarIDs() and setAgendaCalendarIDs()
    // to reach the one that applies to an application and the current Outlook source.
    SettingProperty<std::vector<std::string>> microsoftAgendaCalendarIDs{this};
    SettingProperty<std::vector<std::string>> calendarAgendaCalendarIDs{this};
    SettingProperty<std::vector<std::string>> outlookAgendaCalendarIDs{this};
    SettingProperty<bool> onlineArtworkLookupEnabled{this};
    SettingProperty<bool> showMenuBarIcon{this};
    // Never stored; only refreshLoginItemState() changes it after loading.
    platform::Published<LoginItemState> loginItemState{this, LoginItemState::off};

    // Per-application queries.
    bool agendaEnabled(AgendaApplication app) const;
    // Matches exact bundle identifiers; a missing or unknown one gives false.
    bool mediaPreviewEnabled(const std::optional<std::string>& bundleIdentifier) const;
    std::vector<std::string> agendaCalendarIDs(AgendaApplication app) const;
    void setAgendaCalendarIDs(std::vector<std::string> ids, AgendaApplication app);

    // Use this rather than liquidGlassEnabled when drawing: the setting can be on where the system
    // does not offer the effect.
    bool usesLiquidGlass() const;

    static const std::vector<int>& agendaHourOptions();
    static int validAgendaHours(int hours);
    static std::string agendaRangeLabel(int hours);
    static double validPanelTransparency(double value);

    // Launch at login (the workflow is LaunchAtLogin's; these forward to it).
    static std::string loginItemIdentifier();
    static LoginItemState resolveLoginItemState(bool desired, platform::LoginItemStatus status);
    // Each state other than off counts as on, so true does not by itself tell which of them
    // applies.
    bool launchAtLogin() const { return loginItemState.get() != LoginItemState::off; }
    void refreshLoginItemState();
    void setLaunchAtLogin(bool enabled);  // throws the service's error
    void migrateLegacyLoginItemIfNeeded();
    void reconcileLoginItemIfNeeded();

private:
    void load();
    void installWriteThrough();

    // Declared last and therefore destroyed first, while the properties its callbacks change still
    // exist.
    std::unique_ptr<LaunchAtLogin> launchAtLogin_;
};

}  // namespace vantelle

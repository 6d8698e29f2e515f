/*
 * Decides which appearance settings are in force and tells observers when they change. An override
 * wins over the installed machine, and plain defaults apply when there is neither. Setting an
 * override and the machine's notifications both end in refresh(), which compares the current
 * settings with the last announced ones. Colours take the appearance of the innermost drawing
 * scope, else that of the current settings. All of this shares one unlocked static state.
 */
#include "platform/ui/Appearance.h"

#include <memory>
#include <vector>

#include "platform/system/Notifications.h"
#include "platform/system/System.h"
#include "platform/ui/QtSupport.h"

namespace platform {

namespace {

struct AppearanceState {
    std::optional<AppearanceSettings> override;
    std::optional<Appearance> drawing;
    // Has meaning only once announcedOnce is true.
    AppearanceSettings lastAnnounced;
    bool announcedOnce = false;
    detail::Slots<AppearanceSettings> observers;
    // Observation of the installed machine's notifications; redone when another one is installed.
    System* observedSystem = nullptr;
    NotificationToken themeToken;
    NotificationToken optionsToken;
};

AppearanceState& state() {
    static AppearanceState s;
    return s;
}

AppearanceSettings machineSettings() {
    if (!hasSystem()) return {};
    DisplayOptions& options = system().displayOptions();
    AppearanceSettings s;
    s.dark = options.appearance() == AppearanceName::darkAqua;
    s.increasedContrast = options.shouldIncreaseContrast();
    s.reduceMotion = options.shouldReduceMotion();
    s.reduceTransparency = options.shouldReduceTransparency();
    return s;
}

// Subscribes again only when the installed machine differs from the observed one. Nothing reports
// a swap by itself: it is noticed at the next observe() or refresh().
void observeMachine() {
    AppearanceState& st = state();
    System* machine = hasSystem() ? &system() : nullptr;
    if (machine == st.observedSystem) return;
    // The previous machine is no longer installed and may be gone: its tokens are dropped.
    st.themeToken = {};
    st.optionsToken = {};
    st.observedSystem = machine;
    if (!machine) return;
    st.themeToken = machine->distributedCenter().addObserver(notification::interfaceThemeChanged, nullptr,
                                                             [](const Notification&) { SystemAppearance::refresh(); });
    st.optionsToken = machine->workspaceCenter().addObserver(notification::workspaceAccessibilityDisplayOptionsDidChange,
                                                             nullptr, [](const Notification&) { SystemAppearance::refresh(); });
}

}  // namespace

AppearanceSettings SystemAppearance::current() {
    const AppearanceState& st = state();
    if (st.override) return *st.override;
    return machineSettings();
}

void SystemAppearance::setOverride(std::optional<AppearanceSettings> settings) {
    state().override = settings;
    refresh();
}

std::optional<AppearanceSettings> SystemAppearance::override() { return state().override; }

Subscription SystemAppearance::observe(std::function<void(const AppearanceSettings&)> onChange) {
    observeMachine();
    AppearanceState& st = state();
    // The first observer fixes the baseline without being called. If it subscribes while dark is
    // on, a refresh that still finds dark stays silent.
    if (!st.announcedOnce) {
        st.lastAnnounced = current();
        st.announcedOnce = true;
    }
    const auto id = st.observers.add(std::move(onChange));
    return Subscription([id] { state().observers.remove(id); });
}

void SystemAppearance::refresh() {
    observeMachine();
    AppearanceState& st = state();
    const AppearanceSettings now = current();
    // With no baseline yet, the first refresh announces whatever it finds.
    if (st.announcedOnce && now == st.lastAnnounced) return;
    // Stored before sending, so an observer that calls refresh() itself finds no difference and
    // doesn't start a loop.
    st.lastAnnounced = now;
    st.announcedOnce = true;
    st.observers.send(now);
}

// Scopes nest by each keeping the value it replaced, so they must end in reverse order of their
// creation.
DrawingAppearanceScope::DrawingAppearanceScope(Appearance appearance) : previous_(state().drawing) {
    state().drawing = appearance;
}

DrawingAppearanceScope::~DrawingAppearanceScope() { state().drawing = previous_; }

Appearance currentDrawingAppearance() {
    // A scope also outranks an override, which only changes the settings used below.
    if (state().drawing) return *state().drawing;
    return SystemAppearance::current().appearance();
}

Color systemColor(SystemColor color) { return resolve(color, currentDrawingAppearance()); }
Color systemColor(SystemColor color, Appearance appearance) { return resolve(color, appearance); }
QColor systemQColor(SystemColor color) { return toQColor(systemColor(color)); }

Color windowBackgroundDeviceRGB(Appearance appearance) {
    return resolve(SystemColor::windowBackground, appearance).usingDeviceRGB().value_or(Color::whiteColor());
}

}  // namespace platform

/*
 * Runs the application from launch to quit: the first window, the status item, the settings and
 * welcome windows and the settings toolbar. Launching creates the runtime, watches the icon
 * setting and queues the runtime's start and the first window. Windows are made on first use and
 * kept for reopening; showing one makes the application a regular one, and closing the last
 * visible one makes it an accessory again. Callbacks hold the delegate weakly through lifetime_,
 * so they do nothing once it is gone.
 */
#include "Vantelle/core/AppDelegate.h"

#include <algorithm>

#include "platform/async/MainQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/system/System.h"

namespace vantelle {

// The login item argument may stand anywhere in the list. A launch that carries it opens no
// window.
bool AppLaunchPolicy::shouldOpenSettings(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), loginItemArgument) == arguments.end();
}

// With "41" stored, build "42" answers yes and "41" no. Only inequality counts, so going back to
// an older build answers yes too. An unknown build answers no, even when nothing is stored.
bool FirstSettingsPresentationPolicy::shouldShowGeneral(std::string_view currentBuild,
                                                        const std::optional<std::string>& lastPresentedBuild) {
    if (currentBuild.empty()) return false;
    if (!lastPresentedBuild) return true;
    return *lastPresentedBuild != currentBuild;
}

// The mask drops device-dependent bits before the comparison. What remains must be Command alone,
// so Command-Shift-comma does not match.
bool SettingsShortcut::matches(const platform::Event& event) {
    return event.type == platform::EventType::keyDown &&
           (event.modifierFlags & platform::deviceIndependentFlagsMask) == platform::ModifierFlag::command &&
           event.charactersIgnoringModifiers == ",";
}

std::string AppDelegate::toolbarIdentifier(SettingsPane pane) {
    return toolbarIdentifierPrefix + std::string(rawValue(pane));
}

// The inverse of toolbarIdentifier, found by building each pane's identifier and comparing. A new
// pane therefore needs no second table, and a foreign identifier gives no pane.
std::optional<SettingsPane> AppDelegate::pane(const std::string& identifier) {
    for (auto p : allCases<SettingsPane>())
        if (toolbarIdentifier(p) == identifier) return p;
    return std::nullopt;
}

// The defaults must not be null, as they are dereferenced here. Members are initialised in the
// order of their declaration, so defaults_ has to be declared before settings_ and
// settingsNavigation_, which use it.
AppDelegate::AppDelegate(AppShell& shell, std::shared_ptr<platform::UserDefaults> defaults)
    : shell_(shell),
      defaults_(std::move(defaults)),
      settings_(std::make_unique<AppSettings>(defaults_)),
      settingsNavigation_(std::make_unique<SettingsNavigationModel>(settingsPane::restored(*defaults_), defaults_)) {}

AppDelegate::~AppDelegate() {
    // Ended first, so that a callback arriving during the teardown finds no delegate.
    lifetime_.end();
    menuBarIconObservation_.cancel();
    if (settingsShortcutMonitor_) platform::system().workspace().removeMonitor(*settingsShortcutMonitor_);
    if (statusItem_) shell_.removeStatusItem(*statusItem_);
    // The windows go before the runtime their views observe.
    settingsWindowController_.reset();
    welcomeWindowController_.reset();
    runtime_.reset();
}

AppRuntime& AppDelegate::runtime() {
    if (!runtime_) runtime_ = std::make_unique<AppRuntime>(*settings_);
    return *runtime_;
}

// Read from the defaults on each call, so the flag set by the welcome window takes effect at once.
bool AppDelegate::hasCompletedWelcome() const { return defaults_->boolForKey(WelcomePolicy::completedKey); }

// ---- Life cycle ------------------------------------------------------------------------------------

void AppDelegate::applicationDidFinishLaunching() {
    runtime();
    // Nothing has changed yet, so the empty value makes it read the stored setting.
    updateMenuBarIcon(std::nullopt);
    menuBarIconObservation_ =
        settings_->showMenuBarIcon.publisher().removeDuplicates().sink([weak = lifetime_.weak()](const bool& value) {
            if (auto* self = weak.get()) self->updateMenuBarIcon(value);
        });
    auto& queue = platform::MainQueue::shared();
    // Queued rather than called, so the runtime starts after this method has returned. It is
    // posted ahead of the first window's opening.
    queue.post([weak = lifetime_.weak()] {
        if (auto* self = weak.get()) self->runtime().start();
    });
    settingsShortcutMonitor_ = platform::system().workspace().addLocalMonitor(
        platform::eventMask(platform::EventType::keyDown),
        [weak = lifetime_.weak()](const platform::Event& event) -> std::optional<platform::Event> {
            auto* self = weak.get();
            // Returning the event lets it travel on to the focused window. The empty result
            // further down consumes the shortcut instead, so nothing else handles it.
            if (!self || !SettingsShortcut::matches(event)) return event;
            self->openSettings();
            return std::nullopt;
        });
    // Read now and carried into the queued block, so the choice of window reflects the state at
    // launch.
    const bool completed = hasCompletedWelcome();
    // This exit has to stay below the steps above: a login launch shows no window but still needs
    // the runtime, the icon and the shortcut.
    if (!AppLaunchPolicy::shouldOpenSettings(platform::system().systemInfo().arguments())) return;
    queue.post([weak = lifetime_.weak(), completed] {
        auto* self = weak.get();
        if (!self) return;
        if (completed)
            self->openSettings();
        else
            self->openWelcome();
    });
}

// The argument is ignored, so a window that is already visible is brought to the front again.
bool AppDelegate::applicationShouldHandleReopen(bool) {
    if (hasCompletedWelcome())
        openSettings();
    else
        openWelcome();
    return true;
}

void AppDelegate::applicationWillTerminate() {
    if (settingsShortcutMonitor_) {
        platform::system().workspace().removeMonitor(*settingsShortcutMonitor_);
        // Cleared after removal, so the destructor does not remove the same monitor twice.
        settingsShortcutMonitor_.reset();
    }
    runtime().stop();
}

// ---- Status item -----------------------------------------------------------------------------------

void AppDelegate::updateMenuBarIcon(std::optional<bool> value) {
    // The subscription passes the new value: the setting announces it before storing it.
    const bool wanted = hasCompletedWelcome() && value.value_or(settings_->showMenuBarIcon.get());
    // Before the welcome is completed there is no icon, whatever the setting says. Repeated calls
    // with the same result change nothing, because an item is added only when there is none and
    // removed only when there is one.
    if (wanted) {
        if (!statusItem_) statusItem_ = shell_.addStatusItem(statusItemSymbol, windowTitle, makeStatusMenu());
    } else if (statusItem_) {
        shell_.removeStatusItem(*statusItem_);
        statusItem_.reset();
    }
}

std::vector<ShellMenuItem> AppDelegate::makeStatusMenu() {
    auto weak = lifetime_.weak();
    return {
        {"Settings\u2026", "",
         [weak] {
             if (auto* self = weak.get()) self->openSettingsMenuItem();
         }},
        {"Quit Vantelle", "",
         [weak] {
             if (auto* self = weak.get()) self->quitMenuItem();
         }},
    };
}

void AppDelegate::openSettingsMenuItem() { openSettingsFromMenuBar(); }

void AppDelegate::quitMenuItem() { shell_.terminate(); }

void AppDelegate::openSettingsFromMenuBar() {
    // Opening waits for a later turn of the main queue, so the menu's action has returned by then.
    platform::MainQueue::shared().post([weak = lifetime_.weak()] {
        if (auto* self = weak.get()) self->openSettings();
    });
}

// ---- Windows ---------------------------------------------------------------------------------------

void AppDelegate::present(ShellWindow& window) {
    // The policy changes first, so that activation and the ordering of the window already apply to
    // a regular application.
    auto& workspace = platform::system().workspace();
    workspace.setActivationPolicy(platform::ActivationPolicy::regular);
    workspace.activateIgnoringOtherApps(true);
    window.makeKeyAndOrderFront();
}

void AppDelegate::openSettings() {
    // Must come before the window is made, because the new toolbar takes its selected item from
    // the navigation model.
    selectGeneralForFirstSettingsPresentationInThisBuild();
    if (!settingsWindowController_) settingsWindowController_ = makeSettingsWindowController();
    ShellWindow& window = *settingsWindowController_;
    // A window kept from earlier still shows its old toolbar selection, while the model may have
    // moved to another pane in the meantime.
    if (window.hasToolbar()) window.setToolbarSelectedItemIdentifier(toolbarIdentifier(settingsNavigation_->selection()));
    present(window);
}

void AppDelegate::openWelcome() {
    if (!welcomeWindowController_) welcomeWindowController_ = makeWelcomeWindowController();
    present(*welcomeWindowController_);
}

// Puts the first opening in each build on the General pane. The build is stored only then, so
// later openings in the same build keep the pane the user chose. A version that is missing or not
// text leaves the build empty, and nothing changes.
void AppDelegate::selectGeneralForFirstSettingsPresentationInThisBuild() {
    std::string build;
    if (auto value = platform::Bundle::main().object("CFBundleVersion"))
        if (const std::string* text = value->ifString()) build = *text;
    // A stored value that is not text counts as none, so General is shown.
    std::optional<std::string> lastText;
    if (auto stored = defaults_->objectForKey(FirstSettingsPresentationPolicy::lastPresentedBuildKey))
        if (const std::string* text = stored->ifString()) lastText = *text;
    if (!FirstSettingsPresentationPolicy::shouldShowGeneral(build, lastText)) return;
    settingsNavigation_->setSelection(SettingsPane::general);
    defaults_->set(FirstSettingsPresentationPolicy::lastPresentedBuildKey, platform::PlistValue(build));
}

std::unique_ptr<ShellWindow> AppDelegate::makeSettingsWindowController() {
    auto window = shell_.makeSettingsWindow(*settingsNavigation_, runtime(), *settings_);
    window->setTitle(windowTitle);
    ShellToolbarConfiguration toolbar;
    toolbar.identifier = settingsToolbarIdentifier;
    toolbar.delegate = this;
    toolbar.allowsUserCustomization = false;
    toolbar.autosavesConfiguration = false;
    toolbar.showsIconAndLabel = true;
    toolbar.selectedItemIdentifier = toolbarIdentifier(settingsNavigation_->selection());
    toolbar.preferenceStyle = true;
    window->setToolbar(toolbar);
    // The autosave name first: a saved frame is restored, then the size is set and the window centred.
    window->setFrameAutosaveName(settingsFrameAutosaveName);
    window->setContentSize(settingsContentSize);
    window->setMinimizeAndZoomEnabled(false);
    window->center();
    // The unique_ptr owns the window. If closing released it, the pointer kept for reopening would
    // refer to a destroyed window.
    window->setReleasedWhenClosed(false);
    // Needed for windowWillClose, which is where the return to an accessory application begins.
    window->setDelegate(this);
    return window;
}

std::unique_ptr<ShellWindow> AppDelegate::makeWelcomeWindowController() {
    auto window = shell_.makeWelcomeWindow(runtime(), [weak = lifetime_.weak()] {
        auto* self = weak.get();
        if (!self) return;
        // Stored before updateMenuBarIcon runs, as that method reads the flag and would otherwise
        // leave the icon out.
        self->defaults_->set(WelcomePolicy::completedKey, platform::PlistValue(true));
        if (self->welcomeWindowController_) self->welcomeWindowController_->close();
        self->updateMenuBarIcon(std::nullopt);
    });
    window->setTitle(windowTitle);
    window->setMinimizeAndZoomEnabled(false);
    window->center();
    window->setReleasedWhenClosed(false);
    window->setDelegate(this);
    return window;
}

void AppDelegate::windowWillClose(ShellWindow&) {
    // The closing window still counts as visible while this runs.
    platform::MainQueue::shared().post([weak = lifetime_.weak()] {
        if (auto* self = weak.get()) self->releaseActivationPolicyIfIdle();
    });
}

// Closing the settings while the welcome window is still open changes nothing. A window reopened
// before this queued call runs counts as visible too, so the application stays regular.
void AppDelegate::releaseActivationPolicyIfIdle() {
    if (settingsWindowController_ && settingsWindowController_->isVisible()) return;
    if (welcomeWindowController_ && welcomeWindowController_->isVisible()) return;
    platform::system().workspace().setActivationPolicy(platform::ActivationPolicy::accessory);
}

// ---- Toolbar ---------------------------------------------------------------------------------------

std::vector<std::string> AppDelegate::toolbarAllowedItemIdentifiers() {
    // The order of the panes in allCases is also the order of the toolbar items.
    std::vector<std::string> ids;
    for (auto p : allCases<SettingsPane>()) ids.push_back(toolbarIdentifier(p));
    return ids;
}

std::vector<std::string> AppDelegate::toolbarDefaultItemIdentifiers() { return toolbarAllowedItemIdentifiers(); }

// Each pane's item can be shown as selected, which setToolbarSelectedItemIdentifier relies on.
std::vector<std::string> AppDelegate::toolbarSelectableItemIdentifiers() { return toolbarAllowedItemIdentifiers(); }

// An identifier that belongs to no pane yields no item.
std::optional<ShellToolbarItem> AppDelegate::toolbarItem(const std::string& identifier, bool) {
    const auto p = pane(identifier);
    if (!p) return std::nullopt;
    ShellToolbarItem item;
    item.identifier = identifier;
    item.label = std::string(settingsPane::label(*p));
    item.paletteLabel = item.label;
    item.symbolName = std::string(settingsPane::icon(*p));
    item.accessibilityDescription = item.label;
    // The item passes its identifier back, and selectSettingsPane turns it into a pane again.
    item.action = [weak = lifetime_.weak()](const std::string& id) {
        if (auto* self = weak.get()) self->selectSettingsPane(id);
    };
    return item;
}

// The model changes first and the toolbar highlight follows it. An unknown identifier leaves both
// as they were.
void AppDelegate::selectSettingsPane(const std::string& identifier) {
    const auto p = pane(identifier);
    if (!p) return;
    settingsNavigation_->setSelection(*p);
    if (settingsWindowController_ && settingsWindowController_->hasToolbar())
        settingsWindowController_->setToolbarSelectedItemIdentifier(identifier);
}

}  // namespace vantelle

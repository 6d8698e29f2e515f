#pragma once
// The application delegate: owns the settings, the runtime, the settings and welcome windows and
// the menu-bar status item. It starts the runtime once launching has finished, opens the welcome
// window until the user has completed it and the settings window afterwards (never at a login
// launch), keeps a Dock icon while one of its windows is visible, opens the settings on
// Command-comma, and stops the runtime when the program terminates. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Vantelle/core/AppRuntime.h"
#include "Vantelle/core/AppSettings.h"
#include "Vantelle/core/AppShell.h"
#include "Vantelle/settings/SettingsNavigationModel.h"
#include "platform/async/Lifetime.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/observe/Published.h"
#include "platform/system/Events.h"
#include "platform/system/Workspace.h"

namespace vantelle {

namespace AppLaunchPolicy {
inline constexpr const char* loginItemArgument = "--login-item";
// False when an argument is exactly "--login-item".
bool shouldOpenSettings(const std::vector<std::string>& arguments);
}  // namespace AppLaunchPolicy

namespace FirstSettingsPresentationPolicy {
inline constexpr const char* lastPresentedBuildKey = "lastGeneralGuidanceBuild";
bool shouldShowGeneral(std::string_view currentBuild, const std::optional<std::string>& lastPresentedBuild);
}  // namespace FirstSettingsPresentationPolicy

namespace WelcomePolicy {
inline constexpr const char* completedKey = "hasCompletedWelcome";
}

namespace SettingsShortcut {
// Exactly Command (no other device-independent flag) and "," ignoring modifiers.
bool matches(const platform::Event& event);
}  // namespace SettingsShortcut

class AppDelegate final : public ShellWindowDelegate, public ShellToolbarDelegate {
public:
    inline static const std::string toolbarIdentifierPrefix = "Vantelle.Settings.";
    inline static const std::string settingsToolbarIdentifier = "VantelleSettingsToolbar";
    inline static const std::string settingsFrameAutosaveName = "VantelleSettingsWindow";
    inline static const std::string windowTitle = "Vantelle";
    inline static const std::string statusItemSymbol = "rectangle.on.rectangle.angled";
    static constexpr platform::Size settingsContentSize{760, 650};

    static std::string toolbarIdentifier(SettingsPane pane);
    static std::optional<SettingsPane> pane(const std::string& toolbarIdentifier);

    // `defaults`: where the settings and the delegate's own keys live.
    explicit AppDelegate(AppShell& shell,
                         std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::standard());
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // ---- The application's life cycle.
    void applicationDidFinishLaunching();
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    void applicationWillTerminate();

    // ---- Window delegate.
    void windowWillClose(ShellWindow& window) override;

    // ---- Toolbar delegate.
    std::vector<std::string> toolbarAllowedItemIdentifiers() override;
    std::vector<std::string> toolbarDefaultItemIdentifiers() override;
    std::vector<std::string> toolbarSelectableItemIdentifiers() override;
    std::optional<ShellToolbarItem> toolbarItem(const std::string& identifier, bool willBeInserted) override;

    // ---- Menu and toolbar actions.
    void openSettingsMenuItem();
    void quitMenuItem();
    void selectSettingsPane(const std::string& toolbarItemIdentifier);

    void openSettings();
    void openWelcome();
    // On the next turn of the main queue.
    void openSettingsFromMenuBar();

    // ---- Reads.
    AppSettings& settings() { return *settings_; }
    // Created on first read.
    AppRuntime& runtime();
    bool hasRuntime() const { return runtime_ != nullptr; }
    SettingsNavigationModel& settingsNavigation() { return *settingsNavigation_; }
    ShellWindow* settingsWindow() const { return settingsWindowController_.get(); }
    ShellWindow* welcomeWindow() const { return welcomeWindowController_.get(); }
    ShellStatusItem* statusItem() const { return statusItem_.get(); }
    bool hasShortcutMonitor() const { return settingsShortcutMonitor_.has_value(); }

private:
    void updateMenuBarIcon(std::optional<bool> value);
    std::vector<ShellMenuItem> makeStatusMenu();
    std::unique_ptr<ShellWindow> makeSettingsWindowController();
    std::unique_ptr<ShellWindow> makeWelcomeWindowController();
    void selectGeneralForFirstSettingsPresentationInThisBuild();
    void releaseActivationPolicyIfIdle();
    void present(ShellWindow& window);
    bool hasCompletedWelcome() const;

    AppShell& shell_;
    std::shared_ptr<platform::UserDefaults> defaults_;
    // Fields in the order they are made.
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<AppRuntime> runtime_;
    std::unique_ptr<SettingsNavigationModel> settingsNavigation_;
    std::unique_ptr<ShellWindow> settingsWindowController_;
    std::optional<platform::EventMonitorToken> settingsShortcutMonitor_;
    std::unique_ptr<ShellStatusItem> statusItem_;
    std::unique_ptr<ShellWindow> welcomeWindowController_;
    platform::Subscription menuBarIconObservation_;
    platform::Lifetime<AppDelegate> lifetime_{this};
};

}  // namespace vantelle

#pragma once
// The application delegate's window system over the UI layer: status items in the system status
// bar, titled windows with the settings toolbar around the settings and welcome views, and the
// application object that ends the run. Also the application-object delegate that hands the life
// cycle to the AppDelegate.
#include <memory>

#include "Vantelle/core/AppDelegate.h"
#include "Vantelle/core/AppShell.h"
#include "platform/ui/Application.h"

namespace vantelle {

class WindowingAppShell final : public AppShell {
public:
    std::unique_ptr<ShellStatusItem> addStatusItem(const std::string& symbolName, const std::string& accessibilityDescription,
                                                   std::vector<ShellMenuItem> menu) override;
    void removeStatusItem(ShellStatusItem& item) override;
    std::unique_ptr<ShellWindow> makeSettingsWindow(SettingsNavigationModel& navigation, AppRuntime& runtime,
                                                    AppSettings& settings) override;
    std::unique_ptr<ShellWindow> makeWelcomeWindow(AppRuntime& runtime, std::function<void()> finish) override;
    void terminate() override;
};

// Forwards the application object's life cycle to the delegate.
class ApplicationDelegateAdapter final : public platform::ApplicationDelegate {
public:
    explicit ApplicationDelegateAdapter(AppDelegate& delegate) : delegate_(delegate) {}
    void applicationDidFinishLaunching() override { delegate_.applicationDidFinishLaunching(); }
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override {
        return delegate_.applicationShouldHandleReopen(hasVisibleWindows);
    }
    void applicationWillTerminate() override { delegate_.applicationWillTerminate(); }

private:
    AppDelegate& delegate_;
};

}  // namespace vantelle

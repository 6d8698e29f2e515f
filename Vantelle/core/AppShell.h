#pragma once
// What the application delegate needs of the window system: the menu-bar status item with its
// menu, the settings and welcome windows (with the settings toolbar), and the application's
// termination. The composition root installs an implementation over the UI layer; tests use
// their own.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace vantelle {

class AppRuntime;
class AppSettings;
class SettingsNavigationModel;

struct ShellMenuItem {
    std::string title;
    std::string keyEquivalent;  // empty: none
    std::function<void()> action;
};

// A status item in the system status bar, with its button image and menu.
class ShellStatusItem {
public:
    virtual ~ShellStatusItem() = default;
};

struct ShellToolbarItem {
    std::string identifier;
    std::string label;
    std::string paletteLabel;
    std::string symbolName;
    std::string accessibilityDescription;
    // Called with the clicked item's identifier.
    std::function<void(const std::string&)> action;
};

class ShellToolbarDelegate {
public:
    virtual ~ShellToolbarDelegate() = default;
    virtual std::vector<std::string> toolbarAllowedItemIdentifiers() = 0;
    virtual std::vector<std::string> toolbarDefaultItemIdentifiers() = 0;
    virtual std::vector<std::string> toolbarSelectableItemIdentifiers() = 0;
    virtual std::optional<ShellToolbarItem> toolbarItem(const std::string& identifier, bool willBeInserted) = 0;
};

struct ShellToolbarConfiguration {
    std::string identifier;
    ShellToolbarDelegate* delegate = nullptr;
    bool allowsUserCustomization = false;
    bool autosavesConfiguration = false;
    bool showsIconAndLabel = true;
    std::optional<std::string> selectedItemIdentifier;
    bool preferenceStyle = true;
};

class ShellWindow;

class ShellWindowDelegate {
public:
    virtual ~ShellWindowDelegate() = default;
    // Before the window closes; it still counts as visible while this runs.
    virtual void windowWillClose(ShellWindow& window) = 0;
};

// A titled window of the program around a root view.
class ShellWindow {
public:
    virtual ~ShellWindow() = default;
    virtual void setTitle(const std::string& title) = 0;
    virtual std::string title() const = 0;
    virtual void setToolbar(const ShellToolbarConfiguration& configuration) = 0;
    virtual bool hasToolbar() const = 0;
    virtual void setToolbarSelectedItemIdentifier(const std::string& identifier) = 0;
    virtual std::optional<std::string> toolbarSelectedItemIdentifier() const = 0;
    virtual void setFrameAutosaveName(const std::string& name) = 0;
    virtual void setContentSize(platform::Size size) = 0;
    virtual platform::Size contentSize() const = 0;
    virtual void setMinimizeAndZoomEnabled(bool enabled) = 0;
    virtual void center() = 0;
    // A window that is not released stays when closed; closing only orders it out.
    virtual void setReleasedWhenClosed(bool released) = 0;
    virtual void setDelegate(ShellWindowDelegate* delegate) = 0;
    virtual bool isVisible() const = 0;
    virtual void makeKeyAndOrderFront() = 0;
    virtual void close() = 0;
};

class AppShell {
public:
    virtual ~AppShell() = default;

    // A variable-length item whose button shows the symbol, with the accessibility description.
    virtual std::unique_ptr<ShellStatusItem> addStatusItem(const std::string& symbolName,
                                                           const std::string& accessibilityDescription,
                                                           std::vector<ShellMenuItem> menu) = 0;
    virtual void removeStatusItem(ShellStatusItem& item) = 0;

    // Titled and closable windows around the settings and welcome root views.
    virtual std::unique_ptr<ShellWindow> makeSettingsWindow(SettingsNavigationModel& navigation, AppRuntime& runtime,
                                                            AppSettings& settings) = 0;
    virtual std::unique_ptr<ShellWindow> makeWelcomeWindow(AppRuntime& runtime, std::function<void()> finish) = 0;

    // Asks the application to terminate.
    virtual void terminate() = 0;
};

}  // namespace vantelle

#include "Vantelle/core/WindowingAppShell.h"

#include "Vantelle/settings/SettingsView.h"
#include "Vantelle/settings/WelcomeView.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"

namespace vantelle {

namespace {

class StatusBarItem final : public ShellStatusItem {
public:
    explicit StatusBarItem(std::shared_ptr<platform::StatusItem> item) : item(std::move(item)) {}
    std::shared_ptr<platform::StatusItem> item;
};

class ToolbarBridge final : public platform::ToolbarDelegate {
public:
    explicit ToolbarBridge(ShellToolbarDelegate* delegate) : delegate_(delegate) {}
    std::vector<std::string> toolbarAllowedItemIdentifiers(platform::Toolbar&) override {
        return delegate_->toolbarAllowedItemIdentifiers();
    }
    std::vector<std::string> toolbarDefaultItemIdentifiers(platform::Toolbar&) override {
        return delegate_->toolbarDefaultItemIdentifiers();
    }
    std::vector<std::string> toolbarSelectableItemIdentifiers(platform::Toolbar&) override {
        return delegate_->toolbarSelectableItemIdentifiers();
    }
    std::optional<platform::ToolbarItem> toolbarItem(platform::Toolbar&, const std::string& identifier,
                                                     bool willBeInserted) override {
        auto item = delegate_->toolbarItem(identifier, willBeInserted);
        if (!item) return std::nullopt;
        platform::ToolbarItem out;
        out.identifier = item->identifier;
        out.label = item->label;
        out.paletteLabel = item->paletteLabel;
        out.symbolName = item->symbolName;
        out.accessibilityDescription = item->accessibilityDescription;
        out.action = [action = item->action](const platform::ToolbarItem& clicked) {
            if (action) action(clicked.identifier);
        };
        return out;
    }

private:
    ShellToolbarDelegate* delegate_;
};

class HostedWindow final : public ShellWindow, public platform::WindowDelegate {
public:
    explicit HostedWindow(QWidget* root)
        : window_(platform::Rect(0, 0, root->width() > 0 ? root->width() : 480, root->height() > 0 ? root->height() : 320),
                  platform::styleTitled | platform::styleClosable) {
        window_.setContentView(root);
        window_.setDelegate(this);
    }
    ~HostedWindow() override { window_.setDelegate(nullptr); }

    void setTitle(const std::string& title) override { window_.setTitle(title); }
    std::string title() const override { return window_.title(); }
    void setToolbar(const ShellToolbarConfiguration& c) override {
        bridge_ = std::make_unique<ToolbarBridge>(c.delegate);
        auto toolbar = std::make_shared<platform::Toolbar>(c.identifier);
        toolbar->setAllowsUserCustomization(c.allowsUserCustomization);
        toolbar->setAutosavesConfiguration(c.autosavesConfiguration);
        toolbar->setDisplayMode(c.showsIconAndLabel ? platform::ToolbarDisplayMode::iconAndLabel
                                                    : platform::ToolbarDisplayMode::automatic);
        toolbar->setDelegate(bridge_.get());
        toolbar->setSelectedItemIdentifier(c.selectedItemIdentifier);
        // The window keeps its content size as the toolbar takes room above it.
        const platform::Size content = window_.contentSize();
        window_.setToolbar(toolbar);
        window_.setToolbarStyle(c.preferenceStyle ? platform::ToolbarStyle::preference : platform::ToolbarStyle::automatic);
        window_.setContentSize(content);
    }
    bool hasToolbar() const override { return window_.toolbar() != nullptr; }
    void setToolbarSelectedItemIdentifier(const std::string& id) override {
        if (window_.toolbar()) window_.toolbar()->setSelectedItemIdentifier(id);
    }
    std::optional<std::string> toolbarSelectedItemIdentifier() const override {
        if (!window_.toolbar()) return std::nullopt;
        return window_.toolbar()->selectedItemIdentifier();
    }
    void setFrameAutosaveName(const std::string& name) override { window_.setFrameAutosaveName(name); }
    void setContentSize(platform::Size size) override { window_.setContentSize(size); }
    platform::Size contentSize() const override { return window_.contentSize(); }
    // The style has neither button: titled and closable only.
    void setMinimizeAndZoomEnabled(bool) override {}
    void center() override { window_.center(); }
    // The window belongs to its controller and is never released by a close.
    void setReleasedWhenClosed(bool) override {}
    void setDelegate(ShellWindowDelegate* delegate) override { delegate_ = delegate; }
    bool isVisible() const override { return window_.isVisible(); }
    void makeKeyAndOrderFront() override { window_.makeKeyAndOrderFront(); }
    void close() override { window_.close(); }

    // platform::WindowDelegate
    void windowWillClose(platform::Window&) override {
        if (delegate_) delegate_->windowWillClose(*this);
    }

    platform::Window& window() { return window_; }

private:
    platform::Window window_;
    std::unique_ptr<ToolbarBridge> bridge_;
    ShellWindowDelegate* delegate_ = nullptr;
};

}  // namespace

std::unique_ptr<ShellStatusItem> WindowingAppShell::addStatusItem(const std::string& symbolName,
                                                                  const std::string& accessibilityDescription,
                                                                  std::vector<ShellMenuItem> menu) {
    auto item = platform::StatusBar::system().statusItem(platform::statusItemVariableLength);
    item->setSymbol(symbolName);
    item->setAccessibilityDescription(accessibilityDescription);
    auto m = std::make_shared<platform::Menu>();
    for (auto& entry : menu) m->addItem(entry.title, entry.action, entry.keyEquivalent);
    item->setMenu(m);
    return std::make_unique<StatusBarItem>(std::move(item));
}

void WindowingAppShell::removeStatusItem(ShellStatusItem& item) {
    if (auto* bar = dynamic_cast<StatusBarItem*>(&item)) platform::StatusBar::system().removeStatusItem(bar->item);
}

std::unique_ptr<ShellWindow> WindowingAppShell::makeSettingsWindow(SettingsNavigationModel& navigation, AppRuntime& runtime,
                                                                   AppSettings& settings) {
    return std::make_unique<HostedWindow>(new SettingsView(navigation, runtime, settings));
}

std::unique_ptr<ShellWindow> WindowingAppShell::makeWelcomeWindow(AppRuntime& runtime, std::function<void()> finish) {
    return std::make_unique<HostedWindow>(new WelcomeView(runtime, std::move(finish)));
}

void WindowingAppShell::terminate() { platform::Application::shared().terminate(); }

}  // namespace vantelle

#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "platform/ui is for views and composition roots: a logic library may not include it"
#endif
// The status item (NSStatusItem) and its menu (NSMenu / NSMenuItem).
//
// Items live in a process-wide registry that the simulated Mac reads to draw them in its menu
// bar in every run (image, accessibility description, menu) and that the driver "clicks":
// click() opens the menu, choose() performs an item. Where the desktop has a tray
// (QSystemTrayIcon::isSystemTrayAvailable()), each item is also shown as a tray icon with the
// same menu. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/observe/Published.h"

namespace platform {

struct MenuItem {
    std::string title;
    std::string keyEquivalent;  // empty: none
    std::function<void()> action;
    bool isSeparator = false;
    bool enabled = true;

    static MenuItem separator() {
        MenuItem item;
        item.isSeparator = true;
        return item;
    }
};

class Menu {
public:
    Menu() = default;
    explicit Menu(std::vector<MenuItem> items) : items_(std::move(items)) {}

    void addItem(MenuItem item) { items_.push_back(std::move(item)); }
    void addItem(std::string title, std::function<void()> action, std::string keyEquivalent = "");
    void addSeparator() { items_.push_back(MenuItem::separator()); }
    void removeAllItems() { items_.clear(); }

    const std::vector<MenuItem>& items() const { return items_; }
    // The first item with that title, if any.
    const MenuItem* item(std::string_view title) const;
    // Performs the enabled item with that title; false when there is none.
    bool performAction(std::string_view title) const;

private:
    std::vector<MenuItem> items_;
};

// NSStatusItem.variableLength and squareLength.
inline constexpr double statusItemVariableLength = -1;
inline constexpr double statusItemSquareLength = -2;

class StatusItem {
public:
    ~StatusItem();
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

    std::uint64_t identifier() const { return identifier_; }
    double length() const { return length_; }

    // The button's image: a symbol name (drawn as a template in the menu bar's colour) or an
    // image, and its accessibility description.
    void setSymbol(std::string symbolName);
    void setImage(Image image);
    const std::string& symbolName() const { return symbol_; }
    void setAccessibilityDescription(std::string description);
    const std::string& accessibilityDescription() const { return accessibilityDescription_; }
    void setToolTip(std::string tip);
    const std::string& toolTip() const { return toolTip_; }

    void setMenu(std::shared_ptr<Menu> menu);
    std::shared_ptr<Menu> menu() const { return menu_; }

    void setVisible(bool visible);
    bool isVisible() const { return visible_; }

    // The button's picture at a height in points (18 in the menu bar) and scale, tinted for a
    // light or dark menu bar.
    Image buttonImage(double height, double scale, bool darkMenuBar) const;
    // The width the button takes in the menu bar at height 22.
    double buttonWidth() const;

private:
    friend class StatusBar;
    explicit StatusItem(std::uint64_t identifier, double length);
    void changed();

    std::uint64_t identifier_;
    double length_;
    std::string symbol_;
    std::optional<Image> image_;
    std::string accessibilityDescription_;
    std::string toolTip_;
    std::shared_ptr<Menu> menu_;
    bool visible_ = true;
    struct Tray;
    std::unique_ptr<Tray> tray_;
};

// NSStatusBar.system.
class StatusBar {
public:
    static StatusBar& system();

    std::shared_ptr<StatusItem> statusItem(double length = statusItemVariableLength);
    void removeStatusItem(const std::shared_ptr<StatusItem>& item);
    void removeAll();

    // Items in the menu bar, most recently added first (the platform puts new items leftmost of
    // the existing ones).
    std::vector<std::shared_ptr<StatusItem>> items() const;
    std::shared_ptr<StatusItem> item(std::uint64_t identifier) const;

    // Any change to the items (added, removed, image, menu, visibility): the menu bar redraws.
    [[nodiscard]] Subscription observe(std::function<void()> onChange);

    // ---- The driver's clicks.
    // Opens the item's menu: it stays open (openMenuItem()) until choose() or dismissMenu().
    // False when the item is unknown, hidden or has no menu.
    bool click(std::uint64_t identifier);
    std::optional<std::uint64_t> openMenuItem() const { return openMenu_; }
    // Performs the open menu's item with that title and closes the menu; false when no menu is
    // open or no enabled item has the title.
    bool choose(std::string_view title);
    void dismissMenu();

    // Whether items also appear as desktop tray icons (decided once, at the first item).
    static bool usesDesktopTray();

private:
    friend class StatusItem;
    void notify();

    std::vector<std::shared_ptr<StatusItem>> items_;
    std::uint64_t nextIdentifier_ = 1;
    std::optional<std::uint64_t> openMenu_;
    detail::Slots<> observers_;
};

// The registry the simulated Mac's menu bar reads: one entry per visible item, in menu-bar order.
struct StatusItemSnapshot {
    std::uint64_t identifier = 0;
    std::string symbolName;
    std::string accessibilityDescription;
    Image image;  // at the requested height and scale
    double width = 0;
    std::vector<MenuItem> menu;
};

class StatusItemRegistry {
public:
    static std::vector<StatusItemSnapshot> snapshot(double height, double scale, bool darkMenuBar);
    [[nodiscard]] static Subscription observe(std::function<void()> onChange) {
        return StatusBar::system().observe(std::move(onChange));
    }
    static bool click(std::uint64_t identifier) { return StatusBar::system().click(identifier); }
    static bool choose(std::string_view title) { return StatusBar::system().choose(title); }
};

}  // namespace platform

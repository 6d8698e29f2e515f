/*
 * Keeps the program's list of menu-bar items and presents it through the desktop tray, where there
 * is one, and through the picture and menu handlers registered for the machine's menu bar. Item
 * setters end in changed(), which refreshes the tray icon and notifies the bar's observers. In the
 * menu bar, click marks an item's menu as open and choose closes it before running the entry's
 * action; tray menus run the action directly. At most one menu is open, remembered by its item's
 * identifier.
 */
#include "platform/ui/StatusItem.h"

#include "platform/system/StatusMenus.h"

#include <mutex>

#include "platform/async/MainQueue.h"
#include "platform/system/OwnWindows.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

#include "platform/ui/QtSupport.h"
#include "platform/ui/Symbols.h"

namespace platform {

// ---- Menu ---------------------------------------------------------------------------------------

void Menu::addItem(std::string title, std::function<void()> action, std::string keyEquivalent) {
    MenuItem item;
    item.title = std::move(title);
    item.action = std::move(action);
    item.keyEquivalent = std::move(keyEquivalent);
    items_.push_back(std::move(item));
}

// Separators are skipped and the first of several equal titles wins. The result points into the
// menu's own list, so it must not be kept across a change to that list.
const MenuItem* Menu::item(std::string_view title) const {
    for (const auto& i : items_)
        if (!i.isSeparator && i.title == title) return &i;
    return nullptr;
}

bool Menu::performAction(std::string_view title) const {
    const MenuItem* i = item(title);
    // False means that no enabled entry was found. An enabled entry without an action still
    // returns true.
    if (!i || !i->enabled) return false;
    // A copy: the action may replace the menu.
    auto action = i->action;
    if (action) action();
    return true;
}

// ---- Desktop tray -------------------------------------------------------------------------------

struct StatusItem::Tray {
    // QSystemTrayIcon does not own its context menu, so the item keeps both together.
    QSystemTrayIcon icon;
    QMenu menu;
};

namespace {

constexpr double kMenuBarSymbolSize = 15;  // points, in a 22-point menu bar
constexpr double kButtonPadding = 8;

QIcon trayIcon(const StatusItem& item) {
    QIcon icon;
    // Pictures at both scales let Qt choose a sharp one for the display. The symbol is drawn in
    // its light-bar colour here.
    for (double scale : {1.0, 2.0}) {
        const Image image = item.buttonImage(22, scale, false);
        QImage q = layerFromImage(image);
        if (!q.isNull()) icon.addPixmap(QPixmap::fromImage(q));
    }
    return icon;
}

}  // namespace

// ---- StatusItem ---------------------------------------------------------------------------------

StatusItem::StatusItem(std::uint64_t identifier, double length) : identifier_(identifier), length_(length) {
    // Without a desktop tray, tray_ stays null, and the code that touches it tests for that.
    if (StatusBar::usesDesktopTray()) {
        tray_ = std::make_unique<Tray>();
        tray_->icon.setContextMenu(&tray_->menu);
        // The menu is rebuilt each time it opens, so later changes to the Menu show.
        QObject::connect(&tray_->menu, &QMenu::aboutToShow, [this] {
            tray_->menu.clear();
            if (!menu_) return;
            for (const auto& item : menu_->items()) {
                if (item.isSeparator) {
                    tray_->menu.addSeparator();
                    continue;
                }
                QAction* action = tray_->menu.addAction(QString::fromStdString(item.title));
                action->setEnabled(item.enabled);
                // The action remembers a title and a weak pointer, not the address of an entry,
                // which could go stale while the menu is showing. The entry is looked up again
                // when chosen, and nothing happens if the menu is gone.
                const std::string title = item.title;
                const std::weak_ptr<Menu> menu = menu_;
                QObject::connect(action, &QAction::triggered, [menu, title] {
                    if (auto m = menu.lock()) m->performAction(title);
                });
            }
        });
    }
}

// Defined here because destroying the unique_ptr needs the complete Tray type.
StatusItem::~StatusItem() = default;

void StatusItem::changed() {
    if (tray_) {
        // The icon is set before the tray entry is made visible, as Qt expects an icon to show. An
        // empty tooltip falls back to the accessibility description.
        tray_->icon.setIcon(trayIcon(*this));
        tray_->icon.setToolTip(QString::fromStdString(toolTip_.empty() ? accessibilityDescription_ : toolTip_));
        tray_->icon.setVisible(visible_);
    }
    StatusBar::system().notify();
}

void StatusItem::setSymbol(std::string symbolName) {
    symbol_ = std::move(symbolName);
    // Symbol and image exclude each other. buttonImage looks at the image first, so one left
    // behind would hide the new symbol.
    image_.reset();
    changed();
}

void StatusItem::setImage(Image image) {
    image_ = std::move(image);
    symbol_.clear();
    changed();
}

void StatusItem::setAccessibilityDescription(std::string description) {
    accessibilityDescription_ = std::move(description);
    changed();
}

void StatusItem::setToolTip(std::string tip) {
    toolTip_ = std::move(tip);
    changed();
}

void StatusItem::setMenu(std::shared_ptr<Menu> menu) {
    menu_ = std::move(menu);
    changed();
}

void StatusItem::setVisible(bool visible) {
    visible_ = visible;
    changed();
}

double StatusItem::buttonWidth() const {
    // Lengths of zero or more are fixed widths; negative ones select a square button or a width
    // fitted to the content.
    if (length_ >= 0) return length_;
    if (length_ == statusItemSquareLength) return 22;
    // Images are fitted to 16 points of height in a 22-point bar: a 32 × 32 image becomes 16 wide,
    // plus 8 of padding, 24 in all. The lower bound of 1 avoids dividing by a zero height.
    if (image_) return std::ceil(image_->pointSize().width * (16.0 / std::max(1.0, image_->pointSize().height))) + kButtonPadding;
    return std::ceil(symbolBoxSide(kMenuBarSymbolSize)) + kButtonPadding;
}

Image StatusItem::buttonImage(double height, double scale, bool darkMenuBar) const {
    // Everything scales with the bar's height, so a 24-point button is 48 wide in a 44-point bar.
    const double width = buttonWidth() * height / 22;
    QImage out = makeLayerImage(QSizeF(width, height), scale);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QPointF center(width / 2, height / 2);
    if (image_) {
        const double h = 16 * height / 22;
        const Size s = image_->pointSize();
        // An image of zero height is given a square box instead of a division by zero.
        const double w = s.height > 0 ? s.width * h / s.height : h;
        p.drawImage(QRectF(center.x() - w / 2, center.y() - h / 2, w, h), layerFromImage(*image_));
    } else if (!symbol_.empty()) {
        SymbolStyle style;
        style.pointSize = kMenuBarSymbolSize * height / 22;
        // A template image: the menu bar's text colour.
        style.primary = darkMenuBar ? Color::white(1, 0.9) : Color::white(0, 0.85);
        drawSymbol(p, symbol_, center, style);
    }
    // The painter has to finish with the image before its pixels are read.
    p.end();
    return imageFromLayer(out);
}

// ---- StatusBar ----------------------------------------------------------------------------------

StatusBar& StatusBar::system() {
    // Never destroyed: tray icons must not be torn down after the application object at exit.
    static StatusBar* bar = new StatusBar;
    return *bar;
}

bool StatusBar::usesDesktopTray() {
    // The answer is fixed at the first call, so the QApplication must exist by then; otherwise it
    // stays false for the rest of the run.
    static const bool uses = qobject_cast<QApplication*>(QCoreApplication::instance()) && QSystemTrayIcon::isSystemTrayAvailable();
    return uses;
}

namespace {

// The machine's menu bar asks for pictures from its own threads too; Qt draws widgets' icons on
// the main thread only, so other threads get the last pictures drawn there.
std::vector<Image> menuBarPictures(double height, double scale, bool dark) {
    static std::mutex mutex;
    static std::vector<Image> last;
    if (!MainQueue::isInstalled() || !MainQueue::shared().isMainThread()) {
        std::lock_guard lock(mutex);
        // Until the main thread has drawn once, other threads get an empty list.
        return last;
    }
    std::vector<Image> pictures;
    // Drawing happens outside the lock, so other threads wait only for the copy.
    for (auto& s : StatusItemRegistry::snapshot(height, scale, dark)) pictures.push_back(std::move(s.image));
    std::lock_guard lock(mutex);
    last = pictures;
    return pictures;
}

}  // namespace

// The menu bar's clicks and menu choices, by the items' menu-bar order.
StatusMenuHost menuBarMenus() {
    // The host's indexes count visible items only: with A, a hidden B and C, index 1 means C. The
    // list is taken afresh on each call, so an index is good only until items change.
    auto visible = [] {
        std::vector<std::shared_ptr<StatusItem>> out;
        for (auto& i : StatusBar::system().items())
            if (i->isVisible()) out.push_back(i);
        return out;
    };
    StatusMenuHost host;
    host.click = [visible](std::size_t index) {
        auto items = visible();
        return index < items.size() && StatusBar::system().click(items[index]->identifier());
    };
    host.openMenu = [visible]() -> std::optional<OpenStatusMenu> {
        const auto open = StatusBar::system().openMenuItem();
        if (!open) return std::nullopt;
        auto items = visible();
        for (std::size_t i = 0; i < items.size(); ++i) {
            // An item that was hidden or lost its menu since the click is reported as no open
            // menu.
            if (items[i]->identifier() != *open || !items[i]->menu()) continue;
            OpenStatusMenu menu;
            menu.item = i;
            // Separators stay in the list as empty titles, so positions match the menu's entries.
            for (const auto& entry : items[i]->menu()->items()) menu.titles.push_back(entry.isSeparator ? "" : entry.title);
            return menu;
        }
        return std::nullopt;
    };
    host.choose = [](std::string_view title) { return StatusBar::system().choose(title); };
    host.dismiss = [] { StatusBar::system().dismissMenu(); };
    return host;
}

std::shared_ptr<StatusItem> StatusBar::statusItem(double length) {
    // The static initialiser registers both handlers exactly once, when the first item is made.
    static const bool pictures = (setStatusItemPictures(menuBarPictures), setStatusMenuHost(menuBarMenus()), true);
    (void)pictures;
    std::shared_ptr<StatusItem> item(new StatusItem(nextIdentifier_++, length));
    // The newest item goes to the front. It is inserted before changed() runs, so observers
    // notified by that call already find it in the list.
    items_.insert(items_.begin(), item);
    item->changed();
    return item;
}

void StatusBar::removeStatusItem(const std::shared_ptr<StatusItem>& item) {
    if (!item) return;
    // The open menu must not name an item that has left the list.
    if (openMenu_ == item->identifier()) openMenu_.reset();
    // A caller may still hold the item, which would keep its tray icon alive, so the icon is
    // hidden explicitly.
    if (item->tray_) item->tray_->icon.hide();
    std::erase(items_, item);
    notify();
}

void StatusBar::removeAll() {
    for (auto& item : items_)
        if (item->tray_) item->tray_->icon.hide();
    items_.clear();
    openMenu_.reset();
    notify();
}

// Callers get a copy, so they can go on iterating while items are added or removed.
std::vector<std::shared_ptr<StatusItem>> StatusBar::items() const { return items_; }

std::shared_ptr<StatusItem> StatusBar::item(std::uint64_t identifier) const {
    for (const auto& i : items_)
        if (i->identifier() == identifier) return i;
    return nullptr;
}

Subscription StatusBar::observe(std::function<void()> onChange) {
    const auto id = observers_.add(std::move(onChange));
    return Subscription([id] { StatusBar::system().observers_.remove(id); });
}

void StatusBar::notify() { observers_.send(); }

bool StatusBar::click(std::uint64_t identifier) {
    auto i = item(identifier);
    // A hidden item, or one without a menu, refuses the click and leaves any open menu as it was.
    // An accepted click replaces the menu that was open.
    if (!i || !i->isVisible() || !i->menu()) return false;
    openMenu_ = identifier;
    notify();
    return true;
}

bool StatusBar::choose(std::string_view title) {
    if (!openMenu_) return false;
    auto i = item(*openMenu_);
    if (!i || !i->menu()) {
        // The item has gone or lost its menu since the click, so the stale open state is cleared.
        dismissMenu();
        return false;
    }
    // Holding the menu keeps it alive if an observer or the action replaces it or removes the
    // item.
    std::shared_ptr<Menu> menu = i->menu();
    const MenuItem* entry = menu->item(title);
    // An unknown or disabled title leaves the menu open.
    if (!entry || !entry->enabled) return false;
    // The menu closes before its item acts, as on the platform.
    openMenu_.reset();
    notify();
    // The title is looked up again here, because observers notified just before may have changed
    // the entries and left the earlier pointer stale.
    menu->performAction(title);
    return true;
}

void StatusBar::dismissMenu() {
    // Observers hear of a dismissal only when a menu was open.
    if (!openMenu_) return;
    openMenu_.reset();
    notify();
}

// Describes the visible items in list order, so positions here match the indexes that menuBarMenus
// uses. An item without a menu leaves the snapshot's menu at its default.
std::vector<StatusItemSnapshot> StatusItemRegistry::snapshot(double height, double scale, bool darkMenuBar) {
    std::vector<StatusItemSnapshot> out;
    for (const auto& item : StatusBar::system().items()) {
        if (!item->isVisible()) continue;
        StatusItemSnapshot s;
        s.identifier = item->identifier();
        s.symbolName = item->symbolName();
        s.accessibilityDescription = item->accessibilityDescription();
        s.image = item->buttonImage(height, scale, darkMenuBar);
        // The width is scaled like the picture's, so the two agree at any bar height.
        s.width = item->buttonWidth() * height / 22;
        if (item->menu()) s.menu = item->menu()->items();
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace platform

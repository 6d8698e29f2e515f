#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "platform/ui is for views and composition roots: a logic library may not include it"
#endif
// The window toolbar (NSToolbar / NSToolbarItem). The delegate names the items and builds each
// one; a window shows its toolbar under the title bar (Window::setToolbar), in the preference
// style as a centred row of symbols over labels with the selected item highlighted. A click on
// an item runs its action. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPainter>
#include <QRectF>

#include "platform/ui/Appearance.h"

namespace platform {

struct ToolbarItem {
    std::string identifier;
    std::string label;
    std::string paletteLabel;
    std::string symbolName;                // the item's image
    std::string accessibilityDescription;  // of the image
    std::function<void(const ToolbarItem&)> action;
};

class Toolbar;

class ToolbarDelegate {
public:
    virtual ~ToolbarDelegate() = default;
    virtual std::vector<std::string> toolbarAllowedItemIdentifiers(Toolbar&) = 0;
    virtual std::vector<std::string> toolbarDefaultItemIdentifiers(Toolbar&) = 0;
    virtual std::vector<std::string> toolbarSelectableItemIdentifiers(Toolbar&) { return {}; }
    virtual std::optional<ToolbarItem> toolbarItem(Toolbar&, const std::string& identifier, bool willBeInserted) = 0;
};

enum class ToolbarDisplayMode { automatic, iconAndLabel, iconOnly, labelOnly };
enum class ToolbarStyle { automatic, expanded, preference, unified, unifiedCompact };

class Toolbar {
public:
    // The strip's height under the title bar with icons and labels.
    static constexpr double height = 52;

    explicit Toolbar(std::string identifier) : identifier_(std::move(identifier)) {}
    Toolbar(const Toolbar&) = delete;
    Toolbar& operator=(const Toolbar&) = delete;

    const std::string& identifier() const { return identifier_; }
    // Builds the items from the delegate's default identifiers.
    void setDelegate(ToolbarDelegate* delegate);
    ToolbarDelegate* delegate() const { return delegate_; }
    void setAllowsUserCustomization(bool allows) { allowsUserCustomization_ = allows; }
    bool allowsUserCustomization() const { return allowsUserCustomization_; }
    void setAutosavesConfiguration(bool autosaves) { autosavesConfiguration_ = autosaves; }
    bool autosavesConfiguration() const { return autosavesConfiguration_; }
    void setDisplayMode(ToolbarDisplayMode mode);
    ToolbarDisplayMode displayMode() const { return displayMode_; }

    // A selectable item's identifier, or none; other identifiers are kept as given (as the
    // platform does) but highlight nothing.
    void setSelectedItemIdentifier(std::optional<std::string> identifier);
    const std::optional<std::string>& selectedItemIdentifier() const { return selected_; }

    const std::vector<ToolbarItem>& items() const { return items_; }
    const ToolbarItem* item(const std::string& identifier) const;
    // Runs the item's action; false for an unknown item.
    bool clickItem(const std::string& identifier);

    // ---- Drawing and hit testing in a strip of the window's width.
    void draw(QPainter& painter, const QRectF& strip, const Appearance& appearance) const;
    // The item under a point of the strip, if any.
    std::optional<std::string> itemAt(const QRectF& strip, QPointF point) const;

    // Called by the window when the toolbar changes so it redraws.
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

private:
    std::vector<QRectF> itemRects(const QRectF& strip) const;
    void changed() {
        if (changed_) changed_();
    }

    std::string identifier_;
    ToolbarDelegate* delegate_ = nullptr;
    bool allowsUserCustomization_ = true;
    bool autosavesConfiguration_ = false;
    ToolbarDisplayMode displayMode_ = ToolbarDisplayMode::automatic;
    std::optional<std::string> selected_;
    std::vector<ToolbarItem> items_;
    std::vector<std::string> selectable_;
    std::function<void()> changed_;
};

}  // namespace platform

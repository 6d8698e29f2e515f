/*
 * Keeps a row of toolbar items built by a delegate, and draws, hit-tests and clicks them.
 * setDelegate() asks for the identifiers and builds the items once; drawing and hit testing then
 * share itemRects(), so a click lands on what is seen. The selection is kept as a bare identifier
 * and compared with the selectable list only when drawn. Setters and clicks end in changed(),
 * which calls the owner's handler.
 */
#include "platform/ui/Toolbar.h"

#include <algorithm>

#include "platform/ui/Drawing.h"
#include "platform/ui/QtSupport.h"
#include "platform/ui/Symbols.h"
#include "platform/ui/Text.h"

namespace platform {

namespace {
constexpr double itemWidth = 76;
constexpr double itemHeight = 46;
}  // namespace

// Rebuilds everything from the new delegate; null leaves an empty toolbar. The delegate is not
// owned, and the selected identifier survives the rebuild.
void Toolbar::setDelegate(ToolbarDelegate* delegate) {
    delegate_ = delegate;
    items_.clear();
    selectable_.clear();
    if (delegate_) {
        // An identifier for which the delegate returns no item is skipped, so the row can be
        // shorter than the list.
        for (const auto& id : delegate_->toolbarDefaultItemIdentifiers(*this))
            if (auto item = delegate_->toolbarItem(*this, id, true)) items_.push_back(std::move(*item));
        selectable_ = delegate_->toolbarSelectableItemIdentifiers(*this);
    }
    changed();
}

void Toolbar::setDisplayMode(ToolbarDisplayMode mode) {
    displayMode_ = mode;
    changed();
}

void Toolbar::setSelectedItemIdentifier(std::optional<std::string> identifier) {
    selected_ = std::move(identifier);
    changed();
}

const ToolbarItem* Toolbar::item(const std::string& identifier) const {
    for (const auto& i : items_)
        if (i.identifier == identifier) return &i;
    return nullptr;
}

bool Toolbar::clickItem(const std::string& identifier) {
    const ToolbarItem* found = item(identifier);
    if (!found) return false;
    // A selectable item becomes the selection as it is clicked, before its action runs.
    if (std::find(selectable_.begin(), selectable_.end(), identifier) != selectable_.end()) selected_ = identifier;
    const ToolbarItem copy = *found;  // the action may rebuild the items
    if (copy.action) copy.action(copy);
    // Runs after the action, so one redraw request covers both the new selection and what the
    // action changed.
    changed();
    return true;
}

// Lays out equal cells, centred in the strip. With three items in a strip 400 wide and 52 high,
// the row is 228 wide, x runs 86, 162, 238 and y is 3. A row wider than the strip sticks out on
// both sides.
std::vector<QRectF> Toolbar::itemRects(const QRectF& strip) const {
    std::vector<QRectF> rects;
    const double total = itemWidth * double(items_.size());
    double x = strip.center().x() - total / 2;
    const double y = strip.top() + (strip.height() - itemHeight) / 2;
    for (std::size_t i = 0; i < items_.size(); ++i, x += itemWidth) rects.emplace_back(x, y, itemWidth, itemHeight);
    return rects;
}

void Toolbar::draw(QPainter& p, const QRectF& strip, const Appearance& appearance) const {
    p.save();
    p.fillRect(strip, toQColor(resolve(SystemColor::windowBackground, appearance)));
    const auto rects = itemRects(strip);
    // Automatic mode matches neither exclusion, so it shows both symbol and label.
    const bool showIcon = displayMode_ != ToolbarDisplayMode::labelOnly;
    const bool showLabel = displayMode_ != ToolbarDisplayMode::iconOnly;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto& item = items_[i];
        const QRectF r = rects[i];
        const bool selected = selected_ && *selected_ == item.identifier &&
                              std::find(selectable_.begin(), selectable_.end(), item.identifier) != selectable_.end();
        if (selected)
            fill(p, RoundedShape::roundedRect(r.adjusted(6, 0, -6, 0), 6),
                 resolve(SystemColor::primaryLabel, appearance), 0.08);
        const Color tint = selected ? resolve(SystemColor::accent, appearance) : resolve(SystemColor::secondaryLabel, appearance);
        if (showIcon) {
            SymbolStyle style;
            style.pointSize = 17;
            style.primary = tint;
            // The symbol's centre is 15 below the cell's top when a label follows, else at half
            // the height, 23.
            drawSymbol(p, item.symbolName, QPointF(r.center().x(), r.top() + (showLabel ? 15 : r.height() / 2)), style);
        }
        if (showLabel) {
            TextAttributes label;
            label.font = Font::system(11);
            label.color = selected ? tint : resolve(SystemColor::primaryLabel, appearance);
            label.alignment = TextAlignment::center;
            label.lineLimit = 1;
            // Alone, the label starts at 16, which centres its 14 points in the 46-point cell.
            drawText(p, QRectF(r.left(), r.top() + (showIcon ? 30 : 16), r.width(), 14), item.label, label);
        }
    }
    p.fillRect(QRectF(strip.left(), strip.bottom() - 0.5, strip.width(), 0.5),
               toQColor(resolve(SystemColor::separator, appearance)));
    p.restore();
}

// Neighbouring cells share an edge, and a point exactly on it goes to the left item, which is
// tested first.
std::optional<std::string> Toolbar::itemAt(const QRectF& strip, QPointF point) const {
    const auto rects = itemRects(strip);
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (rects[i].contains(point)) return items_[i].identifier;
    return std::nullopt;
}

}  // namespace platform

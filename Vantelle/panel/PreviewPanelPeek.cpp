// Hover over the cards and the window peek: resting on a card brings its window forward; leaving
// puts order, minimised state and the front application back, unless the card was clicked.
#include "Vantelle/panel/PreviewPanelController.h"
#include "platform/system/System.h"

namespace vantelle {

// The delay keeps a pointer merely passing over the cards from raising each window. Afterwards the
// hovered card is compared again, because the hover may have moved on or ended; an empty hover
// never equals an id.
platform::Task<void> PreviewPanelController::runPeekActivation(std::weak_ptr<PreviewPanelController> weak,
                                                               std::shared_ptr<WindowRecord> window) {
    try {
        co_await platform::sleep(std::chrono::milliseconds(WindowPeekTiming::activationDelayMilliseconds));
    } catch (const platform::CancellationError&) {
    }
    if (platform::isCancelled()) co_return;
    auto self = weak.lock();
    if (!self || self->hoveredWindowID.get() != window->id()) co_return;
    self->beginPeekNow(window);
}

// Acts only if no card is hovered and the same window is still peeked, so moving to another card
// within the delay leaves the restore to that card's own peek.
platform::Task<void> PreviewPanelController::runPeekRestore(std::weak_ptr<PreviewPanelController> weak,
                                                            std::uint32_t windowID) {
    try {
        co_await platform::sleep(platform::seconds(WindowPeekTiming::restoreDelay));
    } catch (const platform::CancellationError&) {
        co_return;
    }
    if (platform::isCancelled()) co_return;
    auto self = weak.lock();
    if (!self || self->hoveredWindowID->has_value() || self->peekedWindowID.get() != windowID) co_return;
    self->restoreWindowPeek(false);
}

void PreviewPanelController::syncWindowHoverWithPointer() {
    syncWindowHoverWithPointer(platform::system().workspace().mouseLocation());
}

// Sets the hover from the pointer's position alone. A point on no card, such as a gap, changes
// nothing here beyond dropping a hovered id that is no longer in the list.
void PreviewPanelController::syncWindowHoverWithPointer(platform::Point point) {
    if (!panel || !panel->isVisible() || isDismissing || contentKind.get() != ContentKind::windows) return;
    const auto findWindow = [this](std::optional<std::uint32_t> id) -> std::shared_ptr<WindowRecord> {
        if (!id) return nullptr;
        for (const auto& w : windows.get())
            if (w->id() == *id) return w;
        return nullptr;
    };
    if (hoveredWindowID->has_value() && !findWindow(hoveredWindowID.get())) hoveredWindowID = std::nullopt;
    auto card = windowCard(point);
    if (!card) return;
    if (hoveredWindowID.get() != card->id()) {
        // The old card is ended first: the delayed restore this may start is then cancelled by
        // beginWindowPeek, so going from card to card does not bring the old order back in
        // between.
        if (auto previous = findWindow(hoveredWindowID.get())) endWindowPeek(previous);
        beginWindowPeek(card);
    }
}

// Finds the card by arithmetic, rows counted down from the top edge. For a frame at 0,0 of height
// 400 without the header, two columns, width 200 and row heights of 150, index 3 is row 1, column
// 1: x is 10 + 208 = 218 and y is 400 - 10 - 158 - 150 = 82. Points in the gaps belong to no card.
std::shared_ptr<WindowRecord> PreviewPanelController::windowCard(platform::Point point) const {
    if (contentKind.get() != ContentKind::windows || !panel) return nullptr;
    const platform::Rect f = panel->frame();
    if (!f.contains(point)) return nullptr;
    const double topInset = showsTrayHeader() ? 40 : 10;
    // At least one column, since the index is divided by this number.
    const std::size_t columns = std::size_t(std::max(layoutColumns.get(), 1));
    const auto& rowHeights = windowRowHeights.get();
    const double width = thumbnailWidth.get();
    // Running sum of the rows above, so the scan stays linear in the number of cards.
    std::size_t row = 0;
    double rowsAbove = 0;
    const auto& list = windows.get();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::size_t r = i / columns, column = i % columns;
        while (row < r) {
            if (row < rowHeights.size()) rowsAbove += rowHeights[row];
            ++row;
        }
        const double cardHeight = r < rowHeights.size() ? rowHeights[r] : windowThumbnailHeight.get() + 30;
        const double rowOffset = rowsAbove + 8.0 * double(r);
        const platform::Rect card{f.minX() + 10 + double(column) * (width + 8), f.maxY() - topInset - rowOffset - cardHeight,
                                  width, cardHeight};
        if (card.contains(point)) return list[i];
    }
    return nullptr;
}

void PreviewPanelController::beginWindowPeek(const std::shared_ptr<WindowRecord>& window) {
    if (!window) return;
    if (!window->allowsThumbnailCapture() || window->isOnOtherSpace()) {
        // Never peeked; a running peek ends.
        if (peekedWindowID->has_value() || windowPeekActivationTask) restoreWindowPeek(false);
        // Set after the restore, which clears the hovered id.
        hoveredWindowID = window->id();
        return;
    }
    hoveredWindowID = window->id();
    if (!bringsWindowForwardOnHover) return;
    // Cancelled before the check for the peeked window, so returning to its card within the delay
    // keeps it in front.
    windowPeekRestoreTask.cancel();
    windowPeekActivationTask.cancel();
    windowPeekActivationTask = {};
    if (peekedWindowID.get() == window->id()) return;
    windowPeekActivationTask = runPeekActivation(weak_from_this(), window);
}

// Changing windows first minimises the previous one again if it was minimised before its peek. The
// new window's state is read before activate, which may bring it out of the Dock.
void PreviewPanelController::beginPeekNow(const std::shared_ptr<WindowRecord>& window) {
    if (!peekedWindow || peekedWindow->id() != window->id()) {
        restorePeekedWindowMinimizedState();
        peekedWindow = window;
        peekedWindowWasMinimized = window->isMinimized();
    }
    peekedWindowID = window->id();
    sessionDidPeek = true;
    windowPeekActivationTask = {};
    if (peekActions.activate) peekActions.activate(*window);
    ++backdropRevision;
    if (panel) panel->protectInteractiveCursorAfterForegroundChange();
}

void PreviewPanelController::endWindowPeek(const std::shared_ptr<WindowRecord>& window) {
    if (!window) return;
    // A leave that arrives after another card was entered must not clear that card's hover or its
    // pending activation.
    if (hoveredWindowID.get() == window->id()) {
        hoveredWindowID = std::nullopt;
        windowPeekActivationTask.cancel();
        windowPeekActivationTask = {};
    }
    if (!bringsWindowForwardOnHover || !peekedWindowID->has_value()) return;
    windowPeekRestoreTask.cancel();
    windowPeekRestoreTask = runPeekRestore(weak_from_this(), *peekedWindowID.get());
}

// The peek is forgotten before hiding, so a restore during the hide finds nothing to put back and
// the chosen window stays in front.
void PreviewPanelController::activate(const std::shared_ptr<WindowRecord>& window) {
    commitWindowPeek();
    hide(true);
    if (window && peekActions.select) peekActions.select(*window);
}

// Drops the peeked window without minimising it again; that is what sets a click apart from a
// restore.
void PreviewPanelController::commitWindowPeek() {
    windowPeekActivationTask.cancel();
    windowPeekRestoreTask.cancel();
    windowPeekActivationTask = {};
    windowPeekRestoreTask = {};
    hoveredWindowID = std::nullopt;
    windowPeekSnapshot.reset();
    peekedApplicationSnapshot.reset();
    peekedWindow.reset();
    sessionDidPeek = false;
    peekedWindowWasMinimized = false;
    peekedWindowID = std::nullopt;
}

// With endingSession false the snapshots survive for the next peek and a restore happens only if a
// window is peeked now. With true they are dropped, and sessionDidPeek alone is enough: after
// peeking and leaving a card, closing the session restores application and foreground once more.
void PreviewPanelController::restoreWindowPeek(bool endingSession) {
    windowPeekActivationTask.cancel();
    windowPeekRestoreTask.cancel();
    windowPeekActivationTask = {};
    windowPeekRestoreTask = {};
    if (hoveredWindowID->has_value()) hoveredWindowID = std::nullopt;

    // Read before restorePeekedWindowMinimizedState, which resets peekedWindow; the snapshots are
    // likewise copied before they are cleared.
    const bool peeked = peekedWindow != nullptr;
    const auto foreground = windowPeekSnapshot;
    const auto application = peekedApplicationSnapshot;
    bool restores = false;
    if (!endingSession) {
        restores = peeked;
    } else {
        restores = peeked || sessionDidPeek;
        windowPeekSnapshot.reset();
        peekedApplicationSnapshot.reset();
        sessionDidPeek = false;
    }
    if (peekedWindowID->has_value()) peekedWindowID = std::nullopt;
    restorePeekedWindowMinimizedState();
    if (!restores) return;
    if (application && peekActions.restoreApplication) peekActions.restoreApplication(*application);
    if (foreground && peekActions.restoreForeground) peekActions.restoreForeground(*foreground);
    ++backdropRevision;
}

void PreviewPanelController::restorePeekedWindowMinimizedState() {
    if (peekedWindowWasMinimized && peekedWindow && peekActions.setMinimized) peekActions.setMinimized(true, *peekedWindow);
    peekedWindow.reset();
    peekedWindowWasMinimized = false;
}

}  // namespace vantelle

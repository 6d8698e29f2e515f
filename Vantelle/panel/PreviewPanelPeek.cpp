// Hover over the cards and the window peek. For now a card is only marked as hovered: nothing is
// brought forward, so nothing needs restoring.
#include "Vantelle/panel/PreviewPanelController.h"
#include "platform/system/System.h"

namespace vantelle {

void PreviewPanelController::syncWindowHoverWithPointer() {
    syncWindowHoverWithPointer(platform::system().workspace().mouseLocation());
}

void PreviewPanelController::syncWindowHoverWithPointer(platform::Point) {}

std::shared_ptr<WindowRecord> PreviewPanelController::windowCard(platform::Point) const { return nullptr; }

void PreviewPanelController::beginWindowPeek(const std::shared_ptr<WindowRecord>& window) {
    if (window) hoveredWindowID = window->id();
}

void PreviewPanelController::endWindowPeek(const std::shared_ptr<WindowRecord>& window) {
    if (window && hoveredWindowID.get() == window->id()) hoveredWindowID = std::nullopt;
}

void PreviewPanelController::activate(const std::shared_ptr<WindowRecord>& window) {
    commitWindowPeek();
    hide(true);
    if (window && peekActions.select) peekActions.select(*window);
}

void PreviewPanelController::commitWindowPeek() {
    windowPeekActivationTask.cancel();
    windowPeekRestoreTask.cancel();
    hoveredWindowID = std::nullopt;
    windowPeekSnapshot.reset();
    peekedApplicationSnapshot.reset();
    peekedWindow.reset();
    sessionDidPeek = false;
    peekedWindowWasMinimized = false;
    peekedWindowID = std::nullopt;
}

void PreviewPanelController::restoreWindowPeek(bool endingSession) {
    windowPeekActivationTask.cancel();
    windowPeekRestoreTask.cancel();
    if (hoveredWindowID.get()) hoveredWindowID = std::nullopt;
    if (endingSession) {
        windowPeekSnapshot.reset();
        peekedApplicationSnapshot.reset();
        sessionDidPeek = false;
    }
    if (peekedWindowID.get()) peekedWindowID = std::nullopt;
    restorePeekedWindowMinimizedState();
}

void PreviewPanelController::restorePeekedWindowMinimizedState() {
    peekedWindow.reset();
    peekedWindowWasMinimized = false;
}

}  // namespace vantelle

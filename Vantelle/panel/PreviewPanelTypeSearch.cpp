// Type search. For now the panel captures no keys; a query set from outside only re-filters
// nothing.
#include "Vantelle/panel/PreviewPanelController.h"

namespace vantelle {

bool PreviewPanelController::typeSearchApplies() const { return false; }

void PreviewPanelController::beginTypeSearchCaptureIfNeeded() {}

void PreviewPanelController::endTypeSearchCapture() {}

bool PreviewPanelController::handleTypeSearchKey(const platform::Event&) { return false; }

void PreviewPanelController::updateTypeSearch(const std::string& query) {
    if (query != typeSearchQuery.get()) typeSearchQuery = query;
}

void PreviewPanelController::restoreKeyboardFocus(const WindowActions::FocusSnapshot& snapshot) {
    if (peekActions.restoreForeground) peekActions.restoreForeground(snapshot);
}

}  // namespace vantelle

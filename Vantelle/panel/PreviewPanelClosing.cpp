// Closing windows from the panel and the display badges.
#include "Vantelle/panel/PreviewPanelController.h"

namespace vantelle {

void PreviewPanelController::close(const std::shared_ptr<WindowRecord>& window) {
    // For now the window is brought forward so the user closes it there.
    hide(true);
    if (window) WindowActions::activate(*window);
}

void PreviewPanelController::removeClosedWindow(const std::shared_ptr<WindowRecord>&) {}

void PreviewPanelController::refreshWindowDisplays() {
    if (showsDisplayIndicator.get() && !windows->empty()) {
        const auto displays = WindowDisplayInfo::current(screens());
        if (!displays.empty()) {
            std::map<std::uint32_t, WindowDisplayInfo> matched;
            for (const auto& window : windows.get())
                if (auto display = WindowDisplayInfo::matching(window->frame(), displays))
                    matched.emplace(window->id(), *display);
            windowDisplays = std::move(matched);
            return;
        }
    }
    if (!windowDisplays->empty()) windowDisplays.set({});
}

}  // namespace vantelle

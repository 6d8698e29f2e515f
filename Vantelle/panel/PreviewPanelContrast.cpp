// Text colours on the panel. For now every text follows the backdrop view's own decision.
#include "Vantelle/panel/PreviewPanelController.h"

namespace vantelle {

namespace {
constexpr platform::Color lightText = platform::Color::white(1);
constexpr platform::Color darkText = platform::Color::white(0.1);
}  // namespace

void PreviewPanelController::refreshTitleContrast(bool) {}

std::optional<platform::Color> PreviewPanelController::windowTextColor() const {
    if (auto it = titleUsesLightText->find("heading"); it != titleUsesLightText->end())
        return it->second ? lightText : darkText;
    if (!usesLightWindowText.get()) return std::nullopt;
    return *usesLightWindowText.get() ? lightText : darkText;
}

std::optional<platform::Color> PreviewPanelController::titleColor(const WindowRecord& window) const {
    const std::string key = std::to_string(window.ownerPID()) + ":" + std::to_string(window.id());
    if (auto it = titleUsesLightText->find(key); it != titleUsesLightText->end())
        return it->second ? lightText : darkText;
    return windowTextColor();
}

}  // namespace vantelle

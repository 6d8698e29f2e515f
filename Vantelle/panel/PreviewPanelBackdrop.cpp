// The sampled backdrop and the glass surface. For now the panel samples nothing: the backdrop
// view shows its own blur material.
#include <cmath>

#include "Vantelle/core/SettingEnumerations.h"
#include "Vantelle/panel/PreviewPanelController.h"

namespace vantelle {

struct PreviewPanelController::PreparedCapture {
    std::string targetIdentity;
};

bool PreviewPanelController::usesSampledBackdrop() const { return panelTransparency.get() > 0 && !usesLiquidGlass.get(); }

void PreviewPanelController::prewarmBackground(const DockTarget&) {}

platform::Task<void> PreviewPanelController::waitForInitialBackground(const DockTarget&, std::optional<int>,
                                                                      std::optional<platform::Size>) {
    co_return;
}

void PreviewPanelController::setPanelTransparency(double value) {
    const double clamped = !std::isfinite(value) ? 0.7 : value <= 0 ? 0.0 : std::min(value, 1.0);
    if (clamped == panelTransparency.get()) return;
    panelTransparency = clamped;
    if (backdrop) backdrop->setTransparency(clamped);
    ++backdropRevision;
}

void PreviewPanelController::setLiquidGlass(bool value) {
    const bool effective = value && LiquidGlassSupport::isAvailable();
    if (effective == usesLiquidGlass.get()) return;
    usesLiquidGlass = effective;
    applySurfaceMaterial();
    if (effective) {
        usesLightWindowText = std::nullopt;
        if (!titleUsesLightText->empty()) titleUsesLightText.set({});
    }
}

void PreviewPanelController::setLiquidGlassClear(bool value) {
    if (value == liquidGlassClear) return;
    liquidGlassClear = value;
    if (LiquidGlassSupport::isAvailable() && glassView) glassView->setClear(value);
}

void PreviewPanelController::applySurfaceMaterial() {
    if (decorationView) decorationView->setHidden(usesLiquidGlass.get());
    if (glassView) glassView->setHidden(!usesLiquidGlass.get());
}

void PreviewPanelController::startBackdropUpdates() {}

}  // namespace vantelle

#include "Vantelle/surface/PanelArtworkStore.h"

namespace vantelle {

// The store holds no image yet: nothing to prepare, import or draw.
PanelArtworkStore::PanelArtworkStore(std::optional<std::filesystem::path> directory) : directory_(std::move(directory)) {}

void PanelArtworkStore::configure(const AppSettings&) {}

void PanelArtworkStore::importImage(const std::filesystem::path&, AppSettings&) {}

void PanelArtworkStore::remove(AppSettings&) {}

std::optional<platform::Image> PanelArtworkStore::image(double) const { return std::nullopt; }

}  // namespace vantelle

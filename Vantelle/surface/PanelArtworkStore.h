#pragma once
// The owner of the panel background image: its name, the prepared renders per column count, and
// what the Background settings pane shows. Main thread only.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/observe/Published.h"

namespace vantelle {

class AppSettings;

class PanelArtworkStore : public platform::ObservableObject {
public:
    // The artwork folder; none: the user's Application Support folder plus
    // "Vantelle/Panel Background".
    explicit PanelArtworkStore(std::optional<std::filesystem::path> directory = std::nullopt);
    PanelArtworkStore(const PanelArtworkStore&) = delete;
    PanelArtworkStore& operator=(const PanelArtworkStore&) = delete;

    platform::Published<std::int64_t> revision{this, 0};
    platform::Published<bool> isPreparing{this, false};
    platform::Published<std::optional<std::string>> imageName{this, std::nullopt};
    platform::Published<std::optional<platform::Image>> previewImage{this, std::nullopt};
    platform::Published<std::optional<std::string>> errorMessage{this, std::nullopt};

    // Applies the current background-image settings.
    void configure(const AppSettings& settings);
    // Ignored while preparing.
    void importImage(const std::filesystem::path& file, AppSettings& settings);
    void remove(AppSettings& settings);
    // The render that fits a panel of this width, if any.
    std::optional<platform::Image> image(double panelWidth) const;

    const std::optional<std::filesystem::path>& directory() const { return directory_; }

private:
    std::optional<std::filesystem::path> directory_;
};

}  // namespace vantelle

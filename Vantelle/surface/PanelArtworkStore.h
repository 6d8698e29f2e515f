#pragma once
// The owner of the panel background image: its name, the prepared renders per column count, and
// what the Background settings pane shows. Main thread only.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Vantelle/surface/PanelArtworkConfiguration.h"
#include "platform/async/Lifetime.h"
#include "platform/async/Task.h"
#include "platform/graphics/Image.h"
#include "platform/observe/Published.h"

namespace vantelle {

class AppSettings;
class PanelArtworkProcessor;

class PanelArtworkStore : public platform::ObservableObject {
public:
    // The artwork folder; none: the user's Application Support folder plus
    // "Vantelle/Panel Background".
    explicit PanelArtworkStore(std::optional<std::filesystem::path> directory = std::nullopt);
    // Over a processor of the caller's (its folder is the store's).
    explicit PanelArtworkStore(std::shared_ptr<PanelArtworkProcessor> processor);
    ~PanelArtworkStore();
    PanelArtworkStore(const PanelArtworkStore&) = delete;
    PanelArtworkStore& operator=(const PanelArtworkStore&) = delete;

    platform::Published<std::int64_t> revision{this, 0};
    platform::Published<bool> isPreparing{this, false};
    platform::Published<std::optional<std::string>> imageName{this, std::nullopt};
    // The one-column render at half its pixel size in points.
    platform::Published<std::optional<platform::SizedImage>> previewImage{this, std::nullopt};
    platform::Published<std::optional<std::string>> errorMessage{this, std::nullopt};

    // The settings snapshot last applied.
    const std::optional<PanelArtworkConfiguration>& configuration() const { return configuration_; }

    // Applies the current background-image settings.
    void configure(const AppSettings& settings);
    // Ignored while preparing.
    void importImage(const std::filesystem::path& file, AppSettings& settings);
    void remove(AppSettings& settings);
    // The render that fits a panel of this width, if any.
    std::optional<platform::Image> image(double panelWidth) const;

    // None when no user data folder was found; every operation then fails with that error.
    const std::optional<std::filesystem::path>& directory() const { return directory_; }

private:
    void cancelPreparation();
    void startPreparation(std::int64_t generation, std::string key, PanelArtworkConfiguration configuration);

    std::optional<PanelArtworkConfiguration> configuration_;
    std::map<int, platform::Image> images_;
    std::optional<std::string> preparedKey_;
    std::optional<std::string> preparingKey_;
    std::int64_t generation_ = 0;
    bool isChangingSource_ = false;
    std::optional<std::filesystem::path> directory_;
    std::string directoryError_;  // why there is no folder
    std::shared_ptr<PanelArtworkProcessor> processor_;  // none without a folder
    platform::Task<void> task_;
    platform::Lifetime<PanelArtworkStore> lifetime_{this};
};

}  // namespace vantelle

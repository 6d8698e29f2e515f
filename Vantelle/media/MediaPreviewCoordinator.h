#pragma once
// Owns the three player providers for the life of the process and says which one serves a
// hovered Dock item. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Vantelle/media/MediaPreviewProvider.h"

namespace vantelle {

class AppSettings;

// The providers the coordinator holds, with the one Music-only setting it forwards.
struct SpecialPreviewProviders {
    std::shared_ptr<MediaPreviewProvider> music;
    std::shared_ptr<MediaPreviewProvider> spotify;
    std::shared_ptr<MediaPreviewProvider> vox;
    // Copies the online artwork setting into the Music provider, which drops its catalogue
    // artwork whenever the value is false.
    std::function<void(bool)> setOnlineArtworkLookupEnabled;

    // The providers with their default collaborators.
    static SpecialPreviewProviders makeDefault();
};

class SpecialPreviewCoordinator final {
public:
    SpecialPreviewCoordinator();
    explicit SpecialPreviewCoordinator(SpecialPreviewProviders providers);

    // The provider whose bundle identifier equals the given one exactly; none otherwise.
    std::shared_ptr<MediaPreviewProvider> mediaProvider(const std::optional<std::string>& bundleIdentifier) const;
    void configure(const AppSettings& settings);

private:
    SpecialPreviewProviders providers_;
};

}  // namespace vantelle

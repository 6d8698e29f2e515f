/*
 * Picks the provider for a hovered item by comparing bundle identifiers, and passes the artwork
 * setting on to the Music provider through a stored function.
 */
#include "Vantelle/media/MediaPreviewCoordinator.h"

#include "Vantelle/core/AppSettings.h"
#include "Vantelle/media/MusicPreviewProvider.h"
#include "Vantelle/media/SpotifyPreviewProvider.h"
#include "Vantelle/media/VOXPreviewProvider.h"

namespace vantelle {

SpecialPreviewCoordinator::SpecialPreviewCoordinator() : SpecialPreviewCoordinator(SpecialPreviewProviders::makeDefault()) {}

SpecialPreviewCoordinator::SpecialPreviewCoordinator(SpecialPreviewProviders providers)
    : providers_(std::move(providers)) {}

std::shared_ptr<MediaPreviewProvider> SpecialPreviewCoordinator::mediaProvider(
    const std::optional<std::string>& bundleIdentifier) const {
    if (!bundleIdentifier) return nullptr;
    // Pointers avoid copying the shared pointers; an empty slot is skipped, and the first match
    // wins.
    for (const auto* p : {&providers_.music, &providers_.spotify, &providers_.vox}) {
        if (*p && (*p)->bundleIdentifier() == *bundleIdentifier) return *p;
    }
    return nullptr;
}

void SpecialPreviewCoordinator::configure(const AppSettings& settings) {
    // Calling an empty std::function would throw, so providers given without a setter are left
    // alone.
    if (providers_.setOnlineArtworkLookupEnabled)
        providers_.setOnlineArtworkLookupEnabled(settings.onlineArtworkLookupEnabled.get());
}

SpecialPreviewProviders SpecialPreviewProviders::makeDefault() {
    SpecialPreviewProviders p;
    // Kept under its concrete type because the setter is not part of MediaPreviewProvider; the
    // lambda below shares ownership of the same object.
    auto music = std::make_shared<MusicPreviewProvider>();
    p.music = music;
    p.spotify = std::make_shared<SpotifyPreviewProvider>();
    p.vox = std::make_shared<VOXPreviewProvider>();
    p.setOnlineArtworkLookupEnabled = [music](bool enabled) { music->setOnlineArtworkLookupEnabled(enabled); };
    return p;
}

}  // namespace vantelle

/*
 * Finds the provider for a player's bundle identifier and passes the online artwork setting on to
 * the providers handed over at construction.
 */
#include "Vantelle/media/SpecialPreviewCoordinator.h"

#include "Vantelle/core/AppSettings.h"

namespace vantelle {

SpecialPreviewCoordinator::SpecialPreviewCoordinator() : SpecialPreviewCoordinator(SpecialPreviewProviders::makeDefault()) {}

SpecialPreviewCoordinator::SpecialPreviewCoordinator(SpecialPreviewProviders providers)
    : providers_(std::move(providers)) {}

std::shared_ptr<MediaPreviewProvider> SpecialPreviewCoordinator::mediaProvider(
    const std::optional<std::string>& bundleIdentifier) const {
    if (!bundleIdentifier) return nullptr;
    // A slot may be empty, so the pointer is tested before its identifier is read. The first match
    // is returned with shared ownership.
    for (const auto* p : {&providers_.music, &providers_.spotify, &providers_.vox}) {
        if (*p && (*p)->bundleIdentifier() == *bundleIdentifier) return *p;
    }
    return nullptr;
}

void SpecialPreviewCoordinator::configure(const AppSettings& settings) {
    // The hook may be unset, and then the setting goes nowhere.
    if (providers_.setOnlineArtworkLookupEnabled)
        providers_.setOnlineArtworkLookupEnabled(settings.onlineArtworkLookupEnabled.get());
}

// The players' providers come with the next step; until then no player has a card.
SpecialPreviewProviders SpecialPreviewProviders::makeDefault() { return {}; }

}  // namespace vantelle

#pragma once
// The Music player: one status script that must describe one track from start to end, a key for
// each track, and artwork from two sources: the file's own artwork read by a second script, and
// the online catalogue through MusicArtworkCache. A read that went stale (a newer read, the end
// of the presentation, a track change during the script) fails with CancellationError, detected
// with wrapping revision counters taken before the script and compared after it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "Vantelle/media/MediaPreviewProvider.h"
#include "Vantelle/media/MusicArtworkCache.h"
#include "platform/async/Lifetime.h"
#include "platform/system/AppleScript.h"

namespace vantelle {

class MusicPreviewProvider final : public MediaPreviewProvider {
public:
    using Execute = std::function<platform::Task<platform::AppleEventDescriptor>(std::string)>;
    using Now = std::function<double()>;

    // Empty operations take the defaults: the script runner with 5 seconds, the system uptime,
    // the catalogue lookup and the shared artwork image cache.
    explicit MusicPreviewProvider(Execute execute = {}, Now now = {}, MusicArtworkCache::Load catalogArtwork = {},
                                  MusicArtworkCache::LoadImage catalogImage = {});
    MusicPreviewProvider(const MusicPreviewProvider&) = delete;
    MusicPreviewProvider& operator=(const MusicPreviewProvider&) = delete;

    const std::string& bundleIdentifier() const override { return bundleIdentifier_; }
    std::function<void()> artworkDidChange() const override { return artworkDidChange_; }
    void setArtworkDidChange(std::function<void()> callback) override { artworkDidChange_ = std::move(callback); }
    void prepareForPresentation() override;
    void finishPresentation() override;
    platform::Task<MediaPreviewState> currentState() override;
    MediaPreviewState resolveArtwork(const MediaPreviewState& state) override;
    platform::Task<void> playPause() override;
    platform::Task<void> next() override;
    platform::Task<void> previous() override;
    platform::Task<void> seek(double position) override;
    platform::Task<void> changeVolume(double delta) override;

    bool onlineArtworkLookupEnabled() const { return onlineArtworkLookupEnabled_; }
    // Off drops the catalogue's artwork, every time it is set off.
    void setOnlineArtworkLookupEnabled(bool enabled);

    // Identifier, title, artist, album and the duration's whole seconds (as 215.0), joined by U+001F.
    static std::string trackIdentifier(const std::string& reportedIdentifier, const std::string& title, const std::string& artist,
                                       const std::string& album, double duration);
    static bool canUseDirectArtwork(const std::string& trackIdentifier, const std::string& verifiedIdentifier,
                                    std::int64_t artworkCount, bool hasArtworkData, bool hasLocalFile);

    static const char* const statusScript;
    static const char* const artworkScript;

    MusicArtworkCache& artworkCache() { return artworkCache_; }

    // ---- Introspection (tests) ----
    const std::string& cachedTrackIdentifier() const { return cachedTrackIdentifier_; }
    std::uint64_t requestRevision() const { return requestRevision_; }
    std::uint64_t trackRevision() const { return trackRevision_; }
    std::optional<double> artworkRefreshDeadline() const { return artworkRefreshDeadline_; }
    std::optional<bool> hasLocalArtworkSource() const { return hasLocalArtworkSource_; }

private:
    struct DirectArtwork {
        std::optional<platform::SizedImage> image;
        std::optional<bool> isLocal;
    };
    platform::Task<DirectArtwork> loadDirectArtwork(std::string expectedIdentifier, std::string expectedTrack);
    bool shouldReadDirectly(const std::string& key, bool deadlineReached);

    std::string bundleIdentifier_ = "com.apple.Music";
    std::string cachedTrackIdentifier_;
    std::function<void()> artworkDidChange_;
    std::uint64_t requestRevision_ = 0;
    std::uint64_t trackRevision_ = 0;
    std::optional<double> artworkRefreshDeadline_;
    bool revalidateArtwork_ = false;
    std::optional<bool> hasLocalArtworkSource_;
    MusicArtworkCache artworkCache_;
    Execute execute_;
    Now now_;
    bool shouldFetchCatalogArtwork_ = true;
    bool onlineArtworkLookupEnabled_ = true;
    platform::Lifetime<MusicPreviewProvider> lifetime_{this};
};

}  // namespace vantelle

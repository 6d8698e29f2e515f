/*
 * Reads the Music player through AppleScript and turns each status reply into a MediaPreviewState
 * with the artwork cached for that track. currentState derives a key for the track, may run a
 * second script for a locally stored cover, and may ask the cache for a catalogue cover. The
 * catalogue image arrives later through the cache's callback, and resolveArtwork can add it to a
 * state already handed out. Calls suspend while scripts run, so revision counters tell a resumed
 * call whether it was overtaken. prepareForPresentation and finishPresentation bracket a period of
 * display and re-arm the lookups.
 */
#include "Vantelle/media/MusicPreviewProvider.h"

#include <cmath>

#include "Vantelle/media/AppleScriptRunner.h"
#include "Vantelle/media/MediaArtworkImageCache.h"
#include "Vantelle/media/MediaPlayerScripts.h"
#include "platform/foundation/Numbers.h"
#include "Vantelle/media/MusicCatalogArtworkLoader.h"
#include "platform/async/Clocks.h"

namespace vantelle {

using platform::AppleEventDescriptor;
using platform::Task;

// currentState reads the nine items by position, counting from 1, so their order is fixed. The
// identifier is the persistent ID or, failing that, the database ID, and is fetched twice so that
// a track change in between shows up as two different values. Each fetch has its own try, because
// an error there must not lose the rest of the reply.
const char* const MusicPreviewProvider::statusScript = R"AS(tell application id "com.apple.Music"
    if not (exists current track) then return {"", "", "", "", "", 0, 0, 0, "stopped"}
    set t to current track
    set trackIdentifier to ""
    try
        set trackIdentifier to persistent ID of t as text
    end try
    if trackIdentifier is "" then
        try
            set trackIdentifier to database ID of t as text
        end try
    end if
    set verifiedIdentifier to ""
    try
        set verifiedIdentifier to persistent ID of current track as text
    end try
    if verifiedIdentifier is "" then
        try
            set verifiedIdentifier to database ID of current track as text
        end try
    end if
    return {trackIdentifier, verifiedIdentifier, name of t, artist of t, album of t, duration of t, player position, sound volume, player state as text}
end tell)AS";

// The identifier is read before and after the artwork, and the texts once for each reading, so
// loadDirectArtwork can tell whether the data belongs to one track. Artwork data is fetched only
// for a file track with a known location and at least one artwork; otherwise item 4 stays a
// missing value.
const char* const MusicPreviewProvider::artworkScript = R"AS(tell application id "com.apple.Music"
    if not (exists current track) then return {"", "", 0, missing value}
    set firstIdentifier to ""
    try
        set firstIdentifier to persistent ID of current track as text
    end try
    if firstIdentifier is "" then
        try
            set firstIdentifier to database ID of current track as text
        end try
    end if
    set firstTrack to current track
    set firstTitle to name of firstTrack
    set firstArtist to artist of firstTrack
    set firstAlbum to album of firstTrack
    set firstDuration to duration of firstTrack
    set hasLocalFile to false
    try
        set hasLocalFile to (class of firstTrack is file track and location of firstTrack is not missing value)
    end try
    set artworkCount to 0
    set artworkData to missing value
    try
        set artworkCount to count of artworks of firstTrack
    end try
    if hasLocalFile and artworkCount > 0 then
        try
            set artworkData to data of artwork 1 of firstTrack
        end try
    end if
    set verifiedIdentifier to ""
    try
        set verifiedIdentifier to persistent ID of current track as text
    end try
    if verifiedIdentifier is "" then
        try
            set verifiedIdentifier to database ID of current track as text
        end try
    end if
    set verifiedTrack to current track
    return {firstIdentifier, verifiedIdentifier, artworkCount, artworkData, firstTitle, firstArtist, firstAlbum, firstDuration, name of verifiedTrack, artist of verifiedTrack, album of verifiedTrack, duration of verifiedTrack, hasLocalFile}
end tell)AS";

// An empty function selects the real service: the catalogue lookup, the shared image cache, the
// script runner or the system uptime.
MusicPreviewProvider::MusicPreviewProvider(Execute execute, Now now, MusicArtworkCache::Load catalogArtwork,
                                           MusicArtworkCache::LoadImage catalogImage)
    : artworkCache_(catalogArtwork ? std::move(catalogArtwork)
                                   : MusicArtworkCache::Load([](MusicArtworkCache::Metadata m) {
                                         return MusicCatalogArtworkLoader::fetch(std::move(m));
                                     }),
                    catalogImage ? std::move(catalogImage)
                                 : MusicArtworkCache::LoadImage([](platform::URL url) {
                                       return MediaArtworkImageCache::shared().load(std::move(url));
                                   })),
      execute_(execute ? std::move(execute) : Execute([](std::string source) { return AppleScriptRunner::execute(std::move(source), 5); })),
      now_(now ? std::move(now) : Now([] { return platform::systemUptime(); })) {
    // The callback holds a weak handle, so an image that arrives after the provider is gone does
    // nothing. An image for a track that is no longer the cached one is not announced either.
    artworkCache_.setOnImageReady([self = lifetime_.weak()](const std::string& key) {
        auto* me = self.get();
        if (me && key == me->cachedTrackIdentifier_ && me->artworkDidChange_) me->artworkDidChange_();
    });
}

// While this is off, currentState leaves a pending catalogue request pending, so a track first
// seen then can still be looked up once it is on.
void MusicPreviewProvider::setOnlineArtworkLookupEnabled(bool enabled) {
    onlineArtworkLookupEnabled_ = enabled;
    if (!onlineArtworkLookupEnabled_) artworkCache_.clearCatalog();
}

// The separators keep fields apart: without them, title "ab" with artist "c" and title "a" with
// artist "bc" would give the same key.
std::string MusicPreviewProvider::trackIdentifier(const std::string& reportedIdentifier, const std::string& title,
                                                  const std::string& artist, const std::string& album, double duration) {
    // Whole seconds keep small differences between readings out of the key: 215.2 and 215.9 both
    // give 215. Negative, infinite and NaN durations give 0.
    const double seconds = std::isfinite(duration) ? std::floor(std::max(duration, 0.0)) : 0;
    const char separator = '\x1F';
    std::string key;
    key.reserve(reportedIdentifier.size() + title.size() + artist.size() + album.size() + 24);
    key += reportedIdentifier;
    key += separator;
    key += title;
    key += separator;
    key += artist;
    key += separator;
    key += album;
    key += separator;
    key += platform::doubleDescription(seconds);
    return key;
}

// A true result also promises that there are bytes, which loadDirectArtwork relies on when it
// dereferences the pointer for decoding.
bool MusicPreviewProvider::canUseDirectArtwork(const std::string& trackIdentifier, const std::string& verifiedIdentifier,
                                               std::int64_t artworkCount, bool hasArtworkData, bool hasLocalFile) {
    return !trackIdentifier.empty() && trackIdentifier == verifiedIdentifier && artworkCount > 0 && hasArtworkData && hasLocalFile;
}

// Allows one more direct read for a track already known to have no local file, provided nothing is
// cached for it, and one more catalogue request.
void MusicPreviewProvider::prepareForPresentation() {
    revalidateArtwork_ = true;
    shouldFetchCatalogArtwork_ = true;
}

// Raising the revisions makes a currentState still waiting for a script throw CancellationError
// when it resumes. The catalogue flag is set again because a request cancelled here has brought no
// cover.
void MusicPreviewProvider::finishPresentation() {
    artworkDidChange_ = nullptr;
    artworkCache_.cancelRequests();
    ++requestRevision_;
    ++trackRevision_;
    shouldFetchCatalogArtwork_ = true;
}

// Not a pure question: each call uses up the revalidation flag and, once reached, the deadline, so
// either can cause only one read. currentState must therefore ask once per pass.
bool MusicPreviewProvider::shouldReadDirectly(const std::string& key, bool deadlineReached) {
    const bool hasImage = artworkCache_.image(key).has_value();
    const bool hasURL = artworkCache_.url(key).has_value();
    if (!hasImage && !hasURL) {
        const bool revalidate = revalidateArtwork_;
        revalidateArtwork_ = false;
        if (deadlineReached) artworkRefreshDeadline_.reset();
        // With nothing cached, an unknown source counts as worth reading; only a source known not
        // to be local leaves the decision to the flag.
        if (!hasLocalArtworkSource_ || *hasLocalArtworkSource_) return true;
        return revalidate;
    }
    revalidateArtwork_ = false;
    if (!deadlineReached) return false;
    artworkRefreshDeadline_.reset();
    // A second read replaces artwork read in the first moments after a track change.
    return hasLocalArtworkSource_ && *hasLocalArtworkSource_ && !hasURL;
}

Task<MediaPreviewState> MusicPreviewProvider::currentState() {
    // Each call takes a new number, so of several overlapping calls only the latest can return a
    // state; the older ones throw when they resume.
    const std::uint64_t revision = ++requestRevision_;
    auto run = execute_(statusScript);
    const AppleEventDescriptor reply = co_await run;
    if (platform::isCancelled() || requestRevision_ != revision) throw platform::CancellationError();
    const std::string identifier = stringAt(reply, 1, "");
    // The player changed track while the script ran.
    if (identifier != stringAt(reply, 2, "")) throw platform::CancellationError();
    const std::string title = stringAt(reply, 3, "Nothing Playing");
    const std::string artist = stringAt(reply, 4, "");
    const std::string album = stringAt(reply, 5, "");
    const double duration = doubleAt(reply, 6);
    const std::string key = trackIdentifier(identifier, title, artist, album, duration);
    // What was learnt about the previous track is dropped before the decisions below, which would
    // otherwise judge the new track by the old one's source and deadline.
    if (key != cachedTrackIdentifier_) {
        cachedTrackIdentifier_ = key;
        ++trackRevision_;
        hasLocalArtworkSource_.reset();
        // With a change seen at 100.0, a pass at 100.5 with a cached image reads nothing, while
        // the first pass from 100.75 on may read the local cover a second time.
        artworkRefreshDeadline_ = now_() + 0.75;
        shouldFetchCatalogArtwork_ = true;
    }
    const std::uint64_t track = trackRevision_;
    const bool deadlineReached = artworkRefreshDeadline_ && *artworkRefreshDeadline_ <= now_();
    if (shouldReadDirectly(key, deadlineReached)) {
        auto load = loadDirectArtwork(identifier, key);
        DirectArtwork direct = co_await load;
        // Stored even if this call turns out to be overtaken: the image was checked against its
        // key, so it is right for that track whenever it returns. The source flag describes the
        // current track and is therefore set only after the check.
        if (direct.image) artworkCache_.store(*direct.image, key);
        if (platform::isCancelled() || requestRevision_ != revision || trackRevision_ != track) throw platform::CancellationError();
        hasLocalArtworkSource_ = direct.isLocal;
    }
    if (onlineArtworkLookupEnabled_ && shouldFetchCatalogArtwork_) {
        // Cleared before asking, so repeated passes over the same track do not send the request
        // again.
        shouldFetchCatalogArtwork_ = false;
        MusicArtworkCache::Metadata metadata;
        metadata.title = title;
        metadata.artist = artist;
        metadata.album = album;
        artworkCache_.request(key, std::move(metadata));
    }
    // The cache is read last, so an image stored by the direct read above is already included. The
    // player's volume of 0 to 100 becomes 0 to 1: 65 gives 0.65.
    co_return MediaPreviewState(bundleIdentifier_, "Music", title, artist, album, doubleAt(reply, 7), duration, doubleAt(reply, 8) / 100,
                                state(stringAt(reply, 9, "")), artworkCache_.image(key), artworkCache_.url(key), key);
}

Task<MusicPreviewProvider::DirectArtwork> MusicPreviewProvider::loadDirectArtwork(std::string expectedIdentifier,
                                                                                 std::string expectedTrack) {
    // Without an identifier the two readings could not be told apart by it, so the script is not
    // run.
    if (expectedIdentifier.empty()) co_return DirectArtwork{};
    std::optional<AppleEventDescriptor> reply;
    try {
        auto run = execute_(artworkScript);
        reply = co_await run;
    } catch (const std::exception&) {
        // A failed script costs the cover, not the whole state. Cancellation is still noticed, as
        // currentState tests for it after this returns.
        co_return DirectArtwork{};
    }
    const AppleEventDescriptor& r = *reply;
    const std::string first = stringAt(r, 1, "");
    const std::string verified = stringAt(r, 2, "");
    // Both readings must give the key from the status reply, which rules out a track change before
    // or during the artwork script.
    if (trackIdentifier(first, stringAt(r, 5, ""), stringAt(r, 6, ""), stringAt(r, 7, ""), doubleAt(r, 8)) != expectedTrack ||
        trackIdentifier(verified, stringAt(r, 9, ""), stringAt(r, 10, ""), stringAt(r, 11, ""), doubleAt(r, 12)) != expectedTrack)
        co_return DirectArtwork{};
    // The reply is known to be about the expected track here, so the missing local file can be
    // reported as a definite false, which stops further direct reads until a revalidation.
    if (!booleanAt(r, 13)) co_return DirectArtwork{std::nullopt, false};
    // The artwork item shares the reply's bytes; the decoder gets the one copy it keeps.
    const auto item = r.descriptorAtIndex(4);
    const platform::Data* bytes = item ? item->rawData() : nullptr;
    if (!canUseDirectArtwork(first, verified, integerAt(r, 3), bytes && !bytes->empty(), booleanAt(r, 13)))
        co_return DirectArtwork{};
    if (first != expectedIdentifier) co_return DirectArtwork{};
    co_return DirectArtwork{MediaArtworkImageCache::decode(*bytes), true};
}

// Runs no script and changes nothing in the cache. A cached image or URL takes precedence, and the
// state's own is kept where the cache has none; without a key the state comes back as it was.
MediaPreviewState MusicPreviewProvider::resolveArtwork(const MediaPreviewState& s) {
    if (!s.artworkKey) return s;
    auto image = artworkCache_.image(*s.artworkKey);
    auto url = artworkCache_.url(*s.artworkKey);
    return MediaPreviewState(s.bundleIdentifier, s.appName, s.title, s.artist, s.album, s.position, s.duration, s.volume,
                             s.playbackState, image ? image : s.artwork, url ? url : s.artworkURL, s.artworkKey);
}

Task<void> MusicPreviewProvider::playPause() {
    auto sent = sendCommand(bundleIdentifier_, "playpause");
    co_await sent;
}

Task<void> MusicPreviewProvider::next() {
    auto sent = sendCommand(bundleIdentifier_, "next track");
    co_await sent;
}

Task<void> MusicPreviewProvider::previous() {
    auto sent = sendCommand(bundleIdentifier_, "previous track");
    co_await sent;
}

// A position that is not finite sends nothing, and a negative one goes to the start: -3 becomes 0.
// No upper limit is applied here.
Task<void> MusicPreviewProvider::seek(double position) {
    if (!std::isfinite(position)) co_return;
    auto sent = sendCommand(bundleIdentifier_, "set player position to " + platform::doubleDescription(std::max(position, 0.0)));
    co_await sent;
}

// The player offers an absolute volume, so the current one is read first and the delta applied to
// it. If that read throws, the exception leaves before anything is set.
Task<void> MusicPreviewProvider::changeVolume(double delta) {
    auto read = AppleScriptRunner::execute(tellCommand(bundleIdentifier_, "return sound volume"), 5);
    const AppleEventDescriptor reply = co_await read;
    const int percent = MediaVolume::adjustedPercentage(reply.doubleValue(), delta);
    auto sent = sendCommand(bundleIdentifier_, "set sound volume to " + std::to_string(percent));
    co_await sent;
}

}  // namespace vantelle

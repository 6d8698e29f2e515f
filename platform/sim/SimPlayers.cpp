/*
 * Answers the AppleScript texts that the program sends to Music, Spotify and VOX by matching them
 * whole and acting on the PlayerState in the simulated world. Playback has no ticking: a position
 * and the time it was stamped are stored, and settlePlayer moves both up to now, so a state must
 * be settled before it is read or changed. Scripts come in through runPlayerScript and driver
 * commands through playerAction, and both use the same small command functions. These record what
 * they changed in the Recorder, where changes and script runs share one running number.
 * recordPlayerEvents merges the two by that number into the transcript. The entry points that take
 * the machine work on world and Recorder under its lock and let go of it while they wait.
 */
#include "platform/sim/SimPlayers.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/async/ThreadWait.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/sim/Transcript.h"

namespace platform::sim {

namespace {

// The players' scripting: the texts each one understands, as the program sends them.
const char* const musicStatusScript = R"AS(tell application id "com.apple.Music"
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
// The identifier and the texts are read at the start and again at the end, so the reply itself
// shows whether the track changed in between. The reply has thirteen values, or four when there is
// no track.
const char* const musicArtworkScript = R"AS(tell application id "com.apple.Music"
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
const char* const spotifyStatusScript = R"AS(tell application id "com.spotify.client"
    set t to current track
    return {name of t, artist of t, album of t, duration of t, player position, sound volume, player state as text, artwork url of t}
end tell)AS";
const char* const voxStatusScript = R"AS(tell application id "com.coppertino.Vox"
    set trackName to ""
    set artistName to ""
    set albumName to ""
    set elapsedTime to 0
    set durationTime to 0
    set volumeLevel to 0
    set playbackValue to 0
    set sourceURL to ""
    set trackIdentifier to ""
    try
        set trackName to track as text
        set artistName to artist as text
        set albumName to album as text
        set elapsedTime to current time as real
        set durationTime to total time as real
        set volumeLevel to player volume as real
        set playbackValue to player state as integer
        set sourceURL to trackUrl as text
        set trackIdentifier to unique ID as text
    end try
    return {trackName, artistName, albumName, durationTime, elapsedTime, volumeLevel, playbackValue, sourceURL, trackIdentifier}
end tell)AS";
// The index is the meaning: entry i is of the kind commandKinds[i] in recognise, so the three
// lists must keep the same order. The entries for seek and volume-write are prefixes that a number
// follows; the others are whole scripts.
const char* const musicCommands[] = {
    "tell application id \"com.apple.Music\" to playpause",
    "tell application id \"com.apple.Music\" to next track",
    "tell application id \"com.apple.Music\" to previous track",
    "tell application id \"com.apple.Music\" to set player position to",
    "tell application id \"com.apple.Music\" to return sound volume",
    "tell application id \"com.apple.Music\" to set sound volume to",
};
const char* const spotifyCommands[] = {
    "tell application id \"com.spotify.client\" to playpause",
    "tell application id \"com.spotify.client\" to next track",
    "tell application id \"com.spotify.client\" to previous track",
    "tell application id \"com.spotify.client\" to set player position to",
    "tell application id \"com.spotify.client\" to return sound volume",
    "tell application id \"com.spotify.client\" to set sound volume to",
};
// Has a seventh entry, the artwork read, which the other two lists lack; Music reads its artwork
// with a long script of its own.
const char* const voxCommands[] = {
    "tell application id \"com.coppertino.Vox\" to playpause",
    "tell application id \"com.coppertino.Vox\" to next",
    "tell application id \"com.coppertino.Vox\" to previous",
    "tell application id \"com.coppertino.Vox\" to set current time to",
    "tell application id \"com.coppertino.Vox\" to return player volume",
    "tell application id \"com.coppertino.Vox\" to set player volume to",
    "tell application id \"com.coppertino.Vox\" to return tiff artwork data",
};

// The kinds a scripted error can be aimed at. They must be spelled as recognise sets them, or an
// error for that kind would not match a script.
constexpr const char* scriptKinds[] = {"status", "artwork", "playpause", "next", "previous", "seek", "volume-read", "volume-write"};
// The names that may stand in a track's missing set. The reads below ask isMissing for these exact
// spellings.
constexpr const char* trackProperties[] = {"name",       "artist",   "album",      "duration", "persistentID",
                                           "databaseID", "location", "artwork",    "artworkURL", "trackUrl"};

enum class Player { music, spotify, vox };

// A script that was matched: whose it is, what it does and, for two kinds, the number at its end.
struct Recognised {
    Player player = Player::music;
    std::string bundle;
    std::string kind;
    double number = 0;  // seek, volume-write
};

// A command that takes a number: the prefix, one space, then a number and nothing after it.
bool numberAfter(const std::string& body, const char* prefix, double& out) {
    // With the prefix "… set player position to", the text "… to 42.5" gives 42.5, while "… to 42
    // " and "… to 42x" are refused because something follows the number. The size test makes sure
    // that at least one character stands after the space. A false return may still have written to
    // out.
    const std::string_view head(prefix);
    if (body.size() <= head.size() + 1 || body.compare(0, head.size(), head) != 0 || body[head.size()] != ' ') return false;
    const char* first = body.data() + head.size() + 1;
    const char* last = body.data() + body.size();
    auto [ptr, ec] = std::from_chars(first, last, out);
    // from_chars also reads "inf" and "nan", so finiteness is tested apart.
    return ec == std::errc() && ptr == last && std::isfinite(out);
}

// Compares whole texts, not their meaning: one changed space or line in a script of the program
// makes it unrecognised, and runPlayerScript then answers with a syntax error. A script changed in
// the program must be changed in the constants above too.
std::optional<Recognised> recognise(const std::string& body) {
    struct Table {
        Player player;
        const char* bundle;
        const char* status;
        const char* const* commands;
        std::size_t count;
    };
    // count bounds the walk through commandKinds, so "artwork", the seventh kind, is reached for
    // VOX only.
    static const Table tables[] = {
        {Player::music, "com.apple.Music", musicStatusScript, musicCommands, std::size(musicCommands)},
        {Player::spotify, "com.spotify.client", spotifyStatusScript, spotifyCommands, std::size(spotifyCommands)},
        {Player::vox, "com.coppertino.Vox", voxStatusScript, voxCommands, std::size(voxCommands)},
    };
    // In the order of each player's command list.
    static const char* const commandKinds[] = {"playpause", "next", "previous", "seek", "volume-read", "volume-write", "artwork"};
    for (const auto& t : tables) {
        Recognised r;
        r.player = t.player;
        r.bundle = t.bundle;
        if (body == t.status) {
            r.kind = "status";
            return r;
        }
        if (t.player == Player::music && body == musicArtworkScript) {
            r.kind = "artwork";
            return r;
        }
        for (std::size_t i = 0; i < t.count; ++i) {
            const std::string kind = commandKinds[i];
            if (kind == "seek" || kind == "volume-write") {
                // A prefix without a proper number is no error here; the search goes on and ends
                // in nullopt.
                if (numberAfter(body, t.commands[i], r.number)) {
                    r.kind = kind;
                    return r;
                }
            } else if (body == t.commands[i]) {
                r.kind = kind;
                return r;
            }
        }
    }
    return std::nullopt;
}

// "with timeout of N seconds\n…\nend timeout" → N and the body; without it AppleScript's default.
std::pair<double, std::string> unwrap(const std::string& source) {
    // "with timeout of 5 seconds\nX\nend timeout" gives 5 and "X". A wrapper that does not fit
    // this form exactly is not taken off: the source comes back whole with 120 seconds, and
    // recognise will then not know it.
    constexpr std::string_view head = "with timeout of ";
    constexpr std::string_view tail = "\nend timeout";
    if (source.size() > head.size() + tail.size() && source.compare(0, head.size(), head) == 0 &&
        source.compare(source.size() - tail.size(), tail.size(), tail) == 0) {
        // At most six digits are taken. With a seventh, the unit does not follow where it is
        // looked for and the text counts as not wrapped.
        const std::size_t digits = head.size();
        std::size_t i = digits;
        while (i < source.size() && i - digits < 6 && std::isdigit(static_cast<unsigned char>(source[i]))) ++i;
        constexpr std::string_view unit = " seconds\n";
        if (i > digits && source.compare(i, unit.size(), unit) == 0) {
            const double seconds = std::stod(source.substr(digits, i - digits));
            const std::size_t begin = i + unit.size();
            const std::size_t end = source.size() - tail.size();
            // The newline after "seconds" and the one before "end timeout" can be the same
            // character when there is no body. For "with timeout of 5 seconds\nend timeout", begin
            // is 26 and end is 25, and the subtraction would wrap around.
            if (begin <= end) return {seconds, source.substr(begin, end - begin)};
        }
    }
    return {120.0, source};
}

// An AppleScript error on its way to becoming a result. It is thrown by failing reads and caught
// in runPlayerScript, and it also holds a scripted error until the latency has passed.
struct ScriptFailure {
    int number;
    std::string message;
};

// Builds a result with an error dictionary and no reply set; the full and the brief message are
// the same text.
AppleScriptResult failure(int number, const std::string& message) {
    AppleScriptResult r;
    r.error = Dictionary{{NSAppleScriptErrorMessage, Value(message)},
                         {NSAppleScriptErrorNumber, Value(number)},
                         {NSAppleScriptErrorBriefMessage, Value(message)}};
    return r;
}

// A missing property makes its read fail even when the field holds a value; an empty field that is
// not missing reads as an empty text.
bool isMissing(const PlayerTrack& t, const char* property) { return t.missing.count(property) != 0; }

// A read outside a try block that fails.
ScriptFailure cantGet(const std::string& name, const std::string& what) {
    // Gives, for example, "Music got an error: Can’t get name of current track." under -1728,
    // AppleScript's number for an object that cannot be got.
    return {-1728, name + " got an error: Can\u2019t get " + what + "."};
}

// Music's "persistent ID … else database ID" of a track, each read inside a try.
std::string musicIdentifier(const PlayerTrack* t) {
    // An empty persistent ID falls through to the database ID just as a failing one does, as the
    // script's test for "" has it. With neither, or with no track, the result is an empty text and
    // not an error.
    if (!t) return "";
    if (!isMissing(*t, "persistentID") && !t->persistentID.empty()) return t->persistentID;
    if (!isMissing(*t, "databaseID")) return t->databaseID;
    return "";
}

// Copies field by field to leave out the picture's bytes, which may be large and are needed only
// for Music's artwork script. A field added to PlayerTrack must be added here too, or the replies
// built from this copy will see its default value.
PlayerTrack withoutArtwork(const PlayerTrack& t) {
    PlayerTrack c;
    c.name = t.name;
    c.artist = t.artist;
    c.album = t.album;
    c.duration = t.duration;
    c.persistentID = t.persistentID;
    c.databaseID = t.databaseID;
    c.localFile = t.localFile;
    c.location = t.location;
    c.artworkFile = t.artworkFile;
    c.artworkURL = t.artworkURL;
    c.trackUrl = t.trackUrl;
    c.missing = t.missing;
    return c;
}

// A change carries either a number (position, volume) or a text (track name, state);
// recordPlayerEvents writes the number when there is one. The caller must hold the machine's lock.
void recordChange(Recorder& recorder, const std::string& bundle, const std::string& what, std::optional<double> number,
                  std::string text, const std::string& by) {
    // At the limit the older half goes at once, which keeps the costly erase at the front rare.
    // Records dropped before recordPlayerEvents has read them do not reach the transcript.
    if (recorder.playerChanges.size() >= Recorder::maxPlayerRecords)
        recorder.playerChanges.erase(recorder.playerChanges.begin(), recorder.playerChanges.begin() + Recorder::maxPlayerRecords / 2);
    PlayerChangeRecord r;
    // The counter is shared with the script runs and does not go back when records are dropped, so
    // a higher number means a later record across both lists.
    r.sequence = ++recorder.playerRecords;
    r.bundle = bundle;
    r.what = what;
    r.number = number;
    r.text = std::move(text);
    r.by = by;
    recorder.playerChanges.push_back(std::move(r));
}

const char* automationName(AutomationPermission a) {
    switch (a) {
        case AutomationPermission::notDetermined: return "notDetermined";
        case AutomationPermission::granted: return "granted";
        case AutomationPermission::denied: break;
    }
    return "denied";
}

// Empty when no track is loaded, which is how a "track" record shows that the list has run out.
std::string trackName(const PlayerState& p) {
    const PlayerTrack* t = p.currentTrack();
    return t ? t->name : std::string();
}

// The top of the player's own volume scale; a player with unitVolume counts from 0 to 1 and not in
// percent.
double volumeTop(const PlayerState& p) { return p.unitVolume ? 1.0 : 100.0; }

// The commands, carried out on a settled state. Each records what it changed.
void playPause(PlayerState& p, const std::string& bundle, Recorder& recorder, const std::string& by) {
    // Both paused and stopped turn into playing, from the position held. With no current track the
    // first one is loaded, and with no tracks at all nothing happens and nothing is recorded. The
    // position's stamp is not touched here, so the caller must have settled the state just before.
    if (p.state == "playing") {
        p.state = "paused";
    } else {
        if (!p.currentTrack()) {
            if (p.tracks.empty()) return;
            p.current = 0;
            p.position = 0;
            recordChange(recorder, bundle, "track", std::nullopt, trackName(p), by);
        }
        p.state = "playing";
    }
    recordChange(recorder, bundle, "state", std::nullopt, p.state, by);
}

// Goes to a named state where playPause toggles. It loads the first track only on the way to
// "playing".
void setState(PlayerState& p, const std::string& bundle, Recorder& recorder, const std::string& state, const std::string& by) {
    if (state == "playing" && !p.currentTrack()) {
        if (p.tracks.empty()) return;
        p.current = 0;
        p.position = 0;
        recordChange(recorder, bundle, "track", std::nullopt, trackName(p), by);
    }
    // Asking for the state the player already has leaves no state record.
    if (p.state == state) return;
    p.state = state;
    recordChange(recorder, bundle, "state", std::nullopt, p.state, by);
}

// With three tracks, index 1 moves to index 2, and from index 2 the list ends: no current track
// and the state "stopped". Before the end the state is kept, so a paused player stays paused on
// the new track.
void nextTrack(PlayerState& p, const std::string& bundle, Recorder& recorder, const std::string& by) {
    if (!p.currentTrack()) return;
    p.position = 0;
    if (*p.current + 1 < p.tracks.size()) {
        p.current = *p.current + 1;
    } else {
        p.current.reset();
        if (p.state != "stopped") {
            p.state = "stopped";
            recordChange(recorder, bundle, "state", std::nullopt, p.state, by);
        }
    }
    // Recorded after a stop as well, then with an empty name.
    recordChange(recorder, bundle, "track", std::nullopt, trackName(p), by);
}

// With index 1, position 2 goes back to index 0, while position 10 starts index 1 again.
void previousTrack(PlayerState& p, const std::string& bundle, Recorder& recorder, const std::string& by) {
    if (!p.currentTrack()) return;
    // Early in a track it goes back one; later it starts the track again.
    if (p.position <= 3 && *p.current > 0) {
        p.current = *p.current - 1;
        p.position = 0;
        recordChange(recorder, bundle, "track", std::nullopt, trackName(p), by);
        return;
    }
    // Also reached on the first track however early it is, since there is none before it. Only a
    // position is recorded then, as the track stays.
    p.position = 0;
    recordChange(recorder, bundle, "position", 0.0, {}, by);
}

// Limits the position to the track: with a duration of 200, a seek to 250 lands on 200, and if the
// player is playing the next settle moves on to the following track. A duration of 0 means unknown
// and sets no upper limit.
void seekTo(PlayerState& p, const std::string& bundle, Recorder& recorder, double position, const std::string& by) {
    const PlayerTrack* t = p.currentTrack();
    if (!t) return;
    double v = std::max(position, 0.0);
    if (t->duration > 0) v = std::min(v, t->duration);
    p.position = v;
    recordChange(recorder, bundle, "position", v, {}, by);
}

void setVolume(PlayerState& p, const std::string& bundle, Recorder& recorder, double level, const std::string& by) {
    // Music and Spotify keep whole percents; VOX keeps what it is given on its scale.
    double v = std::clamp(level, 0.0, volumeTop(p));
    // Clamping comes first, so rounding a percent cannot leave the range: 55.5 becomes 56, and 150
    // has already become 100.
    if (bundle != "com.coppertino.Vox") v = std::round(v);
    // A request that ends on the present level, such as 150 when the volume is 100, changes
    // nothing and leaves no record.
    if (v == p.volume) return;
    p.volume = v;
    recordChange(recorder, bundle, "volume", v, {}, by);
}

// Rounds before it splits into minutes and seconds, so 59.6 gives "1:00" and not "0:60". There is
// no hours part: 3661 gives "61:01".
std::string clockText(double seconds) {
    const long s = std::lround(std::max(seconds, 0.0));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

}  // namespace

// Accepts "any" besides the listed kinds; in runPlayerScript it matches a script of whatever kind.
bool isPlayerScriptKind(std::string_view kind) {
    if (kind == "any") return true;
    return std::any_of(std::begin(scriptKinds), std::end(scriptKinds), [&](const char* k) { return kind == k; });
}

std::string playerScriptKindList() {
    std::string out;
    for (const char* k : scriptKinds) out += std::string(out.empty() ? "" : ", ") + k;
    return out + ", any";
}

bool isPlayerTrackProperty(std::string_view property) {
    return std::any_of(std::begin(trackProperties), std::end(trackProperties), [&](const char* k) { return property == k; });
}

std::string playerTrackPropertyList() {
    std::string out;
    for (const char* k : trackProperties) out += std::string(out.empty() ? "" : ", ") + k;
    return out;
}

// The one clock for position stamps and for the start and end of script runs, in seconds, so that
// they can be subtracted from each other.
double playerClock() { return toSeconds(ContinuousClock::now().sinceOrigin); }

// Works out where the player is at a given time without changing it. With tracks of 200 and 180
// seconds, stored position 190 on the first and 30 seconds gone, 220 is past the first track's
// end, so the answer is position 20 on the second.
PlayerMoment playerAt(const PlayerState& p, double now) {
    PlayerMoment m{p.current, p.position, p.state};
    // A player that was not stamped yet, does not play or has no track stands still, so the stored
    // values hold.
    if (!p.stamped || p.state != "playing" || !p.currentTrack()) return m;
    // A time before the stamp counts as no time gone, so a position does not run backwards.
    double position = p.position + std::max(now - p.positionStamp, 0.0);
    std::size_t i = *p.current;
    // Every track ends after its own duration; a track of unknown duration plays on.
    while (p.tracks[i].duration > 0 && position >= p.tracks[i].duration) {
        position -= p.tracks[i].duration;
        // Past the last track the player has stopped with nothing loaded; the list does not start
        // again.
        if (++i >= p.tracks.size()) return PlayerMoment{std::nullopt, 0, "stopped"};
    }
    m.current = i;
    m.position = position;
    return m;
}

// Writes the outcome of playerAt back and moves the stamp along. Call it under the machine's lock
// and before a change: time gone so far must be counted under the old state, not the new one.
void settlePlayer(SimApp& app, double now, Recorder& recorder) {
    if (!app.player) return;
    PlayerState& p = *app.player;
    // The first call only starts the clock, so the position from the scenario counts from this
    // moment.
    if (!p.stamped) {
        p.stamped = true;
        p.positionStamp = now;
        return;
    }
    const PlayerMoment m = playerAt(p, now);
    const std::string bundle = app.bundleIdentifier.value_or("");
    // Compared before the fields are overwritten. If several tracks ended since the last settle,
    // there is one record, for the track reached.
    const bool trackChanged = m.current != p.current;
    const bool stateChanged = m.state != p.state;
    p.current = m.current;
    p.position = m.position;
    p.state = m.state;
    // Another thread may have settled at a later time than this caller's now. With a stamp of 10.0
    // and a now of 9.9, setting it back would count that tenth of a second twice.
    p.positionStamp = std::max(now, p.positionStamp);
    if (trackChanged) recordChange(recorder, bundle, "track", std::nullopt, trackName(p), "clock");
    if (stateChanged) recordChange(recorder, bundle, "state", std::nullopt, p.state, "clock");
}

void settlePlayers(World& world, double now, Recorder& recorder) {
    for (auto& a : world.apps) settlePlayer(a, now, recorder);
}

// Shows the state at now without settling it, so looking leaves no record. For 65 seconds into a
// track of 200 the line ends in "1:05 / 3:20"; without a known duration the second part is left
// out.
std::string nowPlayingLine(const PlayerState& p, double now) {
    const PlayerMoment m = playerAt(p, now);
    if (!m.current || *m.current >= p.tracks.size()) return "Not Playing";
    const PlayerTrack& t = p.tracks[*m.current];
    std::string line = m.state == "playing" ? "\u25B6 " : m.state == "paused" ? "\u275A\u275A " : "\u25A0 ";
    line += t.name;
    if (!t.artist.empty()) line += " \u2014 " + t.artist;
    line += "   " + clockText(m.position);
    if (t.duration > 0) line += " / " + clockText(t.duration);
    return line;
}

// Decodes whatever image format Qt can read and encodes it again as TIFF. Empty input, bytes that
// do not decode and a failed save all give an empty vector.
std::vector<std::uint8_t> tiffOf(const std::vector<std::uint8_t>& encoded) {
    QImage image;
    // The size is handed over as an int, so it is capped at 2^30, which fits, before the cast.
    if (encoded.empty() || !image.loadFromData(encoded.data(), int(std::min<std::size_t>(encoded.size(), 1u << 30)))) return {};
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "TIFF")) return {};
    const QByteArray& bytes = buffer.data();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Blocks the calling thread for as long as the script takes. The order decides which error wins:
// unknown text, player not running, permission denied, stuck, player gone during the wait,
// scripted error, and last the reads themselves. The state is settled twice, when the script
// starts and after its latency, so a track can change in the middle of a script as it can in a
// real player.
AppleScriptResult runPlayerScript(SimulatedMac& mac, const std::string& source, double extraLatency) {
    const auto [timeout, body] = unwrap(source);
    ScriptRunRecord run;
    run.source = source;
    run.start = playerClock();
    // Closes the record of the run on each way out. It takes the machine's lock itself, which is
    // why each path below that holds the lock gives it up before calling.
    auto finish = [&](AppleScriptResult result) {
        auto l = mac.lock();
        Recorder& recorder = mac.recorder();
        run.end = playerClock();
        if (result.error) {
            const Value* number = nullptr;
            auto it = result.error->find(NSAppleScriptErrorNumber);
            if (it != result.error->end()) number = &it->second;
            // recordPlayerEvents reads outcome 0 as success, so an error without a usable number
            // still gets one that is not 0.
            run.outcome = number && number->int32() ? *number->int32() : -2700;
            auto m = result.error->find(NSAppleScriptErrorMessage);
            if (m != result.error->end() && m->second.string()) run.message = *m->second.string();
        }
        if (recorder.scriptRuns.size() >= Recorder::maxPlayerRecords)
            recorder.scriptRuns.erase(recorder.scriptRuns.begin(), recorder.scriptRuns.begin() + Recorder::maxPlayerRecords / 2);
        // Numbered at the end of the run, so the changes a script made come before the script's
        // own entry in the transcript.
        run.sequence = ++recorder.playerRecords;
        recorder.scriptRuns.push_back(run);
        return result;
    };

    const auto recognised = recognise(body);
    if (!recognised) {
        run.kind = "unknown";
        return finish(failure(-2741, "Expected end of line but found identifier."));
    }
    const Recognised& r = *recognised;
    run.bundle = r.bundle;
    run.kind = r.kind;

    auto lock = mac.lock();
    World& world = mac.world();
    Recorder& recorder = mac.recorder();
    SimApp* app = world.appWithBundle(r.bundle);
    // Held as a copy, because the app may be gone from the world when an error after the wait
    // needs its name.
    const std::string name = app && app->name ? *app->name
                             : r.player == Player::music   ? "Music"
                             : r.player == Player::spotify ? "Spotify"
                                                           : "VOX";
    if (!app || !app->player) {
        lock.unlock();
        return finish(failure(-600, name + " got an error: Application isn\u2019t running."));
    }
    // Settles to the time the script arrived, not to the present, so a wait for the lock does not
    // move the track it starts with.
    settlePlayer(*app, run.start, recorder);
    PlayerState* p = &*app->player;
    if (p->automation == AutomationPermission::notDetermined) {
        // The system asks the user once; the world holds the answer.
        ++recorder.automationPrompts;
        p->automation = p->automationAnswer;
        // Marked as done by the user, to tell the answer to the prompt from a driver's change of
        // the permission.
        recordChange(recorder, r.bundle, "automation", std::nullopt, automationName(p->automation), "user");
    }
    // Also catches an answer given just above, so the very script that raised the prompt is
    // refused when the user says no.
    if (p->automation == AutomationPermission::denied) {
        lock.unlock();
        return finish(failure(-1743, "Not authorized to send Apple events to " + name + "."));
    }
    std::optional<ScriptFailure> scripted;
    // The first entry that fits is used. One without a count fits for good; one with times 2 fails
    // two scripts and is then passed over. The count goes down here, before the latency, so
    // scripts that overlap do not use the same turn twice.
    for (auto& e : p->scriptErrors) {
        if ((e.kind == r.kind || e.kind == "any") && (!e.times || *e.times > 0)) {
            if (e.times) --*e.times;
            scripted = ScriptFailure{e.number, e.message};
            break;
        }
    }
    if (p->stuck) {
        lock.unlock();
        // Waits for the whole timeout from the script's wrapper, 5 seconds for "with timeout of 5
        // seconds" or else 120, with the lock released so that other threads can go on.
        waitOnThisThread(seconds(timeout));
        return finish(failure(-1712, name + " got an error: AppleEvent timed out."));
    }
    const double latency = extraLatency + p->latency;

    // The first reads: the track the script starts with.
    std::optional<PlayerTrack> first;
    // Copied, since the track in the world may change once the lock is released. Only Music's
    // artwork script needs the picture as well.
    if (const PlayerTrack* t = p->currentTrack()) first = r.kind == "artwork" && r.player == Player::music ? *t : withoutArtwork(*t);
    // Taken before the wait, while the second identifier of the reply is taken after it. If track
    // A ends during the latency and B follows, the reply holds A's identifier, B's identifier and
    // A's name, from which the reader can see the mix.
    const std::string firstIdentifier = musicIdentifier(first ? &*first : nullptr);

    if (latency > 0) {
        lock.unlock();
        waitOnThisThread(seconds(latency));
        lock.lock();
        // The pointers from before the wait may no longer be valid, so app and p are both looked
        // up again.
        app = world.appWithBundle(r.bundle);
        if (!app || !app->player) {
            lock.unlock();
            return finish(failure(-609, name + " got an error: Connection is invalid."));
        }
        p = &*app->player;
    }
    // Brings the state up to the end of the wait; the commands below rely on it, as they do not
    // stamp the position themselves.
    const double now = playerClock();
    settlePlayer(*app, now, recorder);
    // Comes after the latency but before the command, so a script that fails this way takes its
    // time and leaves the player as it was.
    if (scripted) {
        lock.unlock();
        return finish(failure(scripted->number, scripted->message));
    }

    using D = AppleEventDescriptor;
    // Failing reads throw ScriptFailure out of the reply being built, and the handler at the end
    // turns it into an error result.
    try {
        const PlayerTrack* current = p->currentTrack();
        const PlayerMoment m{p->current, p->position, p->state};
        AppleScriptResult result;
        // For reads that stand outside a try block in the script: one missing property fails the
        // whole script.
        auto need = [&](const PlayerTrack& t, const char* property, const char* what) {
            if (isMissing(t, property)) throw cantGet(name, std::string(what) + " of current track");
        };
        if (r.kind == "status" && r.player == Player::music) {
            // Goes by the track at the start, as the script's own test does, even if one was
            // loaded during the wait.
            if (!first) {
                result.reply = D::list({D::text(""), D::text(""), D::text(""), D::text(""), D::text(""), D::int32(0), D::int32(0),
                                        D::int32(0), D::text("stopped")});
            } else {
                need(*first, "name", "name");
                need(*first, "artist", "artist");
                need(*first, "album", "album");
                need(*first, "duration", "duration");
                // Mixes two moments on purpose of the script's order: texts and duration belong to
                // the first track, while the second identifier, position, volume and state are
                // those after the wait.
                result.reply = D::list({D::text(firstIdentifier), D::text(musicIdentifier(current)), D::text(first->name),
                                        D::text(first->artist), D::text(first->album), D::real(first->duration),
                                        D::real(current ? m.position : 0), D::int32(std::int32_t(std::lround(p->volume))),
                                        D::text(m.state)});
            }
        } else if (r.kind == "artwork" && r.player == Player::music) {
            if (!first) {
                result.reply = D::list({D::text(""), D::text(""), D::int32(0), D::missingValue()});
            } else {
                need(*first, "name", "name");
                need(*first, "artist", "artist");
                need(*first, "album", "album");
                need(*first, "duration", "duration");
                // The script asks for the location inside a try, so a missing one only makes this
                // false and does not fail the script.
                const bool hasLocalFile = first->localFile && !isMissing(*first, "location");
                const int artworkCount = isMissing(*first, "artwork") || first->artwork.empty() ? 0 : 1;
                // The picture is moved out of the copy, so artworkCount has to be worked out
                // before. For a track without a local file the count can be 1 and the data still
                // missing.
                D data = hasLocalFile && artworkCount > 0 ? D::data(std::move(first->artwork)) : D::missingValue();
                // The list may have ended during the wait. The script reads the track again
                // outside a try, so having none is an error at this point and not an empty reply.
                if (!current) throw cantGet(name, "current track");
                need(*current, "name", "name");
                need(*current, "artist", "artist");
                need(*current, "album", "album");
                need(*current, "duration", "duration");
                result.reply = D::list({D::text(firstIdentifier), D::text(musicIdentifier(current)), D::int32(artworkCount), std::move(data),
                                        D::text(first->name), D::text(first->artist), D::text(first->album), D::real(first->duration),
                                        D::text(current->name), D::text(current->artist), D::text(current->album),
                                        D::real(current->duration), D::boolean(hasLocalFile)});
            }
        } else if (r.kind == "status" && r.player == Player::spotify && !first) {
            // Nothing loaded: Spotify still has a current track, with empty texts and zeros.
            result.reply = D::list({D::text(""), D::text(""), D::text(""), D::int32(0), D::real(0),
                                    D::int32(std::int32_t(std::lround(p->volume))), D::text(m.state), D::text("")});
        } else if (r.kind == "status" && r.player == Player::spotify) {
            need(*first, "name", "name");
            need(*first, "artist", "artist");
            need(*first, "album", "album");
            need(*first, "duration", "duration");
            need(*first, "artworkURL", "artwork url");
            // Spotify gives durations in milliseconds but positions in seconds: a track of 200.5
            // seconds is reported as 200500.
            result.reply = D::list({D::text(first->name), D::text(first->artist), D::text(first->album),
                                    D::int32(std::int32_t(std::lround(first->duration * 1000))), D::real(current ? m.position : 0),
                                    D::int32(std::int32_t(std::lround(p->volume))), D::text(m.state), D::text(first->artworkURL)});
        } else if (r.kind == "status" && r.player == Player::vox) {
            // Nine values that start empty; the reads inside the try stop at the first that fails.
            std::string trackNameValue, artist, album, sourceURL, identifier;
            double elapsed = 0, total = 0, volume = 0;
            int playback = 0;
            // A function of its own, so that return can stand for leaving the try block: what was
            // read stays and the rest keeps its start value. Without an artist, the reply has the
            // name, empty texts and zeros, and playback 0 even while playing. The reads must stay
            // in the script's order for this to hold.
            [&] {
                if (!first || isMissing(*first, "name")) return;
                trackNameValue = first->name;
                if (isMissing(*first, "artist")) return;
                artist = first->artist;
                if (isMissing(*first, "album")) return;
                album = first->album;
                elapsed = current ? m.position : 0;
                if (isMissing(*first, "duration")) return;
                total = first->duration;
                volume = p->volume;
                playback = m.state == "playing" ? 1 : 0;
                if (isMissing(*first, "trackUrl")) return;
                sourceURL = first->trackUrl;
                if (isMissing(*first, "persistentID")) return;
                identifier = first->persistentID;
            }();
            result.reply = D::list({D::text(trackNameValue), D::text(artist), D::text(album), D::real(total), D::real(elapsed), D::real(volume),
                                    D::int32(playback), D::text(sourceURL), D::text(identifier)});
        } else if (r.kind == "artwork") {  // VOX
            // Looks at the track after the wait. A picture that cannot be turned into TIFF counts
            // as none and gives a missing value, not an error.
            if (current && !isMissing(*current, "artwork") && !current->artwork.empty()) {
                auto tiff = tiffOf(current->artwork);
                result.reply = tiff.empty() ? D::missingValue() : D::data(std::move(tiff));
            } else {
                result.reply = D::missingValue();
            }
        } else if (r.kind == "playpause") {
            // The commands reply with an empty descriptor whether or not they changed something;
            // the change records tell the difference.
            playPause(*p, r.bundle, recorder, "script");
            result.reply = D();
        } else if (r.kind == "next") {
            nextTrack(*p, r.bundle, recorder, "script");
            result.reply = D();
        } else if (r.kind == "previous") {
            previousTrack(*p, r.bundle, recorder, "script");
            result.reply = D();
        } else if (r.kind == "seek") {
            seekTo(*p, r.bundle, recorder, r.number, "script");
            result.reply = D();
        } else if (r.kind == "volume-read") {
            // VOX answers on its own scale with a fraction, such as 0.35, which a whole number
            // would lose; the others answer in whole percents.
            result.reply = r.player == Player::vox ? D::real(p->volume) : D::int32(std::int32_t(std::lround(p->volume)));
        } else if (r.kind == "volume-write") {
            setVolume(*p, r.bundle, recorder, r.number, "script");
            result.reply = D();
        }
        lock.unlock();
        return finish(std::move(result));
    } catch (const ScriptFailure& f) {
        lock.unlock();
        return finish(failure(f.number, f.message));
    }
}

// Checks the words alone and needs no machine, so a command can be refused before anything runs.
// Problems are thrown as std::invalid_argument.
void checkPlayerAction(const std::string& action, const std::string& value) {
    auto number = [&](const char* what) {
        double v = 0;
        auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
        // The whole value has to be a finite number: "12s", " 12", "inf" and an empty text are
        // refused.
        if (value.empty() || ec != std::errc() || ptr != value.data() + value.size() || !std::isfinite(v))
            throw std::invalid_argument("'" + value + "' is not a number (" + what + ")");
        return v;
    };
    if (action == "play" || action == "pause" || action == "next" || action == "previous") {
        if (!value.empty()) throw std::invalid_argument(action + " takes no value");
    } else if (action == "seek") {
        // Negative values are an error for the driver, while a negative seek from a script is
        // quietly brought to 0 by seekTo. A value too high passes here and is limited when it is
        // carried out.
        if (number("seconds") < 0) throw std::invalid_argument("a position is zero or more seconds");
    } else if (action == "volume") {
        if (number("level") < 0) throw std::invalid_argument("a volume is zero or more");
    } else if (action == "stuck") {
        // An empty value is allowed and means on, since playerAction takes whatever is not "off"
        // as on.
        if (!value.empty() && value != "on" && value != "off") throw std::invalid_argument("stuck takes on or off");
    } else if (action == "automation") {
        if (value != "granted" && value != "denied" && value != "notDetermined")
            throw std::invalid_argument("automation takes granted, denied or notDetermined");
    } else {
        throw std::invalid_argument("unknown player action '" + action + "' (play, pause, next, previous, seek, volume, stuck, automation)");
    }
}

// Carries out a driver's command on the player with this bundle identifier, matched exactly, or
// this name, matched without regard to case. The check comes first, so a bad command throws before
// the world is touched.
void playerAction(SimulatedMac& mac, const std::string& name, const std::string& action, const std::string& value) {
    checkPlayerAction(action, value);
    auto lock = mac.lock();
    World& world = mac.world();
    SimApp* app = nullptr;
    std::string known;
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return s;
    };
    // Goes through all apps to collect the players' names for the error text. The first running
    // match is kept; while the match held is a terminated one, a later match replaces it.
    for (auto& a : world.apps) {
        if (!a.player) continue;
        known += (known.empty() ? "" : ", ") + a.name.value_or(a.bundleIdentifier.value_or("?"));
        // A running one first: a quit player keeps its entry until it is launched again.
        if ((a.bundleIdentifier == name || lower(a.name.value_or("")) == lower(name)) && (!app || app->terminated)) app = &a;
    }
    if (!app) throw std::invalid_argument("no player named '" + name + "' (the players: " + known + ")");
    Recorder& recorder = mac.recorder();
    // Must come before the change: a pause 30 seconds after the last settle would otherwise lose
    // those 30 seconds of play.
    settlePlayer(*app, playerClock(), recorder);
    PlayerState& p = *app->player;
    const std::string bundle = app->bundleIdentifier.value_or("");
    if (action == "play") {
        setState(p, bundle, recorder, "playing", "driver");
    } else if (action == "pause") {
        // Without a track there is nothing to pause, and the player keeps its state. With one, a
        // stopped player becomes paused too.
        if (p.currentTrack()) setState(p, bundle, recorder, "paused", "driver");
    } else if (action == "next") {
        nextTrack(p, bundle, recorder, "driver");
    } else if (action == "previous") {
        previousTrack(p, bundle, recorder, "driver");
    } else if (action == "seek") {
        seekTo(p, bundle, recorder, std::stod(value), "driver");
    } else if (action == "volume") {
        setVolume(p, bundle, recorder, std::stod(value), "driver");
    } else if (action == "stuck") {
        p.stuck = value != "off";
        // Recorded even when the setting was the same before, unlike a state or a volume; the
        // automation change below does likewise.
        recordChange(recorder, bundle, "stuck", std::nullopt, p.stuck ? "on" : "off", "driver");
    } else if (action == "automation") {
        // Going back to notDetermined makes the next script raise the prompt again.
        p.automation = value == "granted" ? AutomationPermission::granted
                     : value == "denied"  ? AutomationPermission::denied
                                          : AutomationPermission::notDetermined;
        recordChange(recorder, bundle, "automation", std::nullopt, value, "driver");
    }
}

// Writes what happened since the last call. seen is the caller's mark, the highest number already
// written, and has to be handed in again unchanged; starting from 0 writes all that is still kept.
void recordPlayerEvents(SimulatedMac& mac, Transcript& transcript, std::uint64_t& seen) {
    std::vector<nlohmann::ordered_json> entries;
    {
        auto lock = mac.lock();
        Recorder& recorder = mac.recorder();
        // Settled first, so that tracks which ended by the clock up to now are among the records
        // read below.
        settlePlayers(mac.world(), playerClock(), recorder);
        std::vector<std::pair<std::uint64_t, nlohmann::ordered_json>> fresh;
        for (const auto& c : recorder.playerChanges) {
            if (c.sequence <= seen) continue;
            nlohmann::ordered_json e = {{"bundle", c.bundle}, {"what", c.what}};
            if (c.number) {
                e["value"] = *c.number;
            } else {
                e["value"] = c.text;
            }
            e["by"] = c.by;
            fresh.emplace_back(c.sequence, nlohmann::ordered_json{{"event", "player-changed"}, {"fields", std::move(e)}});
        }
        for (const auto& s : recorder.scriptRuns) {
            if (s.sequence <= seen) continue;
            // The error's message stays in the ScriptRunRecord; the entry gets only the number, or
            // "ok".
            nlohmann::ordered_json e = {{"bundle", s.bundle}, {"kind", s.kind}};
            if (s.outcome == 0) {
                e["outcome"] = "ok";
            } else {
                e["outcome"] = s.outcome;
            }
            // Rounded to milliseconds, so 0.12345 is written as 0.123.
            e["seconds"] = std::round((s.end - s.start) * 1000) / 1000;
            fresh.emplace_back(s.sequence, nlohmann::ordered_json{{"event", "apple-script"}, {"fields", std::move(e)}});
        }
        // Changes and runs were gathered one list after the other; sorting by the shared number
        // puts them back in the order they were recorded.
        std::sort(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& f : fresh) entries.push_back(std::move(f.second));
        // Set to the counter and not to the last entry found, so numbers of records already
        // dropped are passed over as well.
        seen = recorder.playerRecords;
    }
    // Done after the block has released the lock, so the transcript is not written while the
    // machine is held.
    for (auto& e : entries) transcript.record(e["event"].get<std::string>(), std::move(e["fields"]));
}

}  // namespace platform::sim

#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// The state of a scriptable media player in the simulated Mac (Music, Spotify, VOX): its track
// list, what plays and where, its volume and how it fails. SimPlayers.cpp answers the players'
// scripts over it.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform::sim {

enum class AutomationPermission { notDetermined, granted, denied };

struct PlayerTrack {
    std::string name;
    std::string artist;
    std::string album;
    double duration = 0;       // seconds
    std::string persistentID;  // Music's persistent ID; Spotify's and VOX's track id (VOX "unique ID")
    std::string databaseID;    // Music's database ID (read when the persistent ID is empty or missing)
    bool localFile = false;    // Music: a file track with a location
    std::string location;      // a local file's path
    std::string artworkFile;   // an image file installed with the world (path as given)
    std::vector<std::uint8_t> artwork;  // its bytes, read at load
    std::string artworkURL;    // Spotify's "artwork url"
    std::string trackUrl;      // VOX's "trackUrl"
    // Properties whose read fails ("name", "artist", "album", "duration", "persistentID",
    // "databaseID", "location", "artwork", "artworkURL", "trackUrl").
    std::set<std::string> missing;
};

// A failure a player gives for a kind of script, `times` times (absent: every time).
struct PlayerScriptError {
    std::string kind;  // a script kind (SimPlayers.h), or "any"
    int number = -2700;
    std::string message;
    std::optional<int> times;
};

struct PlayerState {
    std::string state = "stopped";  // "playing", "paused", "stopped"
    std::vector<PlayerTrack> tracks;
    std::optional<std::size_t> current;  // index into tracks; none: no current track
    double position = 0;      // seconds into the current track, as of positionStamp
    double positionStamp = 0; // continuous seconds of the timeline when position was right
    double volume = 50;       // on the player's scale: 0…100, VOX 0…1 on the "unit" scale
    bool unitVolume = false;  // VOX reports and takes 0…1
    bool stuck = false;       // answers no script until the script's time-out
    AutomationPermission automation = AutomationPermission::granted;
    // What the user answers when a first script asks for Automation (not determined).
    AutomationPermission automationAnswer = AutomationPermission::granted;
    double latency = 0;       // seconds between a script's first and last reads
    std::vector<PlayerScriptError> scriptErrors;

    bool stamped = false;     // positionStamp has been taken from the clock

    const PlayerTrack* currentTrack() const { return current && *current < tracks.size() ? &tracks[*current] : nullptr; }
};

// One script a player ran (or refused): from its first read to its reply.
struct ScriptRunRecord {
    std::uint64_t sequence = 0;
    std::string source;  // the full text received
    std::string bundle;  // empty when the text names no known player
    std::string kind;    // status, artwork, playpause, next, previous, seek, volume-read, volume-write, unknown
    int outcome = 0;     // 0: a reply; otherwise the error number
    std::string message; // the error message
    double start = 0;    // continuous seconds
    double end = 0;
};

// A change of a player: what changed, its new value, and who changed it (script, driver, clock, user).
struct PlayerChangeRecord {
    std::uint64_t sequence = 0;
    std::string bundle;
    std::string what;  // state, track, position, volume, automation, stuck
    std::optional<double> number;
    std::string text;  // the value when it is not a number
    std::string by;
};

}  // namespace platform::sim

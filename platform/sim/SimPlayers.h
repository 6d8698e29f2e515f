#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// The scriptable media players of the simulated Mac: Music, Spotify and VOX answer the exact
// scripts the program sends (inside its time-out wrapper) in the shapes their dictionaries give,
// and carry out the commands for real. A script's first reads see the world when it starts, its
// last reads the world once its latency has passed; the latency, a stuck player's time-out and
// the Automation prompt pass on the script's thread alone. The position moves with the clock
// while a player plays; the next track follows the end of one, and after the last there is no
// current track.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sim/PlayerModel.h"
#include "platform/system/AppleScript.h"

namespace platform::sim {

class SimulatedMac;
class Transcript;
struct SimApp;
struct World;
struct Recorder;

// The kinds of script a player tells apart (scenario "scriptErrors" name them; "any" matches all).
bool isPlayerScriptKind(std::string_view kind);
std::string playerScriptKindList();
// The track properties a scenario may mark as missing.
bool isPlayerTrackProperty(std::string_view property);
std::string playerTrackPropertyList();

// Seconds on the continuous clock, the players' clock.
double playerClock();

// What a player is doing at `now`, as the clock has moved it, without changing the state.
struct PlayerMoment {
    std::optional<std::size_t> current;
    double position = 0;
    std::string state;
};
PlayerMoment playerAt(const PlayerState& player, double now);
// Moves the player's state on to `now` (positions, track ends); track changes are recorded as
// made by the clock. Call with the world lock held.
void settlePlayer(SimApp& app, double now, Recorder& recorder);
void settlePlayers(World& world, double now, Recorder& recorder);

// The line a player's window shows: "▶ Title — Artist   0:42 / 5:00", or "Not Playing".
std::string nowPlayingLine(const PlayerState& player, double now);

// Runs one script received by the machine (the full text, wrapper included): a player's answer,
// or the system's error for a text no player knows. Any thread; takes the world lock itself.
AppleScriptResult runPlayerScript(SimulatedMac& mac, const std::string& source, double extraLatency);

// A driver's change: play, pause, next, previous, seek SECONDS, volume LEVEL (on the player's
// scale), stuck [on|off], automation granted|denied|notDetermined. `name` is the application's
// name (any case) or bundle identifier. Throws std::invalid_argument saying what is wrong.
void playerAction(SimulatedMac& mac, const std::string& name, const std::string& action, const std::string& value);
// The same checks on the action and value without a machine (for parsing scripts up front).
void checkPlayerAction(const std::string& action, const std::string& value);

// Writes "player-changed" and "apple-script" entries for the records after `seen`.
void recordPlayerEvents(SimulatedMac& mac, Transcript& transcript, std::uint64_t& seen);

// TIFF bytes of an encoded image (VOX's artwork), empty when it does not decode.
std::vector<std::uint8_t> tiffOf(const std::vector<std::uint8_t>& encoded);

}  // namespace platform::sim

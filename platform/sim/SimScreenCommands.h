#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// The driver's display commands and what display streams do in a transcript:
//   screen ID frame X Y W H   the display's frame (AppKit points); running streams go on
//   screen ID scale S         its backing scale
//   move-window X Y TITLE     the window with that title to (X, Y), window-server coordinates
//                             (top-left origin of the primary screen), keeping its size
// Transcript: "screens-changed" (every screen's id, frame and scale) after a screen command;
// "stream-started" (display, size in pixels, excluded bundle identifiers, exception window ids)
// and "stream-stopped" (display, and the error code when it stopped with one).
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::sim {

class SimulatedMac;
class Transcript;
struct ScriptCommand;

// Fills `command` from the words after the verb; throws std::invalid_argument with the usage.
void parseScreenCommand(std::string_view verb, std::string_view rest, ScriptCommand& command);
// Throws std::invalid_argument naming what is missing (an unknown display or title).
void runScreenCommand(SimulatedMac& mac, Transcript& transcript, const ScriptCommand& command);
// Writes the stream events recorded since `seen` and advances it.
void recordStreamEvents(SimulatedMac& mac, Transcript& transcript, std::size_t& seen);

}  // namespace platform::sim

#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// The driver's appearance command:
//   appearance light|dark [contrast]   light or dark mode, with or without increased contrast
//                                      (Reduce Motion and Reduce Transparency stay as they are)
// Transcript: "appearance-changed" with the new "dark" and "increasedContrast".
#include <string_view>
#include <vector>

namespace platform::sim {

class SimulatedMac;
class Transcript;
struct ScriptCommand;

// Fills `command` (text: "light" or "dark", value: "contrast" or empty) from the words after the
// verb; throws std::invalid_argument with the usage.
void parseAppearanceCommand(const std::vector<std::string_view>& words, ScriptCommand& command);
void runAppearanceCommand(SimulatedMac& mac, Transcript& transcript, const ScriptCommand& command);

}  // namespace platform::sim

/*
 * Turns the words of an appearance line into the text and value of a ScriptCommand, and later
 * applies that command to the simulated Mac and records the result; the run step relies on the
 * strings the parse step stored.
 */
#include "platform/sim/SimAppearanceCommands.h"

#include <stdexcept>
#include <string>

#include "platform/sim/ScriptDriver.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/sim/Transcript.h"

namespace platform::sim {

namespace {
constexpr const char* usage = "usage: appearance light|dark [contrast]";
}

void parseAppearanceCommand(const std::vector<std::string_view>& words, ScriptCommand& command) {
    if (words.empty() || words.size() > 2) throw std::invalid_argument(usage);
    if (words[0] != "light" && words[0] != "dark") throw std::invalid_argument(usage);
    if (words.size() == 2 && words[1] != "contrast") throw std::invalid_argument(usage);
    command.text = std::string(words[0]);
    command.value = words.size() == 2 ? "contrast" : "";
}

void runAppearanceCommand(SimulatedMac& mac, Transcript& transcript, const ScriptCommand& command) {
    Appearance appearance;
    {
        auto lock = mac.lock();
        // Starts from the current appearance so that the settings not named here survive when the
        // whole struct is handed back.
        appearance = mac.world().appearance;
    }
    appearance.dark = command.text == "dark";
    appearance.increaseContrast = command.value == "contrast";
    mac.setAppearance(appearance);
    transcript.record("appearance-changed", {{"dark", appearance.dark}, {"increasedContrast", appearance.increaseContrast}});
}

}  // namespace platform::sim

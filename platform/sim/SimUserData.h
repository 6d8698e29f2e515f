#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// The program's own data folder on a simulated run: the world's "userData" files copied in
// before the program starts, and its "defaults" for the run's user defaults. A run never uses
// the user's own data folder.
#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sim/World.h"

namespace platform {
class UserDefaults;
}

namespace platform::sim {

// "userData": an object from a relative path inside the data folder (no "..", ".", empty or
// absolute parts) to a file beside the scenario (relative to its folder, staying inside it, a
// regular file of at most 64 MiB). Throws ScenarioError.
std::map<std::string, std::string> parseUserData(const nlohmann::json& value, const std::string& pointer, const std::string& file);
// "defaults": an object from a defaults key to a boolean, number or string.
std::map<std::string, std::variant<bool, std::int64_t, double, std::string>> parseWorldDefaults(const nlohmann::json& value,
                                                                                                 const std::string& pointer,
                                                                                                 const std::string& file);

// Creates `folder` and copies the world's files into it (replacing what is there).
void copyUserData(const World& world, const std::filesystem::path& folder);
// Writes the world's defaults into the store.
void applyWorldDefaults(const World& world, UserDefaults& defaults);

}  // namespace platform::sim

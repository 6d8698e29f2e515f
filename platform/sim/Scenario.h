#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// Scenario files: a world as JSON (schema in scenarios/README.md). Loading is strict: an unknown
// key, a value of the wrong type, a missing required key or a bad value is an error that names
// the file, the place in the document (a JSON pointer such as /apps/2/windows/0/title) and the
// problem.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/async/Error.h"
#include "platform/sim/World.h"

namespace platform::sim {

class ScenarioError final : public Error {
public:
    ScenarioError(std::string file, std::string pointer, std::string problem);
    const std::string& file() const { return file_; }
    const std::string& pointer() const { return pointer_; }  // empty for the whole document
    const std::string& problem() const { return problem_; }

private:
    std::string file_;
    std::string pointer_;
    std::string problem_;
};

// Files larger than this are refused before they are parsed.
inline constexpr std::uintmax_t maxScenarioFileSize = 8 * 1024 * 1024;

World loadScenario(const std::filesystem::path& file);
// `fileName` names the document in errors.
World parseScenario(std::string_view text, const std::string& fileName);

}  // namespace platform::sim

#pragma once
// The source tree's scenario files as test worlds. A test names the file it means: the running
// program's own choice of world (VANTELLE_SCENARIO, a bundled copy) plays no part in it.
#include <filesystem>
#include <string>

#include "platform/sim/Scenario.h"

namespace vantelletest {

inline std::filesystem::path scenarioPath(const std::string& file) {
    return std::filesystem::path(VANTELLE_SOURCE_DIR_VALUE) / "scenarios" / file;
}

inline platform::sim::World scenarioWorld(const std::string& file = "demo.json") {
    return platform::sim::loadScenario(scenarioPath(file));
}

}  // namespace vantelletest

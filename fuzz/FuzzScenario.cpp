// World files as the simulated Mac loads them: a scenario that loads stays within the documented
// limits (scenarios/README.md); anything else fails with a ScenarioError naming the place.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/sim/Scenario.h"

using namespace platform;
using namespace platform::sim;

namespace {

bool within(const Rect& r, double coordinate, double extent) {
    return std::isfinite(r.minX()) && std::isfinite(r.minY()) && std::abs(r.minX()) <= coordinate &&
           std::abs(r.minY()) <= coordinate && r.width() >= 0 && r.height() >= 0 && r.width() <= extent &&
           r.height() <= extent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    World world;
    try {
        // A name without a folder: files the scenario names resolve in the working directory.
        world = parseScenario(text, "fuzz.json");
    } catch (const ScenarioError& e) {
        FUZZ_CHECK(std::string(e.what()).find("fuzz.json") != std::string::npos);
        return 0;
    }
    FUZZ_CHECK(world.apps.size() <= 1000);
    FUZZ_CHECK(world.dock.items.size() <= 1000);
    for (const SimScreen& s : world.screens) {
        FUZZ_CHECK(within(s.frame, 16000, 10000));
        FUZZ_CHECK(std::isfinite(s.backingScale) && s.backingScale > 0);
    }
    for (const SimWindow& w : world.windows) FUZZ_CHECK(within(w.frame, 16000 + 10000, 10000));
    return 0;
}

// Headless scripts as the driver reads them: a script that parses holds only known commands,
// each with the line it came from; anything else fails with a ScriptError.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/sim/ScriptDriver.h"

using namespace platform::sim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Script script;
    try {
        script = Script::parse(text, "fuzz.script");
    } catch (const ScriptError&) {
        return 0;
    }
    int previousLine = 0;
    for (const ScriptCommand& c : script.commands) {
        FUZZ_CHECK(ScriptCommand::name(c.kind) != "?");
        FUZZ_CHECK(c.line > previousLine);
        previousLine = c.line;
        FUZZ_CHECK(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.dx) && std::isfinite(c.dy));
        FUZZ_CHECK(std::isfinite(c.seconds) && c.seconds >= 0);
    }
    return 0;
}

#pragma once
// The program's entry point behind main(): reads the command line and runs the agent on the
// simulated Mac, interactively in a window or headless from a script.
//
//   Vantelle [--world FILE] [--defaults FILE] [--headless --script FILE --out DIR] [--login-item]
//            [--real-login-items]
//
// --real-login-items registers the launcher with the desktop's autostart folder instead of the
// simulated Mac's login-item service.
//
// Exit codes: 0 done, 1 a run that failed (a bad world or script, an unwritable folder),
// 2 a bad command line.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantelle {

struct AppOptions {
    std::optional<std::filesystem::path> world;     // the scenario; the bundled demo world when absent
    std::optional<std::filesystem::path> defaults;  // the user-defaults file
    bool headless = false;
    std::optional<std::filesystem::path> script;    // headless only
    std::optional<std::filesystem::path> out;       // headless only: snapshots and transcript.jsonl
    bool loginItem = false;
    bool realLoginItems = false;  // XDG autostart instead of the simulated service
    bool help = false;
};

class CommandLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* usageText =
    "usage: Vantelle [--world FILE] [--defaults FILE] [--headless --script FILE --out DIR] [--login-item] "
    "[--real-login-items]";

// The arguments after the program name. Options take their value as the next argument or after
// '='. Throws CommandLineError naming the problem.
AppOptions parseCommandLine(const std::vector<std::string>& arguments);

// The desktop's autostart folder as the login-item service with --real-login-items or when an
// autostart entry started the program; otherwise the machine's own service stays.
void installLoginItems(const AppOptions& options);

int appMain(int argc, char** argv);

}  // namespace vantelle

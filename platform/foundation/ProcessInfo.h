#pragma once
// The running process: its id, its arguments, uptime and the operating-system version. The
// version is a process-wide value that the simulated Mac (and tests) set; it starts at 26.0.0.
#include <compare>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct OperatingSystemVersion {
    int majorVersion = 26;
    int minorVersion = 0;
    int patchVersion = 0;
    bool isAtLeast(int major, int minor = 0, int patch = 0) const {
        return *this >= OperatingSystemVersion{major, minor, patch};
    }
    friend auto operator<=>(const OperatingSystemVersion&, const OperatingSystemVersion&) = default;
};

class ProcessInfo {
public:
    static ProcessInfo& processInfo();

    int processIdentifier() const;

    // The command line, argv[0] first; main() sets it once at start.
    std::vector<std::string> arguments() const;
    void setArguments(std::vector<std::string> arguments);
    void setArguments(int argc, const char* const* argv);
    bool hasArgument(const std::string& argument) const;  // an exact element

    // Monotonic seconds, excluding machine sleep, on the installed clocks.
    double systemUptime() const;

    OperatingSystemVersion operatingSystemVersion() const;
    void setOperatingSystemVersion(OperatingSystemVersion version);
    bool isOperatingSystemAtLeast(OperatingSystemVersion version) const;
    std::string operatingSystemVersionString() const;  // "Version 26.0", "Version 26.0.1"

    // An environment variable, or nothing when unset.
    std::optional<std::string> environmentValue(const std::string& name) const;

private:
    ProcessInfo() = default;
};

}  // namespace platform

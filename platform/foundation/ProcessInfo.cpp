/*
 * Answers questions about the running process through one shared object. The arguments and the
 * system version live in variables of this file, guarded by one mutex, and are handed out as
 * copies so that no reference outlives the lock. The process id, the uptime and the environment
 * are asked for afresh on each call.
 */
#include "platform/foundation/ProcessInfo.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/async/Clocks.h"

namespace platform {

namespace {
// Guards both variables below. It is not recursive, so a method must not call another locking
// method while it holds it.
std::mutex mutex;
std::vector<std::string> currentArguments;
OperatingSystemVersion currentVersion;
}  // namespace

ProcessInfo& ProcessInfo::processInfo() {
    static ProcessInfo info;
    return info;
}

int ProcessInfo::processIdentifier() const { return static_cast<int>(::getpid()); }

std::vector<std::string> ProcessInfo::arguments() const {
    std::lock_guard lock(mutex);
    return currentArguments;
}

void ProcessInfo::setArguments(std::vector<std::string> arguments) {
    std::lock_guard lock(mutex);
    currentArguments = std::move(arguments);
}

void ProcessInfo::setArguments(int argc, const char* const* argv) {
    std::vector<std::string> args;
    // Stops at argc or at the first null pointer, whichever comes first; a null argv gives an
    // empty list.
    for (int i = 0; i < argc && argv && argv[i]; ++i) args.emplace_back(argv[i]);
    setArguments(std::move(args));
}

bool ProcessInfo::hasArgument(const std::string& argument) const {
    std::lock_guard lock(mutex);
    return std::find(currentArguments.begin(), currentArguments.end(), argument) != currentArguments.end();
}

double ProcessInfo::systemUptime() const { return platform::systemUptime(); }

OperatingSystemVersion ProcessInfo::operatingSystemVersion() const {
    std::lock_guard lock(mutex);
    return currentVersion;
}

void ProcessInfo::setOperatingSystemVersion(OperatingSystemVersion version) {
    std::lock_guard lock(mutex);
    currentVersion = version;
}

bool ProcessInfo::isOperatingSystemAtLeast(OperatingSystemVersion version) const {
    // The getter takes and releases the lock, and the comparison runs on its copy: major, then
    // minor, then patch.
    return operatingSystemVersion() >= version;
}

std::string ProcessInfo::operatingSystemVersionString() const {
    // One copy is read for all three parts, so a concurrent change cannot mix two versions in the
    // text.
    OperatingSystemVersion v = operatingSystemVersion();
    std::string text = "Version " + std::to_string(v.majorVersion) + "." + std::to_string(v.minorVersion);
    if (v.patchVersion != 0) text += "." + std::to_string(v.patchVersion);
    return text;
}

std::optional<std::string> ProcessInfo::environmentValue(const std::string& name) const {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    // Copied at once, since the pointer from getenv may not survive a later change to the
    // environment. A variable set to nothing gives an empty string, not none.
    return std::string(v);
}

}  // namespace platform

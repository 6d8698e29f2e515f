/*
 * Checks the process-wide ProcessInfo object: its process id and arguments, its uptime on the
 * virtual clock and its settable system version. Tests share the one object, so those that set
 * arguments or a version set them again before ending. The uptime test needs its runtime alive,
 * since that moves the clock.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/ProcessInfo.h"

using namespace platform;

namespace {

TEST(ProcessInfo, KnowsItsOwnProcessAndArguments) {
    ProcessInfo& info = ProcessInfo::processInfo();
    EXPECT_EQ(info.processIdentifier(), static_cast<int>(::getpid()));
    const char* argv[] = {"/b/Vantelle.app/Contents/MacOS/Vantelle", "--login-item", nullptr};
    info.setArguments(2, argv);
    EXPECT_EQ(info.arguments(), (std::vector<std::string>{"/b/Vantelle.app/Contents/MacOS/Vantelle", "--login-item"}));
    EXPECT_TRUE(info.hasArgument("--login-item"));
    EXPECT_FALSE(info.hasArgument("--login"));  // exact elements only
    // Clears the made-up arguments, which would otherwise stay in the shared object for later
    // tests.
    info.setArguments({});
}

TEST(ProcessInfo, UptimeFollowsTheVirtualClock) {
    VirtualRuntime runtime;
    ProcessInfo& info = ProcessInfo::processInfo();
    double before = info.systemUptime();
    runtime.advance(2.5);
    EXPECT_DOUBLE_EQ(info.systemUptime() - before, 2.5);
    runtime.sleepMachine(std::chrono::seconds(60));  // machine sleep does not count
    EXPECT_DOUBLE_EQ(info.systemUptime() - before, 2.5);
}

TEST(ProcessInfo, OperatingSystemVersionStartsAt26AndCanBeSet) {
    ProcessInfo& info = ProcessInfo::processInfo();
    EXPECT_EQ(info.operatingSystemVersion(), (OperatingSystemVersion{26, 0, 0}));
    // A patch number of 0 is left out of the text, whereas 15.7.3 further down shows all three
    // parts.
    EXPECT_EQ(info.operatingSystemVersionString(), "Version 26.0");

    struct Case {
        OperatingSystemVersion running, required;
        bool atLeast;
    };
    // The first differing part decides: 26.1.0 satisfies 26.0.5 despite its lower patch number,
    // and 14.0.0 misses 14.0.1. Equal versions count as satisfied.
    for (const Case& c : {Case{{26, 0, 0}, {26, 0, 0}, true}, Case{{15, 7, 3}, {26, 0, 0}, false},
                          Case{{26, 1, 0}, {26, 0, 5}, true}, Case{{14, 0, 0}, {14, 0, 1}, false},
                          Case{{27, 0, 0}, {26, 9, 9}, true}}) {
        info.setOperatingSystemVersion(c.running);
        EXPECT_EQ(info.isOperatingSystemAtLeast(c.required), c.atLeast)
            << c.running.majorVersion << "." << c.running.minorVersion << "." << c.running.patchVersion;
    }
    info.setOperatingSystemVersion({15, 7, 3});
    EXPECT_EQ(info.operatingSystemVersionString(), "Version 15.7.3");
    info.setOperatingSystemVersion({});
}

}  // namespace

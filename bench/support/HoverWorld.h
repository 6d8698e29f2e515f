#pragma once
// The hover benchmarks' machine: the built-in display and an external one above it, `applications`
// applications, the first (pid firstPID, in front) with `listedWindows` windows and `otherWindows`
// spread over the rest. Every tenth window is minimized and another tenth sits on a second Space.
#include <cstdint>
#include <string>

#include "platform/sim/World.h"

namespace hoverbench {

inline constexpr std::int32_t firstPID = 700;

inline void addWindows(platform::sim::World& w, std::int32_t pid, int count) {
    for (int i = 0; i < count; ++i) {
        platform::sim::SimWindow win;
        win.ownerPID = pid;
        win.title = "Document " + std::to_string(i + 1) + " \u2014 Project";
        win.frame = {40.0 + 23 * (i % 20), 60.0 + 17 * (i % 20), 700.0 + 7 * (i % 5), 480.0 + 5 * (i % 3)};
        win.minimized = i % 10 == 2;
        if (i % 10 == 7) win.spaces = {2};
        w.windows.push_back(win);
    }
}

inline platform::sim::World hoverWorld(int applications, int listedWindows, int otherWindows) {
    using namespace platform::sim;
    World w;
    w.screens = {makeScreen(1, "Built-in Display", {0, 0, 1512, 982}, 2, {1, 2}),
                 makeScreen(2, "External Display", {1000, 982, 1920, 1080}, 1, {3})};
    for (int a = 0; a < applications; ++a)
        w.apps.push_back(makeInstalledApp(firstPID + a, "com.example.app" + std::to_string(a), "App " + std::to_string(a)));
    addWindows(w, firstPID, listedWindows);
    for (int i = 0; i < otherWindows; ++i) addWindows(w, firstPID + 1 + i % (applications - 1), 1);
    w.frontmostPID = firstPID;
    return w;
}

}  // namespace hoverbench

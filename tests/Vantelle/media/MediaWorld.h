#pragma once
// The demo world on virtual time, with the scripts the players understand.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/async/Task.h"
#include "platform/sim/SimulatedMac.h"
#include "tests/support/Scenarios.h"
#include "tests/support/SimTest.h"

namespace vantelle::testing {

inline const char* const music = "com.apple.Music";
inline const char* const spotify = "com.spotify.client";
inline const char* const vox = "com.coppertino.Vox";

inline std::string command(const std::string& bundle, const std::string& rest) {
    return "tell application id \"" + bundle + "\" to " + rest;
}

class MediaWorld : public vantelletest::SimTest {
protected:
    // Also called again by a test that wants a fresh world.
    void SetUp() override { useWorld(vantelletest::scenarioWorld("demo.json")); }
    void TearDown() override {
        runtime.runUntilIdle();
        SimTest::TearDown();
    }

    platform::sim::PlayerState& player(const std::string& bundle) {
        for (auto& a : mac->world().apps)
            if (a.bundleIdentifier == bundle && a.player) return *a.player;
        throw std::runtime_error("no player " + bundle);
    }
    void changePlayer(const std::string& bundle, const std::function<void(platform::sim::PlayerState&)>& f) {
        mac->changePlayer(bundle, f);
    }
    // Runs the task to its end on virtual time (a minute at most).
    template <class T>
    void finish(const platform::Task<T>& task) {
        ASSERT_TRUE(runtime.runUntil([&] { return task.isFinished(); }, platform::seconds(60)));
    }
    // The machine's own clock, on which the recorder stamps script runs.
    double now() const { return platform::toSeconds(platform::ContinuousClock::now().sinceOrigin); }
};

}  // namespace vantelle::testing

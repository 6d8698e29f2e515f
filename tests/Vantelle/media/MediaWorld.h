#pragma once
// The demo world on virtual time, with the scripts the players understand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/async/Task.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/sim/SimulatedMac.h"

namespace vantelle::testing {

inline const char* const music = "com.apple.Music";
inline const char* const spotify = "com.spotify.client";
inline const char* const vox = "com.coppertino.Vox";

inline std::string command(const std::string& bundle, const std::string& rest) {
    return "tell application id \"" + bundle + "\" to " + rest;
}

class MediaWorld : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::path demo = platform::sim::defaultScenarioPath();
        if (const char* root = std::getenv("VANTELLE_SOURCE_DIR"); root && *root)
            demo = std::filesystem::path(root) / "scenarios" / "demo.json";
        mac = platform::sim::SimulatedMac::fromScenarioFile(demo);
        mac->install();
    }
    void TearDown() override {
        runtime.runUntilIdle();
        mac.reset();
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
    double now() const { return platform::toSeconds(platform::ContinuousClock::now().sinceOrigin); }

    platform::VirtualRuntime runtime;
    std::unique_ptr<platform::sim::SimulatedMac> mac;
};

}  // namespace vantelle::testing

#pragma once
// The one test environment of the tests that run on the simulated Mac: a virtual runtime and a
// machine installed on it, replaced on request, and virtual time measured from the fixture's start.
#include <gtest/gtest.h>

#include <memory>

#include "platform/async/Clocks.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/Bundle.h"
#include "platform/sim/SimulatedMac.h"

namespace vantelletest {

// The built program's bundle: tests that run the program in-process run as it, so the machine
// knows the program by the identity its Info.plist gives.
inline platform::Bundle programBundle() { return platform::Bundle(VANTELLE_APP_BUNDLE_VALUE); }

class SimTest : public ::testing::Test {
protected:
    SimTest() { platform::Bundle::setMain(programBundle()); }
    ~SimTest() override { platform::Bundle::setMain(std::nullopt); }

    platform::VirtualRuntime runtime;
    std::unique_ptr<platform::sim::SimulatedMac> mac;

    void TearDown() override { uninstallMac(); }

    // Installs a machine on `world`. The old machine goes first, so the new one may well take its
    // address.
    void useWorld(platform::sim::World world) { useMachine(nullptr, std::move(world)); }
    void useMachine(std::unique_ptr<platform::sim::SimulatedMac> machine) {
        uninstallMac();
        mac = std::move(machine);
        if (mac) mac->install();
    }
    void uninstallMac() {
        if (mac) mac->uninstall();
        mac.reset();
    }

    void advance(double secondsValue) { runtime.advance(secondsValue); }
    // Virtual seconds since the fixture was made.
    double elapsed() const { return platform::toSeconds(runtime.continuousNow() - start_); }

private:
    void useMachine(std::nullptr_t, platform::sim::World world) {
        uninstallMac();
        mac = std::make_unique<platform::sim::SimulatedMac>(std::move(world));
        mac->install();
    }

    platform::Duration start_ = runtime.continuousNow();
};

}  // namespace vantelletest

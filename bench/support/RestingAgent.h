#pragma once
// The agent at rest, for the idle benchmarks: the demo world started as a login item with the
// welcome done, pointer still off the Dock, no panel, on the real runtime (Qt's event loop, real
// time); and the bare Qt loop with one 30 Hz timer it is compared with, measured in the same run.
#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>

#include <benchmark/benchmark.h>

#include "Vantelle/core/AppDelegate.h"
#include "Vantelle/core/WindowingAppShell.h"
#include "Vantelle/panel/PreviewPanelViews.h"
#include "platform/async/RealRuntime.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/sim/CpuMeter.h"
#include "platform/sim/SimulatedMac.h"

namespace idlebench {

// 30 s, or VANTELLE_IDLE_SECONDS.
inline double idleSeconds() {
    if (const char* s = std::getenv("VANTELLE_IDLE_SECONDS")) {
        const double v = std::atof(s);
        if (v > 0 && v < 3600) return v;
    }
    return 30;
}

// Runs Qt's event loop for `seconds` of real time.
inline void runLoop(double seconds) {
    QTimer::singleShot(int(seconds * 1000), [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
}

// Process CPU seconds of a bare loop with one 30 Hz timer over `seconds`.
inline double measureBareLoop(double seconds) {
    QTimer timer;
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(1000 / 30);
    const double start = platform::sim::CpuMeter::processSeconds();
    runLoop(seconds);
    benchmark::DoNotOptimize(ticks);
    return platform::sim::CpuMeter::processSeconds() - start;
}

class RestingAgent {
public:
    RestingAgent() : mac_(platform::sim::SimulatedMac::fromScenarioFile(platform::sim::defaultScenarioPath())) {
        {
            auto lock = mac_->lock();
            mac_->world().system.arguments = {"Vantelle", "--login-item"};
            mac_->world().pointer.location = {700, 500};
        }
        mac_->install();
        defaults_->set(vantelle::WelcomePolicy::completedKey, true);
        platform::UserDefaults::setStandard(defaults_);
        vantelle::PreviewPanelViewFactory::install(&views_);
    }
    ~RestingAgent() {
        vantelle::PreviewPanelViewFactory::install(nullptr);
        platform::UserDefaults::setStandard(nullptr);
        mac_->uninstall();
    }
    RestingAgent(const RestingAgent&) = delete;
    RestingAgent& operator=(const RestingAgent&) = delete;

    platform::sim::SimulatedMac& mac() { return *mac_; }

    // Launches the agent, waits out the start-up warm-up (it comes 2 s after the start) and
    // returns the process CPU seconds of the next `seconds`. `atStart` and `atEnd` run at the two
    // ends of that time, while the agent runs.
    double rest(double seconds, const std::function<void()>& atStart = {}, const std::function<void()>& atEnd = {}) {
        vantelle::WindowingAppShell shell;
        vantelle::AppDelegate delegate(shell, defaults_);
        delegate.applicationDidFinishLaunching();
        runLoop(3);
        if (atStart) atStart();
        const double start = platform::sim::CpuMeter::processSeconds();
        runLoop(seconds);
        const double cpu = platform::sim::CpuMeter::processSeconds() - start;
        if (atEnd) atEnd();
        delegate.applicationWillTerminate();
        return cpu;
    }

private:
    platform::RealRuntime runtime_;
    std::unique_ptr<platform::sim::SimulatedMac> mac_;
    std::shared_ptr<platform::UserDefaults> defaults_ = std::make_shared<platform::UserDefaults>();
    vantelle::PreviewPanelViews views_;
};

}  // namespace idlebench

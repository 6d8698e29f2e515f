#pragma once
// A small machine for the backdrop tests: a Retina laptop screen and a wide external screen to its
// right, an editor with a window on each, and a fixture that runs the capture on virtual time.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "Vantelle/surface/PreviewBackgroundCapture.h"
#include "platform/foundation/Log.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/system/SystemError.h"
#include "tests/support/SimTest.h"

namespace backdroptest {

using namespace platform;
using namespace platform::sim;
using vantelle::PreviewBackgroundCapture;
using Sample = PreviewBackgroundCapture::Sample;

inline constexpr std::int32_t editorPID = 503;
inline const Rect laptop(0, 0, 1512, 982);
inline const Rect external(1512, 0, 3840, 2160);
inline const Rect onLaptop(100, 100, 400, 300);
inline const Rect onExternal(2000, 500, 700, 330);

inline World backdropWorld() {
    World w;
    w.screens = {makeScreen(1, "Built-in Retina Display", laptop, 2), makeScreen(2, "External Display", external, 1)};
    w.apps.push_back(makeInstalledApp(editorPID, "com.example.Editor", "Editor"));
    SimWindow a = makeWindow(201, editorPID, "Report", {200, 120, 600, 400});
    a.contentColor = {1, 0, 0, 1};
    w.windows.push_back(a);
    SimWindow b = makeWindow(202, editorPID, "Wide", {2200, 800, 900, 600});
    b.contentColor = {0, 0, 1, 1};
    w.windows.push_back(b);
    w.frontmostPID = editorPID;
    return w;
}

inline long errorCode(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const DomainError& d) {
        return d.code();
    } catch (const CancellationError&) {
        return -1;
    } catch (...) {
        return 0;
    }
}

class CaptureFixture : public vantelletest::SimTest {
protected:
    LogCapture logs;
    std::vector<std::int64_t> previewPanels;
    std::unique_ptr<PreviewBackgroundCapture> capture;

    void SetUp() override { start(backdropWorld()); }
    void TearDown() override {
        capture.reset();
        runtime.runUntilIdle();
        SimTest::TearDown();
    }
    void start(World world) {
        useWorld(std::move(world));
        capture = std::make_unique<PreviewBackgroundCapture>([this] { return previewPanels; });
    }

    // Starts a capture and lets it run as far as it can now.
    Task<std::optional<Sample>> begin(Rect frame) {
        auto t = capture->capture(frame);
        runtime.runUntilIdle();
        return t;
    }
    // A capture that finished now: its sample (absent or present).
    std::optional<Sample> now(Rect frame) {
        auto t = begin(frame);
        EXPECT_TRUE(t.isFinished());
        return t.result();
    }
    // The error a finished capture ended with (0 for none, -1 for cancellation).
    static long failure(const Task<std::optional<Sample>>& t) {
        EXPECT_TRUE(t.isFinished());
        try {
            t.result();
        } catch (...) {
            return errorCode(std::current_exception());
        }
        return 0;
    }
    // A sample once the stream has delivered its first complete frame.
    Sample running(Rect frame) {
        now(frame);
        runtime.advance(0.2);
        auto s = now(frame);
        EXPECT_TRUE(s);
        return s ? *s : Sample{};
    }
    const StreamRecord& lastStream() const { return mac->recorder().streams.back(); }
};

}  // namespace backdroptest

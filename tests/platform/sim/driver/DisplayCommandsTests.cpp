// The driver's display commands, display streams in the transcript, and scenarios built on a
// base world.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/async/SerialExecutor.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/ScriptDriver.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/sim/Transcript.h"
#include "platform/system/SystemError.h"
#include "tests/platform/sim/driver/TestWorld.h"
#include "tests/support/SimTest.h"

namespace platform::sim {
namespace {

using namespace testing;

// Holds a machine with the small test world, plus one transcript and one driver that last for the
// whole test.
class DisplayCommands : public vantelletest::SimTest {
protected:
    DisplayCommands() { useWorld(smallWorld()); }
    // The driver goes before the machine it drives.
    void TearDown() override {
        driver.reset();
        SimTest::TearDown();
    }

    void run(const std::string& text) {
        // Made on the first run, so a test can still adjust the world before it. Later runs use
        // the same driver and transcript, so entries pile up: a second run's entries follow those
        // of the first.
        if (!driver) driver = std::make_unique<ScriptDriver>(*mac, runtime, transcript, ScriptDriver::Options{});
        driver->run(Script::parse(text, "display.script"));
    }

    // Declared before the driver, so it is destroyed after the driver that was given it.
    Transcript transcript;
    std::unique_ptr<ScriptDriver> driver;
};

TEST(DisplayCommandParsing, BadLinesFailBeforeAnythingRuns) {
    // The lines cover a missing number, a zero width, ids that are not a number or zero, scales
    // that are zero or a word, an unknown property, a missing title, and coordinates that are no
    // number or too large.
    for (const char* line : {"screen 1 frame 0 0 100", "screen 1 frame 0 0 0 100", "screen x scale 2", "screen 0 scale 2",
                             "screen 1 scale 0", "screen 1 scale nine", "screen 1 tilt 3", "move-window 10 20", "move-window a 20 Inbox",
                             "move-window 10 2e7 Inbox"}) {
        // No machine exists in this test: the error has to come from parsing alone, although the
        // line before is valid.
        EXPECT_THROW(Script::parse(std::string("wait 1\n") + line + "\n", "bad.script"), ScriptError) << line;
    }
    const Script ok = Script::parse("screen 2 frame 1440 0 1920 1080\nscreen 1 scale 1\nmove-window 10 20 \"Big Inbox\"\n", "ok.script");
    ASSERT_EQ(ok.commands.size(), 3u);
    EXPECT_EQ(ok.commands[0].kind, ScriptCommand::Kind::screen);
    EXPECT_EQ(ok.commands[2].kind, ScriptCommand::Kind::moveWindow);
    // Quotes hold a title with spaces together and are not part of the text.
    EXPECT_EQ(ok.commands[2].text, "Big Inbox");
}

TEST_F(DisplayCommands, ScreensAndWindowsMoveAndTheTranscriptSaysSo) {
    run("screen 2 frame 1440 0 1920 1080\nscreen 1 scale 1\nmove-window 50 60 Shopping\n");
    {
        // The world is read under the machine's lock, and the braces release it before the next
        // run.
        auto lock = mac->lock();
        EXPECT_EQ(mac->world().screens[1].frame, Rect(1440, 0, 1920, 1080));
        EXPECT_EQ(mac->world().screens[0].backingScale, 1);
        // The command gives only a position, so the window keeps its size of 600 by 400.
        EXPECT_EQ(mac->world().window(notesWindow)->frame, Rect(50, 60, 600, 400));
    }
    const auto changes = transcript.entriesNamed("screens-changed");
    // One entry for each screen command and none for the moved window. Each entry lists the
    // screens by position, so screen 2 is found at index 1.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0]["screens"][1]["frame"], (nlohmann::ordered_json{1440, 0, 1920, 1080}));
    EXPECT_EQ(changes[1]["screens"][0]["scale"], 1);

    // This line and the next are well formed and parse; they fail when run, as no such window or
    // screen exists.
    EXPECT_THROW(run("move-window 1 1 Nothing\n"), ScriptError);
    EXPECT_THROW(run("screen 9 scale 2\n"), ScriptError);
}

// Discards the frames, since the test looks only at the transcript.
class Output final : public SCStreamOutput {
public:
    void didOutputSampleBuffer(SCStream&, const CMSampleBuffer&, SCStreamOutputType) override {}
};

TEST_F(DisplayCommands, StreamsStartAndStopInTheTranscript) {
    // Set before the capture starts: the stream then fails by itself one second in.
    mac->world().timing.streamFailAfter = 1.0;
    SCDisplay display;
    display.displayID = 1;
    SCRunningApplication dock{"com.apple.dock", "Dock", 0};
    SCWindow exception;
    exception.windowID = 77;
    SCStreamConfiguration config;
    config.width = 1440;
    config.height = 900;
    // The stream is given a plain pointer to this queue, so the queue is declared first and
    // destroyed last.
    SerialExecutor queue("frames");
    auto stream = mac->screenCapture().makeStream(SCContentFilter::forDisplay(display, {dock}, {exception}), config, {});
    stream->addStreamOutput(std::make_shared<Output>(), SCStreamOutputType::screen, &queue);
    stream->startCapture({});
    // The waits add up to 1.5 seconds, enough to pass the failure at 1.0.
    run("wait 0.5\nwait 1\n");
    const auto started = transcript.entriesNamed("stream-started");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0]["display"], 1);
    EXPECT_EQ(started[0]["size"], (nlohmann::ordered_json{1440, 900}));
    EXPECT_EQ(started[0]["excluded"], (nlohmann::ordered_json{"com.apple.dock"}));
    EXPECT_EQ(started[0]["exceptions"], (nlohmann::ordered_json{77}));
    const auto stopped = transcript.entriesNamed("stream-stopped");
    ASSERT_EQ(stopped.size(), 1u);  // a second after it started, with the system's error
    EXPECT_EQ(stopped[0]["error"], -3821);
    EXPECT_DOUBLE_EQ(stopped[0]["t"].get<double>(), 1.0);

    // Stopped by its owner: no error.
    auto again = mac->screenCapture().makeStream(SCContentFilter::forDisplay(display, {}, {}), config, {});
    again->startCapture({});
    // Well short of the one second after which this stream would fail too, so the stop below is
    // the owner's.
    run("wait 0.1\n");
    again->stopCapture({});
    run("wait 0.1\n");
    const auto all = transcript.entriesNamed("stream-stopped");
    // The first entry is still the failed stream's; the new one is at index 1.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_FALSE(all[1].contains("error"));
}

// A scenario may name a base world beside it; its own top-level keys replace the base's.
TEST(ScenarioBase, TopLevelKeysReplaceTheBasesAndBadBasesAreRefused) {
    const auto dir = std::filesystem::temp_directory_path() / "vantelle-scenario-base";
    std::filesystem::create_directories(dir);
    // Opening the file this way empties it first, so files left by an earlier run don't matter.
    auto write = [&](const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; };
    write("base.json", R"({"screens": [{"id": 1, "frame": [0, 0, 800, 600]}], "permissions": {"screenRecording": true},
                          "appearance": {"dark": true}})");
    write("child.json", R"({"base": "base.json", "permissions": {"screenRecording": false}})");
    write("grandchild.json", R"({"base": "child.json", "appearance": {"dark": false}})");
    write("outside.json", R"({"base": "../base.json"})");
    write("missing.json", R"({"base": "nowhere.json"})");
    write("loopA.json", R"({"base": "loopB.json"})");
    write("loopB.json", R"({"base": "loopA.json"})");
    write("number.json", R"({"base": 3})");

    // Takes its permissions from its own file, and its appearance and its one screen from the
    // base.
    const World child = loadScenario(dir / "child.json");
    EXPECT_FALSE(child.permissions.screenRecordingGranted);
    EXPECT_TRUE(child.appearance.dark);
    ASSERT_EQ(child.screens.size(), 1u);
    EXPECT_EQ(child.screens[0].frame, Rect(0, 0, 800, 600));
    // Goes through two bases: the refused permission comes from child.json, the light appearance
    // from its own file.
    const World grandchild = loadScenario(dir / "grandchild.json");
    EXPECT_FALSE(grandchild.permissions.screenRecordingGranted);
    EXPECT_FALSE(grandchild.appearance.dark);

    // These cover a base outside the directory, one that doesn't exist, two files naming each
    // other, and a value that isn't text. The loop must end in an error, not in endless loading.
    for (const char* bad : {"outside.json", "missing.json", "loopA.json", "number.json"}) {
        try {
            loadScenario(dir / bad);
            ADD_FAILURE() << bad;
        } catch (const ScenarioError& e) {
            EXPECT_EQ(e.pointer(), "/base") << bad << ": " << e.description();
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace platform::sim

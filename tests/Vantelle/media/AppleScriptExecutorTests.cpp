// The script path: time-out wrapping, literals, reply reading, and the executor on the
// simulated players (one script at a time, in order, a stuck player's time passing on the script
// thread alone, callers resuming only once their script is done).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MediaWorld.h"
#include "Vantelle/media/AppleScriptExecutor.h"
#include "Vantelle/media/AppleScriptRunner.h"
#include "platform/async/Patterns.h"

namespace vantelle::testing {
namespace {

using platform::AppleEventDescriptor;
using platform::Task;

TEST(AppleScriptRunner, TimedSource) {
    struct Case {
        const char* source;
        int seconds;
        std::string want;
    };
    // The limit is held to 1 to 30 seconds: 0 and -7 become 1, and 45 becomes 30. A script that
    // already has its own block comes back unchanged, even with 99 seconds, so blocks are never
    // nested.
    const Case cases[] = {
        {"return 1", 5, "with timeout of 5 seconds\nreturn 1\nend timeout"},
        {"return 1", 0, "with timeout of 1 seconds\nreturn 1\nend timeout"},
        {"return 1", -7, "with timeout of 1 seconds\nreturn 1\nend timeout"},
        {"return 1", 1, "with timeout of 1 seconds\nreturn 1\nend timeout"},
        {"return 1", 30, "with timeout of 30 seconds\nreturn 1\nend timeout"},
        {"return 1", 45, "with timeout of 30 seconds\nreturn 1\nend timeout"},
        {"a\nb", 2, "with timeout of 2 seconds\na\nb\nend timeout"},
        // Already bounded, whatever the number and the case.
        {"with timeout of 99 seconds\nreturn 1\nend timeout", 5, "with timeout of 99 seconds\nreturn 1\nend timeout"},
        {"WITH TIMEOUT OF 3 SECONDS\nbeep\nEND TIMEOUT", 5, "WITH TIMEOUT OF 3 SECONDS\nbeep\nEND TIMEOUT"},
        // "with timeout" alone is not the block.
        {"-- with timeout\nbeep", 5, "with timeout of 5 seconds\n-- with timeout\nbeep\nend timeout"},
    };
    for (const auto& c : cases) EXPECT_EQ(AppleScriptRunner::timedSource(c.source, c.seconds), c.want) << c.source;
    // A one-line command gives exactly three lines.
    const std::string wrapped = AppleScriptRunner::timedSource(command(music, "playpause"), 5);
    // Two line breaks separate three lines: the opening, the command and the closing.
    EXPECT_EQ(std::count(wrapped.begin(), wrapped.end(), '\n'), 2);
}

TEST(AppleScriptRunner, StringLiteral) {
    struct Case {
        std::string text, want;
    };
    // Backslashes and quotes each get a backslash in front, and line breaks become the
    // two-character escapes \r and \n, so a literal stays on one line. The bytes of accented
    // letters pass through unchanged.
    const Case cases[] = {
        {"\\\"", "\"\\\\\\\"\""},  // backslash, quote → six characters
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"a\r\nb", "\"a\\r\\nb\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
    };
    for (const auto& c : cases) EXPECT_EQ(AppleScriptRunner::stringLiteral(c.text), c.want) << c.text;
    // Two characters become four, and the enclosing quotes make six.
    EXPECT_EQ(AppleScriptRunner::stringLiteral("\\\"").size(), 6u);
}

TEST(AppleScriptReplies, ReadWithDefaults) {
    using D = AppleEventDescriptor;
    // One item of each kind a reply can carry. Positions count from 1, so the song title is item 1
    // and the numeric text item 6.
    const D reply = D::list({D::text("Song"), D::int32(42), D::real(215.5), D::boolean(true), D::missingValue(), D::text("12.5")});
    EXPECT_EQ(listItems(reply).size(), 6u);
    EXPECT_TRUE(listItems(D::list({})).empty());
    // A reply that is not a list reads as having no items, so callers need no check of their own
    // before indexing.
    EXPECT_TRUE(listItems(D::text("not a list")).empty());

    struct Case {
        const char* what;
        D reply;
        std::int64_t index;
        std::string text;
        std::int64_t integer;
        double number;
        bool truth;
    };
    // Each position is read in all four ways. Integers round, so 215.5 gives 216 and the text
    // "12.5" gives 13. Numeric text converts to numbers but not to true, whereas the number 42
    // does count as true. A missing value, a position outside the list and a reply that is no list
    // all give the caller's fallback text, zero or false.
    const Case cases[] = {
        {"text", reply, 1, "Song", 0, 0, false},
        {"integer", reply, 2, "42", 42, 42, true},
        {"real", reply, 3, "215.5", 216, 215.5, true},
        {"boolean", reply, 4, "true", 1, 1, true},
        {"missing value", reply, 5, "fallback", 0, 0, false},
        {"number as text", reply, 6, "12.5", 13, 12.5, false},
        {"index 0", reply, 0, "fallback", 0, 0, false},
        {"past the end", D::list({D::int32(1), D::int32(2), D::int32(3), D::int32(4)}), 9, "fallback", 0, 0, false},
        {"negative", reply, -1, "fallback", 0, 0, false},
        {"not a list", D::text("x"), 1, "fallback", 0, 0, false},
        {"null reply", D(), 1, "fallback", 0, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stringAt(c.reply, c.index, "fallback"), c.text) << c.what;
        EXPECT_EQ(integerAt(c.reply, c.index), c.integer) << c.what;
        EXPECT_EQ(doubleAt(c.reply, c.index), c.number) << c.what;
        EXPECT_EQ(booleanAt(c.reply, c.index), c.truth) << c.what;
    }
}

// An execution error carries the message it was given word for word, while an unexpected result
// has one fixed text.
TEST(AppleScriptRunnerError, Descriptions) {
    EXPECT_EQ(AppleScriptRunnerError::execution("Not authorized.").description(), "Not authorized.");
    EXPECT_EQ(AppleScriptRunnerError::unexpectedResult().description(),
              "The application returned an unexpected automation response.");
}

class Executor : public MediaWorld {};

// The failure of a finished task, as the runner reports it.
std::string failureOf(const Task<AppleEventDescriptor>& task) {
    try {
        // Throws the task's stored failure again, so the task must be finished before this is
        // called.
        task.result();
    } catch (const AppleScriptRunnerError& e) {
        // Checked here, so each test that expects a message also checks the kind of error.
        EXPECT_EQ(e.kind(), AppleScriptRunnerError::Kind::execution);
        return e.description();
    } catch (const std::exception& e) {
        // The prefix keeps a foreign exception from passing for a script error that happens to
        // have the same text.
        return std::string("other: ") + e.what();
    }
    return "success";
}

TEST_F(Executor, ScriptsFromTwoTasksRunBackToBackOnASlowPlayer) {
    // Two seconds for each script make an overlap visible: scripts run together would both end at
    // 2 s instead of at 2 and 4.
    changePlayer(music, [](auto& p) { p.latency = 2; });
    const double t0 = now();
    std::vector<std::string> order;
    auto first = platform::spawn([&]() -> Task<void> {
        auto r = AppleScriptRunner::execute(command(music, "return sound volume"));
        co_await r;
        order.push_back("first");
    });
    auto second = platform::spawn([&]() -> Task<void> {
        auto r = AppleScriptRunner::execute(command(music, "set sound volume to 30"));
        co_await r;
        order.push_back("second");
    });
    // Waits only for the second task. That the first has finished as well follows from the order
    // of the queue.
    finish(second);
    ASSERT_TRUE(first.isFinished());
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    const auto& runs = mac->recorder().scriptRuns;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].kind, "volume-read");
    EXPECT_DOUBLE_EQ(runs[0].start - t0, 0);
    EXPECT_DOUBLE_EQ(runs[0].end - t0, 2);
    EXPECT_EQ(runs[1].kind, "volume-write");
    EXPECT_DOUBLE_EQ(runs[1].start - t0, 2);
    EXPECT_DOUBLE_EQ(runs[1].end - t0, 4);
    EXPECT_EQ(player(music).volume, 30);
    // The full texts went out, each in its time-out block.
    ASSERT_EQ(mac->recorder().scripts.size(), 2u);
    // No time-out was passed to the runner, so the 5 seconds in the block are its default.
    EXPECT_EQ(mac->recorder().scripts[1], "with timeout of 5 seconds\n" + command(music, "set sound volume to 30") + "\nend timeout");
}

TEST_F(Executor, AStuckPlayerHoldsTheScriptThreadButNotTheMainThread) {
    changePlayer(spotify, [](auto& p) { p.stuck = true; });
    const double t0 = now();
    // Both scripts are handed over at the same moment, and the second is meant for another player.
    // It has to wait all the same, because the queue is shared by all players.
    auto stuck = AppleScriptRunner::execute(command(spotify, "playpause"));
    auto after = AppleScriptRunner::execute(command(music, "return sound volume"));
    double fired = -1;
    platform::MainQueue::shared().postAfter(platform::seconds(1), [&] { fired = now() - t0; });
    runtime.advance(1.0);
    EXPECT_DOUBLE_EQ(fired, 1.0);  // on time, while the script thread waits
    EXPECT_FALSE(stuck.isFinished());
    // This brings the clock to 4.9 s, and the next step to exactly 5 s, where the time-out block
    // ends the stuck script.
    runtime.advance(3.9);
    EXPECT_FALSE(stuck.isFinished());
    runtime.advance(0.1);
    ASSERT_TRUE(stuck.isFinished());
    EXPECT_EQ(failureOf(stuck), "Spotify got an error: AppleEvent timed out.");
    finish(after);
    // The volume comes back as a bare number, so it is put in a one-item list for the reader,
    // which takes only lists.
    EXPECT_EQ(doubleAt(AppleEventDescriptor::list({after.result()}), 1), 60);
    const auto& runs = mac->recorder().scriptRuns;
    ASSERT_EQ(runs.size(), 2u);
    // The system's number for an Apple event that timed out, matching the message above.
    EXPECT_EQ(runs[0].outcome, -1712);
    EXPECT_DOUBLE_EQ(runs[0].end - t0, 5);
    EXPECT_DOUBLE_EQ(runs[1].start - t0, 5);  // it waited in the queue
}

TEST_F(Executor, ACancelledCallerResumesOnlyAfterItsScript) {
    // Three seconds leave room to cancel at 1 s, look at 2 s and see the script end at 3 s.
    changePlayer(music, [](auto& p) { p.latency = 3; });
    const double t0 = now();
    double resumed = -1;
    bool sawCancellation = false;
    auto task = platform::spawn([&]() -> Task<void> {
        auto r = AppleScriptRunner::execute(command(music, "next track"));
        co_await r;
        // Reached only if the await returns normally; had the cancellation surfaced as an
        // exception, this would stay at -1.
        resumed = now() - t0;
        // The caller learns of the cancellation by asking, after its script is done.
        sawCancellation = platform::isCancelled();
    });
    runtime.advance(1.0);
    task.cancel();
    runtime.advance(1.0);
    // A full second after the cancellation the caller is still suspended, since a script that has
    // started cannot be called back.
    EXPECT_EQ(resumed, -1);
    runtime.advance(1.0);
    EXPECT_DOUBLE_EQ(resumed, 3);
    EXPECT_TRUE(sawCancellation);
    // The script ran to its end: the command took effect.
    EXPECT_EQ(player(music).current, 1u);
}

TEST_F(Executor, ThePlayersCarryOutEveryCommand) {
    struct Case {
        const char* bundle;
        std::string rest;
        std::function<void(const platform::sim::PlayerState&)> check;
    };
    // The checks read the player's state after the script, not its reply. Values out of range are
    // clamped: 999 ends at the track's 300 seconds, -3 at 0 and a volume of 140 at 100. The long
    // fraction sent to VOX has to arrive with every digit intact.
    const Case cases[] = {
        {music, "playpause", [](auto& p) { EXPECT_EQ(p.state, "paused"); }},
        {spotify, "playpause", [](auto& p) { EXPECT_EQ(p.state, "playing"); }},
        {vox, "playpause", [](auto& p) { EXPECT_EQ(p.state, "playing"); }},
        {music, "set player position to 250.5", [](auto& p) { EXPECT_DOUBLE_EQ(p.position, 250.5); }},
        {music, "set player position to 999.0", [](auto& p) { EXPECT_DOUBLE_EQ(p.position, 300); }},  // clamped
        {spotify, "set player position to -3", [](auto& p) { EXPECT_DOUBLE_EQ(p.position, 0); }},
        {music, "set sound volume to 65", [](auto& p) { EXPECT_EQ(p.volume, 65); }},
        {spotify, "set sound volume to 140", [](auto& p) { EXPECT_EQ(p.volume, 100); }},
        {vox, "set player volume to 60.00000000000001", [](auto& p) { EXPECT_EQ(p.volume, 60.00000000000001); }},
        {music, "next track", [](auto& p) { EXPECT_EQ(p.currentTrack()->name, "Gymnop\u00e9die No. 1"); }},
        {spotify, "previous track", [](auto& p) { EXPECT_DOUBLE_EQ(p.position, 0); }},
    };
    for (const auto& c : cases) {
        // Without a new world the commands would build on each other, for example a second
        // playpause on the same player would undo the first.
        SetUp();  // a fresh demo world for each command
        auto task = AppleScriptRunner::execute(command(c.bundle, c.rest));
        finish(task);
        EXPECT_EQ(failureOf(task), "success") << c.rest;
        // Looks at the player only after the task has finished, so the command has already taken
        // effect.
        c.check(player(c.bundle));
        ASSERT_FALSE(mac->recorder().scriptRuns.empty());
        EXPECT_EQ(mac->recorder().scriptRuns.back().outcome, 0) << c.rest;
    }
}

TEST_F(Executor, ProvokedFailuresComeBackAsExecutionErrorsWithTheSystemsMessage) {
    using platform::sim::AutomationPermission;
    using platform::sim::PlayerScriptError;
    // A failure shows in two places: the message reaches the caller through the runner's error,
    // and the number is what the simulated Mac recorded for the run.
    struct Case {
        const char* what;
        std::function<void(MediaWorld&, platform::sim::SimulatedMac&)> provoke;
        std::string source;
        int number;
        std::string message;
    };
    // The failures come from the system, from the permission, from the player and from the script
    // text. A valid command followed by an extra word is refused as a whole, so its number is not
    // applied.
    const Case cases[] = {
        {"not running",
         [](auto&, auto& m) {
             // The world is changed directly here, so the lock is held while the player is marked
             // as ended.
             auto l = m.lock();
             m.world().appWithBundle(vox)->terminated = true;
         },
         command(vox, "playpause"), -600, "VOX got an error: Application isn\u2019t running."},
        {"Automation denied", [](auto&, auto& m) { m.setAutomation(music, AutomationPermission::denied); },
         command(music, "playpause"), -1743, "Not authorized to send Apple events to Music."},
        {"Automation refused at the prompt",
         [](auto&, auto& m) {
             // The permission is still open and the user's answer is set to no, so the script
             // first meets the prompt and then fails with the same number as a permission denied
             // beforehand.
             m.changePlayer(spotify, [](auto& p) {
                 p.automation = AutomationPermission::notDetermined;
                 p.automationAnswer = AutomationPermission::denied;
             });
         },
         command(spotify, "next track"), -1743, "Not authorized to send Apple events to Spotify."},
        {"a script error of the player",
         [](auto&, auto& m) {
             // This message has no "got an error" in front, which shows that the runner passes on
             // the player's words and adds nothing.
             m.changePlayer(music, [](auto& p) { p.scriptErrors.push_back(PlayerScriptError{"seek", -10000, "Music can\u2019t seek now.", 1}); });
         },
         command(music, "set player position to 12.0"), -10000, "Music can\u2019t seek now."},
        {"an unknown text", [](auto&, auto&) {}, command(music, "shuffle everything"), -2741,
         "Expected end of line but found identifier."},
        {"a number with something after it", [](auto&, auto&) {}, command(music, "set sound volume to 40 now"), -2741,
         "Expected end of line but found identifier."},
    };
    for (const auto& c : cases) {
        // A denied permission or an ended player must not carry over into the next row.
        SetUp();
        c.provoke(*this, *mac);
        auto task = AppleScriptRunner::execute(c.source);
        finish(task);
        EXPECT_EQ(failureOf(task), c.message) << c.what;
        ASSERT_FALSE(mac->recorder().scriptRuns.empty()) << c.what;
        EXPECT_EQ(mac->recorder().scriptRuns.back().outcome, c.number) << c.what;
    }
}

TEST_F(Executor, TheFirstScriptAsksForAutomationOnce) {
    changePlayer(music, [](auto& p) { p.automation = platform::sim::AutomationPermission::notDetermined; });
    // The first run meets the open permission and the second the stored answer. Both succeed, but
    // only one prompt is counted.
    for (int i = 0; i < 2; ++i) {
        auto task = AppleScriptRunner::execute(command(music, "return sound volume"));
        finish(task);
        EXPECT_EQ(failureOf(task), "success");
    }
    EXPECT_EQ(mac->recorder().automationPrompts, 1);
}

TEST_F(Executor, AScriptThatCannotBeMadeFailsToCompile) {
    // Calls the executor directly, because the runner would put its time-out block around the
    // source and the text would no longer arrive as given.
    auto task = AppleScriptExecutor::shared().execute("");
    finish(task);
    EXPECT_EQ(failureOf(task), "Unable to compile AppleScript.");
}

TEST_F(Executor, AnErrorWithoutMessageIsDescribedWhole) {
    // The handler answers in place of the simulated players, so the source below does not matter.
    mac->appleScriptHandler = [](const std::string&) {
        platform::AppleScriptResult r;
        // Only the number is filled in. With no message to show, the description falls back to the
        // whole dictionary as text, so the number is not lost.
        r.error = platform::Dictionary{{platform::NSAppleScriptErrorNumber, platform::Value(-42)}};
        return r;
    };
    auto task = AppleScriptRunner::execute("return 1");
    finish(task);
    EXPECT_EQ(failureOf(task), "{NSAppleScriptErrorNumber = -42}");
}

}  // namespace
}  // namespace vantelle::testing

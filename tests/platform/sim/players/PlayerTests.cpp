// The simulated media players: their world keys, the clock moving them, the replies in their
// dictionaries' shapes, their failures, the driver's player command and the transcript lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "Vantelle/media/MusicPreviewProvider.h"
#include "platform/async/SerialExecutor.h"
#include "platform/graphics/ImageIO.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/ScriptDriver.h"
#include "platform/sim/SimPlayers.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/sim/Transcript.h"
#include "tests/support/SimTest.h"

namespace platform::sim {
namespace {

// Tests simulated media players from the scenario text that describes them to the scripts that
// read them. This helper wraps a player's JSON in a minimal world with one screen and one
// application, which is why the error pointers below start with /apps/0/player. The fixture loads
// such a world, moves a simulated clock, and compares the player's state, script replies, recorder
// entries and transcript lines. Stored state lags behind the clock until the players are settled,
// so the order of advancing, settling and reading matters.
std::string world(const std::string& player, const std::string& bundle = "com.apple.Music", const std::string& name = "Music") {
    return R"({"screens": [{"id": 1, "frame": [0, 0, 1440, 900]}], "apps": [{"pid": 400, "bundleIdentifier": ")" + bundle +
           R"(", "name": ")" + name + R"(", "player": )" + player + "}]}";
}

TEST(PlayerScenario, BadKeysNameTheFileThePlaceAndTheProblem) {
    // The pointer must match exactly, while problem is only a part of the message, so wording
    // around it may change. In the range case, one track allows index 0 alone, so a current of 1
    // is already outside.
    struct Case {
        const char* what;
        std::string player;
        const char* pointer;
        const char* problem;
    };
    const Case cases[] = {
        {"unknown key", R"({"shuffle": true})", "/apps/0/player/shuffle", "unknown key"},
        {"both forms", R"({"track": "A", "tracks": []})", "/apps/0/player", "either"},
        {"one-track keys without a name", R"({"artist": "A"})", "/apps/0/player", "\"track\""},
        {"a track without a name", R"({"tracks": [{"artist": "A"}]})", "/apps/0/player/tracks/0", "\"name\""},
        {"current out of range", R"({"tracks": [{"name": "A"}], "current": 1})", "/apps/0/player/current", "outside"},
        {"a position without a track", R"({"position": 3})", "/apps/0/player/position", "current track"},
        {"a unit volume above 1", R"({"volumeScale": "unit", "volume": 40})", "/apps/0/player/volume", "unit scale"},
        {"a percent volume above 100", R"({"volume": 140})", "/apps/0/player/volume", "0…100"},
        {"an unknown scale", R"({"volumeScale": "decibel"})", "/apps/0/player/volumeScale", "bad value"},
        {"a missing property no track has", R"({"tracks": [{"name": "A", "missing": ["colour"]}]})",
         "/apps/0/player/tracks/0/missing/0", "not a track property"},
        {"a script kind no player knows", R"({"scriptErrors": [{"kind": "shuffle"}]})", "/apps/0/player/scriptErrors/0/kind",
         "not a script kind"},
        {"an unanswered prompt", R"({"automationAnswer": "notDetermined"})", "/apps/0/player/automationAnswer", "granted or denied"},
        {"a missing artwork file", R"({"tracks": [{"name": "A", "artworkFile": "nowhere.png"}]})",
         "/apps/0/player/tracks/0/artworkFile", "no such artwork file"},
        {"a negative latency", R"({"latency": -1})", "/apps/0/player/latency", "negative"},
    };
    for (const auto& c : cases) {
        try {
            // Parsing has to throw. If it returns, the next line records a failure and the loop
            // goes on, so one run reports all the cases that were wrongly accepted.
            parseScenario(world(c.player), "players.json");
            ADD_FAILURE() << "no error for " << c.what;
        } catch (const ScenarioError& e) {
            EXPECT_EQ(e.file(), "players.json") << c.what;
            EXPECT_EQ(e.pointer(), c.pointer) << c.what;
            EXPECT_NE(e.problem().find(c.problem), std::string::npos) << c.what << ": " << e.problem();
        }
    }
}

TEST(PlayerScenario, ArtworkFilesAreReadAndChecked) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("vantelle-players-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto png = *encodePNG(Image::filled(4, 4, Pixel{10, 20, 30, 255}));
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the loader reads it. The write helper below relies on the same thing.
    std::ofstream(dir / "cover.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    std::ofstream(dir / "cover.txt") << "not a picture";
    auto write = [&](const std::string& text) {
        std::ofstream(dir / "world.json") << text;
        return dir / "world.json";
    };
    // The artwork is named without a directory, so it is found beside the scenario file and not in
    // the working directory.
    const World w = loadScenario(write(world(R"({"tracks": [{"name": "A", "artworkFile": "cover.png"}]})")));
    const SimApp* music = nullptr;
    for (const auto& a : w.apps)
        if (a.player) music = &a;
    ASSERT_TRUE(music);
    // The loader checks that the file is an image but keeps its bytes as they are, with no
    // decoding and encoding again.
    EXPECT_EQ(music->player->tracks[0].artwork, png);
    try {
        loadScenario(write(world(R"({"tracks": [{"name": "A", "artworkFile": "cover.txt"}]})")));
        ADD_FAILURE() << "a text file loaded as artwork";
    } catch (const ScenarioError& e) {
        // The place is the same as for a missing artwork file; only the problem text tells the two
        // cases apart.
        EXPECT_EQ(e.pointer(), "/apps/0/player/tracks/0/artworkFile");
        EXPECT_NE(e.problem().find("not an image"), std::string::npos) << e.problem();
    }
    std::filesystem::remove_all(dir);
}

class Players : public vantelletest::SimTest {
protected:
    void load(const std::string& player, const std::string& bundle = "com.apple.Music", const std::string& name = "Music") {
        useWorld(parseScenario(world(player, bundle, name), "players.json"));
    }
    // Gives the first application that has a player, as a reference into the current world. Ask
    // for it again after load(), which puts another world in place. Throwing avoids returning a
    // reference to nothing.
    PlayerState& state() {
        for (auto& a : mac->world().apps)
            if (a.player) return *a.player;
        throw std::runtime_error("no player");
    }
    // Wraps the body the way the program's scripts are wrapped and blocks until it ends. The
    // timeout counts in simulated seconds and is what ends a script sent to a stuck player.
    AppleScriptResult run(const std::string& body, int timeout = 5) {
        return mac->appleScript()
            .makeScript("with timeout of " + std::to_string(timeout) + " seconds\n" + body + "\nend timeout")
            ->executeAndReturnError();
    }
    // Turns a result into text for failure output; a result without an error reads as "success".
    static std::string message(const AppleScriptResult& r) {
        return r.error ? *r.error->at(NSAppleScriptErrorMessage).string() : "success";
    }
    // Carries the players forward to the clock's present time and records the changes passed on
    // the way. The lock is held throughout, because settlePlayers works directly on the shared
    // world.
    void settle() {
        auto l = mac->lock();
        settlePlayers(mac->world(), playerClock(), mac->recorder());
    }
};

// Playback starts 4 seconds into One, so One has 6 seconds left and the whole list runs out after
// 26.
const char* const twoTracks = R"({"state": "playing", "tracks": [
    {"name": "One", "artist": "A", "duration": 10, "persistentID": "P1"},
    {"name": "Two", "artist": "B", "duration": 20, "persistentID": "P2"}], "position": 4})";

TEST_F(Players, TheClockMovesAPlayingPlayerThroughItsTracks) {
    load(twoTracks);
    // 4 + 5 = 9, still inside One's 10 seconds, so no track change is recorded yet.
    runtime.advance(5.0);
    settle();
    EXPECT_EQ(state().current, 0u);
    EXPECT_DOUBLE_EQ(state().position, 9);
    runtime.advance(3.0);  // One ends at 10; Two plays from 0
    settle();
    EXPECT_EQ(state().current, 1u);
    // The time left over carries into the next track: 9 + 3 = 12, less One's 10, is 2.
    EXPECT_DOUBLE_EQ(state().position, 2);
    EXPECT_EQ(nowPlayingLine(state(), playerClock()), "\u25B6 Two \u2014 B   0:02 / 0:20");
    runtime.advance(30.0);  // after the last: no current track
    settle();
    EXPECT_FALSE(state().current);
    EXPECT_EQ(state().state, "stopped");
    EXPECT_EQ(nowPlayingLine(state(), playerClock()), "Not Playing");
    std::vector<std::string> changes;
    for (const auto& c : mac->recorder().playerChanges) changes.push_back(c.what + "=" + c.text + " by " + c.by);
    // The end of the list leaves two entries: first the track becomes empty, then the state
    // becomes stopped. The settle at 9 seconds added none, as moving within a track is not
    // recorded as a change.
    EXPECT_EQ(changes, (std::vector<std::string>{"track=Two by clock", "track= by clock", "state=stopped by clock"}));
}

TEST_F(Players, APausedPlayerStaysPut) {
    load(R"({"state": "paused", "tracks": [{"name": "One", "duration": 10}], "position": 4})");
    // Far longer than the 10-second track, so a clock that wrongly moved paused players would show
    // here.
    runtime.advance(60.0);
    settle();
    EXPECT_DOUBLE_EQ(state().position, 4);
}

TEST_F(Players, ReadsAtTheEndSeeTheWorldAfterTheLatency) {
    // One has 1 second left and the script takes 2, so the track changes while the script runs,
    // and the position at its end is 9 + 2 - 10 = 1 in Two.
    load(R"({"state": "playing", "latency": 2, "tracks": [
        {"name": "One", "duration": 10, "persistentID": "P1"}, {"name": "Two", "duration": 20, "persistentID": "P2"}],
        "position": 9})");
    // The Music status script: item 1 is the track it started with, item 2 the one at its end.
    const AppleScriptResult r = run(vantelle::MusicPreviewProvider::statusScript);
    ASSERT_TRUE(r.reply) << message(r);
    EXPECT_EQ(r.reply->numberOfItems(), 9);
    EXPECT_EQ(r.reply->descriptorAtIndex(1)->stringValue(), "P1");
    EXPECT_EQ(r.reply->descriptorAtIndex(2)->stringValue(), "P2");
    EXPECT_EQ(r.reply->descriptorAtIndex(3)->stringValue(), "One");  // name of t: the first track
    EXPECT_DOUBLE_EQ(r.reply->descriptorAtIndex(7)->doubleValue(), 1);  // the position now
    EXPECT_EQ(r.reply->descriptorAtIndex(8)->kind(), AppleEventDescriptor::Kind::int32);
    // From here on this name hides the fixture's run() method.
    const auto& run = mac->recorder().scriptRuns.back();
    EXPECT_EQ(run.kind, "status");
    EXPECT_DOUBLE_EQ(run.end - run.start, 2);
}

TEST_F(Players, MissingPropertiesFailReadsOutsideATry) {
    load(R"({"state": "playing", "tracks": [{"name": "One", "duration": 10, "persistentID": "P1", "databaseID": "77",
        "missing": ["artist", "persistentID"]}]})");
    // Both artist and persistentID are missing, yet the error names artist: a failed read inside a
    // try doesn't end the script, and the first one outside does.
    const AppleScriptResult r = run(vantelle::MusicPreviewProvider::statusScript);
    EXPECT_EQ(message(r), "Music got an error: Can\u2019t get artist of current track.");
    EXPECT_EQ(mac->recorder().scriptRuns.back().outcome, -1728);
}

TEST_F(Players, ADriverScriptChangesPlayersAndTheTranscriptSaysSo) {
    load(twoTracks);
    Transcript transcript;
    ScriptDriver driver(*mac, runtime, transcript, {});
    // A player can be named in any of these ways: lower case, its display name or its bundle
    // identifier. The pause comes first, so the seek to 7.5 still holds after the final wait of 1
    // second.
    driver.run(Script::parse("player music pause\nplayer Music volume 140\nplayer com.apple.Music seek 7.5\n"
                             "player Music stuck\nwait 1\n",
                             "players.script"));
    EXPECT_EQ(state().state, "paused");
    EXPECT_EQ(state().volume, 100);  // clamped
    EXPECT_DOUBLE_EQ(state().position, 7.5);
    EXPECT_TRUE(state().stuck);
    const auto lines = transcript.entriesNamed("player-changed");
    // One line for each of the four player commands, and none for the wait. The volume line
    // carries the clamped 100, not the 140 that was asked for.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["what"], "state");
    EXPECT_EQ(lines[0]["value"], "paused");
    EXPECT_EQ(lines[0]["by"], "driver");
    EXPECT_EQ(lines[1]["what"], "volume");
    EXPECT_EQ(lines[1]["value"], 100.0);

    // A script from the program: one apple-script line with its outcome and seconds.
    SerialExecutor scriptThread("test.scripts", TaskPriority::medium, SerialThread::dedicated);
    scriptThread.post([&] { run("tell application id \"com.apple.Music\" to playpause", 3); });
    // Has to be longer than the script's 3-second timeout, or the line wouldn't be there yet.
    driver.wait(4);
    const auto scripts = transcript.entriesNamed("apple-script");
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0]["bundle"], "com.apple.Music");
    EXPECT_EQ(scripts[0]["kind"], "playpause");
    EXPECT_EQ(scripts[0]["outcome"], -1712);
    EXPECT_EQ(scripts[0]["seconds"], 3.0);
    // The script's wait of 1 second plus the 3-second timeout gives 4, so the line is stamped with
    // the end of the run, not its start.
    EXPECT_DOUBLE_EQ(scripts[0]["t"].get<double>(), 4.0);  // recorded when its time-out passed
}

TEST(PlayerDriver, BadCommandsFailBeforeAnythingRuns) {
    struct Case {
        const char* line;
        const char* problem;
    };
    const Case cases[] = {
        {"player Music", "usage: player NAME ACTION [VALUE]"},
        {"player Music jump", "unknown player action 'jump'"},
        {"player Music seek soon", "'soon' is not a number"},
        {"player Music seek -1", "zero or more"},
        {"player Music play now", "play takes no value"},
        {"player Music automation maybe", "granted, denied or notDetermined"},
        {"player Music stuck sometimes", "on or off"},
    };
    for (const auto& c : cases) {
        try {
            // Parsing alone must reject these, with no machine or driver built, so a mistake late
            // in a script can't stop it halfway through.
            Script::parse(c.line, "bad.script");
            ADD_FAILURE() << c.line;
        } catch (const ScriptError& e) {
            EXPECT_EQ(e.line(), 1);
            EXPECT_NE(e.reason().find(c.problem), std::string::npos) << c.line << ": " << e.reason();
        }
    }
}

TEST_F(Players, AnUnknownPlayerStopsTheRunNamingThePlayers) {
    load(twoTracks);
    Transcript transcript;
    ScriptDriver driver(*mac, runtime, transcript, {});
    try {
        // The name passes the parser, which knows no world; it is looked up only when the command
        // runs. The error then lists the players there are.
        driver.run(Script::parse("player Winamp play\n", "players.script"));
        ADD_FAILURE();
    } catch (const ScriptError& e) {
        EXPECT_NE(e.reason().find("no player named 'Winamp' (the players: Music)"), std::string::npos) << e.reason();
    }
}

TEST_F(Players, MusicArtworkIsTheFilesBytesAndVOXsATiff) {
    load(R"({"state": "playing", "tracks": [{"name": "One", "duration": 10, "persistentID": "P1", "localFile": true}]})");
    const auto png = *encodePNG(Image::filled(4, 4, Pixel{10, 20, 30, 255}));
    // Inline scenario text has no picture file beside it, so the bytes are put straight into the
    // loaded track.
    mac->changePlayer("com.apple.Music", [&](PlayerState& p) { p.tracks[0].artwork = png; });
    const AppleScriptResult r = run(vantelle::MusicPreviewProvider::artworkScript);
    ASSERT_TRUE(r.reply) << message(r);
    ASSERT_EQ(r.reply->numberOfItems(), 13);
    EXPECT_EQ(r.reply->descriptorAtIndex(3)->int32Value(), 1);
    // Music hands over the stored bytes unchanged, so they can be compared with the PNG directly.
    EXPECT_EQ(r.reply->descriptorAtIndex(4)->dataValue(), png);
    EXPECT_TRUE(r.reply->descriptorAtIndex(13)->booleanValue());

    // With no current track the script still succeeds, but its reply shrinks from 13 items to 4,
    // with a missing value where the picture was. A reader must check the length before using
    // later items.
    mac->changePlayer("com.apple.Music", [](PlayerState& p) { p.current.reset(); });
    const AppleScriptResult none = run(vantelle::MusicPreviewProvider::artworkScript);
    ASSERT_TRUE(none.reply);
    EXPECT_EQ(none.reply->numberOfItems(), 4);
    EXPECT_EQ(none.reply->descriptorAtIndex(4)->kind(), AppleEventDescriptor::Kind::missingValue);

    // This replaces the first world, so the artwork has to be set again on the new player's track.
    load(R"({"state": "paused", "tracks": [{"name": "One", "duration": 10}]})", "com.coppertino.Vox", "VOX");
    mac->changePlayer("com.coppertino.Vox", [&](PlayerState& p) { p.tracks[0].artwork = png; });
    const AppleScriptResult tiff = run("tell application id \"com.coppertino.Vox\" to return tiff artwork data");
    ASSERT_TRUE(tiff.reply) << message(tiff);
    // The stored PNG comes back converted, so comparing bytes would fail; the reply is opened as
    // an image and its format checked instead.
    const auto source = ImageSource::create(tiff.reply->dataValue());
    ASSERT_TRUE(source);
    EXPECT_EQ(source->format(), "tiff");
}

}  // namespace

}  // namespace platform::sim

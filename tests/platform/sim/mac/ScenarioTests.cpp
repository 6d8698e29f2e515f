// Scenario files: errors name the file, the place and the problem; the demo world loads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/sim/Scenario.h"
#include "platform/sim/SimulatedMac.h"
#include "tests/support/CasePrinting.h"

namespace platform::sim::testing {
namespace {

using vantelletest::PrintTo;

const char* minimal = R"({"screens": [{"id": 1, "frame": [0, 0, 1440, 900]}]})";

// The strings are plain pointers, which is fine for literals because they live as long as the
// program.
struct BadCase {
    // This becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique in the list.
    const char* name;
    const char* json;
    // A JSON Pointer to the offending value, with array positions counted from 0. It is empty when
    // the problem concerns the document as a whole.
    const char* pointer;
    // Only a part of the expected message; the test searches for it, so the wording around it may
    // change.
    const char* problem;
};

class ScenarioErrors : public ::testing::TestWithParam<BadCase> {};

TEST_P(ScenarioErrors, NameTheFileThePlaceAndTheProblem) {
    const BadCase& c = GetParam();
    try {
        parseScenario(c.json, "case.json");
        // Reached only if the parser accepts the input. FAIL returns from the test and does not
        // throw, so the handler below doesn't see it. An exception of another type is not caught
        // here and fails the test too.
        FAIL() << "no error for " << c.name;
    } catch (const ScenarioError& e) {
        EXPECT_EQ(e.file(), "case.json");
        EXPECT_EQ(e.pointer(), c.pointer);
        EXPECT_NE(e.problem().find(c.problem), std::string::npos) << e.problem();
        const std::string text = e.description();
        // With a start position of 0, rfind can match only at the beginning, so this checks that
        // the description opens with the file name.
        EXPECT_EQ(text.rfind("case.json: ", 0), 0u) << text;
        // Searching for an empty pointer would always succeed and prove nothing, so it is left out
        // for problems of the whole document.
        if (*c.pointer) {
            EXPECT_NE(text.find(c.pointer), std::string::npos) << text;
        }
    }
}

// A missing key is reported at the object that lacks it (/screens/0), an unknown or wrong one at
// the key itself. In "a/b~c" the slash becomes ~1 and the tilde ~0, giving /a~1b~0c. 1e400 is
// beyond what a double can hold and must be reported at its place, index 2 of the frame, not as a
// general syntax error. Cases with a fault deep in the tree put valid siblings before it, so that
// a wrong index would show.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScenarioErrors,
    ::testing::Values(
        BadCase{"unknownTopLevelKey", R"({"screens": [{"id": 1, "frame": [0,0,10,10]}], "colour": 1})", "/colour", "unknown key \"colour\""},
        BadCase{"unknownNestedKey",
                R"({"screens": [{"id": 1, "frame": [0,0,10,10]}], "apps": [{"name": "A"}, {"name": "B"}, {"name": "C", "windows": [{"frame": [0,0,10,10], "titel": "x"}]}]})",
                "/apps/2/windows/0/titel", "unknown key"},
        BadCase{"wrongType",
                R"({"screens": [{"id": 1, "frame": [0,0,10,10]}], "apps": [{}, {}, {"windows": [{"frame": [0,0,10,10], "title": 5}]}]})",
                "/apps/2/windows/0/title", "expected a string, found an integer"},
        BadCase{"missingRequired", R"({"screens": [{"id": 1}]})", "/screens/0", "missing required key \"frame\""},
        BadCase{"numberBeyondADouble", R"({"screens": [{"id": 1, "frame": [0, 0, 1e400, 900]}]})", "/screens/0/frame/2",
                "number overflow"},
        BadCase{"numberBeyondADoubleInAKey", R"({"screens": [{"id": 1, "frame": [0,0,10,10]}], "timing": {"a": 1, "b": -1e999}})",
                "/timing/b", "number overflow"},
        BadCase{"missingScreens", R"({})", "", "missing required key \"screens\""},
        BadCase{"badEnum", R"({"screens": [{"id": 1, "frame": [0,0,10,10]}], "dock": {"edge": "top"}})", "/dock/edge",
                "\"top\" is not one of bottom, left, right"},
        BadCase{"badColour", R"({"screens": [{"id": 1, "frame": [0,0,10,10], "wallpaper": "blue"}]})", "/screens/0/wallpaper",
                "is not a colour"},
        BadCase{"badFrame", R"({"screens": [{"id": 1, "frame": [0,0,10]}]})", "/screens/0/frame", "four numbers"},
        BadCase{"primaryNotAtOrigin", R"({"screens": [{"id": 1, "frame": [5,0,10,10]}]})", "/screens/0/frame", "must start at (0, 0)"},
        BadCase{"unknownSpace",
                R"({"screens": [{"id": 1, "frame": [0,0,10,10], "spaces": [1]}], "apps": [{"windows": [{"frame": [0,0,5,5], "space": 9}]}]})",
                "/apps/0/windows/0/space", "no screen has Space 9"},
        BadCase{"duplicateWindow",
                R"({"screens": [{"id": 1, "frame": [0,0,10,10]}], "apps": [{"windows": [{"id": 7, "frame": [0,0,5,5]}, {"id": 7, "frame": [0,0,5,5]}]}]})",
                "/apps/0/windows/1/id", "duplicate window id 7"},
        BadCase{"negativePid", R"({"screens": [{"id": 1, "frame": [0,0,10,10]}], "apps": [{"pid": -3}]})", "/apps/0/pid", "outside"},
        // Larger pids and frames would overflow what is counted or drawn from them.
        BadCase{"hugePid", R"({"screens": [{"id": 1, "frame": [0,0,10,10]}], "apps": [{"pid": 2147483647}]})", "/apps/0/pid", "outside"},
        BadCase{"hugeOwnPid", R"({"system": {"ownPID": 2147483647}, "screens": [{"id": 1, "frame": [0,0,10,10]}]})", "/system/ownPID",
                "outside"},
        BadCase{"endlessTimeout", R"({"timing": {"defaultMessagingTimeout": 1e300}, "screens": [{"id": 1, "frame": [0,0,10,10]}]})",
                "/timing/defaultMessagingTimeout", "at most one week"},
        BadCase{"endlessAXLatency", R"({"screens": [{"id": 1, "frame": [0,0,10,10]}], "apps": [{"axLatency": 1e300}]})", "/apps/0/axLatency",
                "at most one week"},
        BadCase{"hugeWindowID",
                R"({"screens": [{"id": 1, "frame": [0,0,10,10]}], "apps": [{"windows": [{"id": 4294967294, "frame": [0,0,5,5]}]}]})",
                "/apps/0/windows/0/id", "outside"},
        BadCase{"hugeWindow",
                R"({"screens": [{"id": 1, "frame": [0,0,10,10]}], "apps": [{"windows": [{"frame": [0,0,1e12,1e12]}]}]})",
                "/apps/0/windows/0/frame", "at most 10000"},
        BadCase{"farScreen", R"({"screens": [{"id": 1, "frame": [0,0,10,10]}, {"id": 2, "frame": [1e300,0,10,10]}]})", "/screens/1/frame",
                "within"},
        BadCase{"badDate",
                R"({"screens": [{"id": 1, "frame": [0,0,10,10]}], "calendars": [{"id": "c"}], "events": [{"start": "tomorrow", "end": "2026-01-05T10:00:00Z", "calendar": "c"}]})",
                "/events/0/start", "not a date"},
        BadCase{"nanSeconds",
                R"({"screens": [{"id": 1, "frame": [0,0,10,10]}], "calendars": [{"id": "c"}], "events": [{"start": "2026-01-05T10:00:nanZ", "end": "2026-01-05T11:00:00Z", "calendar": "c"}]})",
                "/events/0/start", "not a valid date"},
        BadCase{"negativeMinutes",
                R"({"screens": [{"id": 1, "frame": [0,0,10,10]}], "calendars": [{"id": "c"}], "events": [{"start": "2026-01-05T10:-5:00Z", "end": "2026-01-05T11:00:00Z", "calendar": "c"}]})",
                "/events/0/start", "not a valid date"},
        BadCase{"unknownCalendar",
                R"({"screens": [{"id": 1, "frame": [0,0,10,10]}], "events": [{"start": "2026-01-05T10:00:00Z", "end": "2026-01-05T11:00:00Z", "calendar": "x"}]})",
                "/events/0/calendar", "no calendar"},
        BadCase{"escapedKey", R"({"screens": [{"id": 1, "frame": [0,0,10,10]}], "a/b~c": 1})", "/a~1b~0c", "unknown key"},
        BadCase{"missingContentImage",
                R"({"screens": [{"id": 1, "frame": [0,0,10,10]}], "apps": [{"windows": [{"frame": [0,0,5,5], "image": "nowhere.png"}]}]})",
                "/apps/0/windows/0/image", "no such image file"},
        BadCase{"notJSON", R"({"screens": [)", "", "not valid JSON"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Scenario, AMissingFileNamesTheFile) {
    // Nothing creates this file, and the test relies on no file of that name being in the
    // temporary directory.
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "vantelle-no-such-scenario.json";
    try {
        loadScenario(path);
        FAIL();
    } catch (const ScenarioError& e) {
        // The error carries the full path as it was passed in, so the user can see which file was
        // looked for.
        EXPECT_EQ(e.file(), path.string());
        EXPECT_NE(e.description().find(path.string()), std::string::npos);
        EXPECT_NE(e.problem().find("no such file"), std::string::npos);
    }
}

TEST(Scenario, AnOversizedFileIsRefusedBeforeParsing) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "vantelle-huge-scenario.json";
    {
        // The inner block closes the stream, so the whole file is on disk before loadScenario
        // looks at its size.
        std::ofstream out(path);
        out << minimal;
        // The file ends up larger than the limit by the length of minimal. Trailing spaces are
        // valid in JSON, so the size is the only reason to refuse it.
        out << std::string(maxScenarioFileSize, ' ');
    }
    // A failed EXPECT_THROW does not end the test, so the large file is removed below either way.
    EXPECT_THROW(loadScenario(path), ScenarioError);
    std::filesystem::remove(path);
}

TEST(Scenario, DatesReadWithTheirOffsets) {
    // By the clock digits the start (10:30) seems later than the end (09:45). With the +01:00
    // offset applied it is 09:30 UTC, 15 minutes before the end, and the two timestamps differ by
    // 900 seconds.
    World w = parseScenario(R"({"screens": [{"id": 1, "frame": [0,0,10,10]}], "calendars": [{"id": "c"}],
        "events": [{"start": "2026-01-05T10:30:00+01:00", "end": "2026-01-05T09:45:00Z", "calendar": "c"}]})",
                            "dates.json");
    EXPECT_DOUBLE_EQ(w.events[0].start.timeIntervalSince1970, 1767605400);  // 09:30 UTC
    EXPECT_DOUBLE_EQ(w.events[0].end.timeIntervalSince1970, 1767606300);
}

std::filesystem::path demoPath() {
    // The variable must be set and not empty. An empty one would give a path relative to the
    // working directory.
    if (const char* root = std::getenv("VANTELLE_SOURCE_DIR"); root && *root)
        return std::filesystem::path(root) / "scenarios" / "demo.json";
    return defaultScenarioPath();  // found next to the build tree
}

TEST(DemoScenario, LoadsIntoTheDefaultWorld) {
    // mac owns the world that w and the window pointers below refer to, so it has to stay alive
    // for the whole test.
    auto mac = SimulatedMac::fromScenarioFile(demoPath());
    const World& w = mac->world();
    // This must stop the test on failure, because the lines below index the second screen
    // directly.
    ASSERT_EQ(w.screens.size(), 2u);
    // The second display lies above the primary and to its right.
    EXPECT_EQ(w.screens[1].frame.minY(), w.screens[0].frame.maxY());
    EXPECT_GT(w.screens[1].frame.maxX(), w.screens[0].frame.maxX());
    // The flip to top-left coordinates turns everything above the primary's top edge negative, so
    // a screen lying above it has a negative minimum y.
    EXPECT_LT(w.screenFrameInWorld(w.screens[1]).minY(), 0);
    EXPECT_EQ(w.dock.edge, DockEdge::bottom);

    // Collects pointers into w.windows, including windows that are minimized or on other Spaces.
    // They hold only while that vector is unchanged. The owner is dereferenced without a check, so
    // each window must belong to an application in the world.
    auto windowsOf = [&](const char* bundle) {
        std::vector<const SimWindow*> list;
        for (auto& win : w.windows)
            if (w.app(win.ownerPID)->bundleIdentifier == bundle) list.push_back(&win);
        return list;
    };
    auto finder = windowsOf("com.apple.finder");
    // The counts here are exact and tied to demo.json: adding or removing a window for one of
    // these applications there means changing the number here.
    ASSERT_EQ(finder.size(), 3u);
    EXPECT_EQ(std::count_if(finder.begin(), finder.end(), [](auto* x) { return x->minimized; }), 1);
    auto browser = windowsOf("com.apple.Safari");
    ASSERT_EQ(browser.size(), 3u);
    EXPECT_EQ(std::count_if(browser.begin(), browser.end(), [](auto* x) { return x->isPrivate; }), 1);
    auto terminal = windowsOf("com.apple.Terminal");
    ASSERT_EQ(terminal.size(), 1u);
    EXPECT_FALSE(w.isOnScreen(*terminal[0]));  // on another Space
    EXPECT_EQ(windowsOf("com.apple.TextEdit").size(), 1u);

    int players = 0, playing = 0;
    // Applications without a player are skipped. Of the three that have one, exactly one may be
    // playing; the comparison adds 1 for it and 0 for the others.
    for (auto& a : w.apps)
        if (a.player) {
            ++players;
            playing += a.player->state == "playing";
        }
    EXPECT_EQ(players, 3);
    EXPECT_EQ(playing, 1);
    // w is a const reference and appWithBundle is called on a non-const World, hence the cast.
    // Only the presence of the application is tested.
    EXPECT_TRUE(const_cast<World&>(w).appWithBundle("com.apple.iCal"));
    EXPECT_TRUE(const_cast<World&>(w).appWithBundle("com.microsoft.Outlook"));
    // A lower bound, unlike the counts above, so events can be added to the demo without touching
    // this test.
    EXPECT_GE(w.events.size(), 5u);

    // The minimized window sits in the Dock; the Dock has its trash and folder.
    bool minimizedItem = false, trash = false, folder = false;
    // The flags are gathered with |= over the whole list, so neither the order of the items nor
    // extra items matter.
    for (auto& i : w.dock.items) {
        minimizedItem |= i.kind == DockItemKind::minimizedWindow;
        trash |= i.kind == DockItemKind::trash;
        folder |= i.kind == DockItemKind::folder;
    }
    EXPECT_TRUE(minimizedItem && trash && folder);
    EXPECT_EQ(mac->workspace().frontmostApplication()->bundleIdentifier, "com.apple.Safari");
}

// demoPath prefers the environment variable when it is set, so the test above may never use the
// default path. This one checks it regardless of the environment.
TEST(DemoScenario, TheDefaultPathFindsIt) {
    EXPECT_TRUE(std::filesystem::exists(defaultScenarioPath()));
}

}  // namespace
}  // namespace platform::sim::testing

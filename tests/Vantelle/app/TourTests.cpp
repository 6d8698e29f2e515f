// The tour of the demo world, run headless by the built program: what its transcript records.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The paths come from the build and source folders and may contain blanks, which would split the
// shell command without quoting.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The program runs once for the whole suite and the tests only read what it left: the exit status,
// the parsed transcript and the snapshots. No test may change lines_, since the others read the
// same vector.
class Tour : public ::testing::Test {
protected:
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    static void SetUpTestSuite() {
        // One folder per process: ctest runs the cases side by side, each in a process of its own.
        dir_ = fs::current_path() / ("tour-output-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const std::string command = "QT_QPA_PLATFORM=offscreen " + quoted(VANTELLE_EXECUTABLE) + " --headless --script " +
                                    quoted(std::string(VANTELLE_SOURCE_DIR_VALUE) + "/scenarios/tour.script") +
                                    " --out " + quoted((dir_ / "out").string()) + " >" +
                                    quoted((dir_ / "stderr.txt").string()) + " 2>&1";
        // Output and errors share one file here. The status is only stored: the setup goes on to
        // read the transcript even after a failed run, and the first test checks the status.
        const int raw = std::system(command.c_str());
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::ifstream in(dir_ / "out" / "transcript.jsonl");
        // The transcript holds one JSON value per line. json::parse throws on a line that is cut
        // off, so a damaged transcript does not pass unnoticed.
        for (std::string line; std::getline(in, line);) lines_.push_back(json::parse(line));
    }

    // The copies keep the transcript's order, so index 0 is the earliest entry of that event.
    static std::vector<json> named(const std::string& event) {
        std::vector<json> out;
        for (const auto& l : lines_)
            if (l.at("event") == event) out.push_back(l);
        return out;
    }
    // The first entry of this event at or after time t.
    static const json* first(const std::string& event, double t = 0) {
        // The small tolerance keeps an entry whose time was rounded just below t: with t = 11, an
        // entry at 10.9999999995 still counts. The pointer leads into lines_ and stays valid
        // because the vector no longer grows after the setup.
        for (const auto& l : lines_)
            if (l.at("event") == event && l.at("t").get<double>() >= t - 1e-9) return &l;
        return nullptr;
    }

    static inline fs::path dir_;
    static inline int status_ = -1;
    static inline std::vector<json> lines_;
};

TEST_F(Tour, RunsToTheQuitAndWritesItsSnapshots) {
    ASSERT_EQ(status_, 0);
    // QImage is null both for a missing file and for one it cannot decode, so this checks that the
    // snapshots exist and are readable pictures.
    for (const char* name : {"01-welcome", "02-menu-bar", "03-grid", "04-settings"}) {
        QImage picture(QString::fromStdString((dir_ / "out" / (std::string(name) + ".png")).string()));
        EXPECT_FALSE(picture.isNull()) << name;
    }
    // Searching from 11 s on passes over any earlier menu choice.
    const auto* quit = first("menu-chosen", 11);
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->at("title"), "Quit Vantelle");
    ASSERT_TRUE(first("terminated"));
    EXPECT_EQ(lines_.back().at("event"), "terminated") << "the run ends after the program terminated";
    // Quitting ends the run from within the script, so the entry for a script that ran to its end
    // must be absent from the whole transcript.
    EXPECT_FALSE(first("script-finished"));
}

TEST_F(Tour, TheWelcomeGivesADockIconUntilContinueMakesTheProgramAnAgentWithAStatusItem) {
    const auto policies = named("activation-policy");
    // Later policy changes are allowed; only the two read below must exist.
    ASSERT_GE(policies.size(), 2u);
    EXPECT_EQ(policies[0].at("policy"), "regular");
    EXPECT_EQ(policies[0].at("t"), 0.0);
    EXPECT_EQ(policies[1].at("policy"), "accessory");
    const auto shown = named("system-window-shown");
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].at("title"), "Vantelle");
    // The frame is [x, y, width, height]. The height includes the 28 pt title bar, so content of
    // 620 gives 648.
    EXPECT_EQ(shown[0].at("frame")[2], 560);
    EXPECT_EQ(shown[0].at("frame")[3], 620 + 28);
    const auto* menu = first("menu-opened");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->at("titles"), json::array({"Settings\u2026", "Quit Vantelle"}));
}

TEST_F(Tour, RestingOnTheFileManagerShowsThePanelWithWarmedPictures) {
    // The warm-up takes pictures from about 2 s on, before the first hover.
    const auto* warm = first("window-captured");
    ASSERT_TRUE(warm);
    EXPECT_NEAR(warm->at("t").get<double>(), 2.0, 0.1);
    std::optional<json> panel;
    // There is no break, so the last window shown with this title is the one examined.
    for (const auto& l : named("system-window-shown"))
        if (l.at("title") == "Finder") panel = l;
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->at("level"), 101);
    EXPECT_GE(panel->at("t").get<double>(), 3.0);
    EXPECT_LE(panel->at("t").get<double>(), 3.4) << "as soon as the backdrop is ready: the delay is 0, the pictures are warm";
    // Just above the Finder icon at the bottom of the built-in display (its Dock is 4 pt up).
    const double bottom = panel->at("frame")[1].get<double>();
    // The second frame value is the window's lower edge and grows upward from the bottom of the
    // screen, so a panel just above the Dock has a small one.
    EXPECT_GT(bottom, 40);
    EXPECT_LT(bottom, 90);
    // The first match ends the test as passed, and the failure below is reached only without one.
    // Any further check belongs above this loop.
    for (const auto& c : named("window-captured"))
        if (c.at("app") == "Finder" && c.at("t").get<double>() < 2.5) return;
    ADD_FAILURE() << "Finder's windows were not warmed";
}

TEST_F(Tour, PlayersAndCalendarsGetTheirPanelsAndLeavingTheDockHidesIt) {
    bool music = false, calendar = false;
    // These two panels are looked for among the changes of a window, not among the windows newly
    // shown.
    for (const auto& l : named("system-window-changed")) {
        music = music || l.at("title") == "Music";
        calendar = calendar || l.at("title") == "Calendar";
    }
    EXPECT_TRUE(music);
    EXPECT_TRUE(calendar);
    // The search starts at 6.5 s so that an earlier window being hidden, such as the welcome, is
    // not taken for the panel.
    const auto* hidden = first("system-window-hidden", 6.5);
    ASSERT_TRUE(hidden);
    EXPECT_LT(hidden->at("t").get<double>(), 7.5);
}

TEST_F(Tour, FreshDefaultsLeaveTheMicrosoftLibraryAndServiceUntouched) {
    EXPECT_TRUE(named("sign-in").empty());
    // Requests to other hosts are allowed; only this host must not appear in a URL.
    for (const auto& r : named("http-request"))
        EXPECT_EQ(r.at("url").get<std::string>().find("graph.microsoft.com"), std::string::npos) << r.dump();
}

TEST_F(Tour, TheStatusMenuOpensTheSettingsOnGeneralAndItsCloseButtonClosesThem) {
    std::optional<json> settings;
    // The welcome has the same title as the settings, so the time tells them apart.
    for (const auto& l : named("system-window-shown"))
        if (l.at("title") == "Vantelle" && l.at("t").get<double>() > 7) settings = l;
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->at("frame")[2], 760);
    EXPECT_EQ(settings->at("frame")[3], 650 + 28 + 52) << "content 760 × 650 under the title bar and the toolbar";
    const auto* closed = first("system-window-hidden", settings->at("t").get<double>());
    ASSERT_TRUE(closed);
    // Comparing the window ids proves that the first window hidden after the settings appeared was
    // the settings window itself.
    EXPECT_EQ(closed->at("window"), settings->at("window"));
    QImage picture(QString::fromStdString((dir_ / "out" / "04-settings.png").string()));
    ASSERT_FALSE(picture.isNull());
}

TEST_F(Tour, AfterALockAndAnUnlockThePicturesAreTakenAgainTwoSecondsLater) {
    // The negative start value makes a transcript without an unlock fail at the assertion below.
    double unlocked = -1;
    for (const auto& l : named("system"))
        if (l.at("change") == "unlock") unlocked = l.at("t").get<double>();
    ASSERT_GT(unlocked, 0);
    const auto* again = first("window-captured", unlocked);
    ASSERT_TRUE(again);
    // Since this is the first capture after the unlock, one taken right away would fail too: its
    // difference would be near 0, not 2.
    EXPECT_NEAR(again->at("t").get<double>() - unlocked, 2.0, 0.05);
}

// This needs another script than the tour, so it makes its own run and folder and does not use the
// fixture.
TEST(Reopen, OpeningTheRunningProgramAgainOpensTheSettingsOnceTheWelcomeIsDone) {
    const fs::path dir = fs::current_path() / ("reopen-output-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string command = "QT_QPA_PLATFORM=offscreen " + quoted(VANTELLE_EXECUTABLE) + " --headless --script " +
                                quoted(std::string(APP_TEST_DATA) + "/reopen.script") + " --out " +
                                quoted((dir / "out").string()) + " >/dev/null 2>&1";
    const int raw = std::system(command.c_str());
    ASSERT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0);
    std::vector<json> lines;
    std::ifstream in(dir / "out" / "transcript.jsonl");
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    std::vector<std::string> shown, policies, terminated;
    for (const auto& l : lines) {
        // dump() turns the height into text, so the expected values carry the ".0" of a
        // floating-point number: 650 + 28 + 52 becomes "730.0".
        if (l.at("event") == "system-window-shown") shown.push_back(l.at("frame")[3].dump());
        if (l.at("event") == "activation-policy") policies.push_back(l.at("policy"));
        if (l.at("event") == "application-terminated") terminated.push_back(l.at("app"));
    }
    // The welcome (620 + 28), then the settings (650 + 28 + 52).
    EXPECT_EQ(shown, (std::vector<std::string>{"648.0", "730.0"}));
    // The lists are compared whole, so an additional window, policy change or terminated
    // application fails the test as well.
    EXPECT_EQ(policies, (std::vector<std::string>{"regular", "accessory", "regular"}));
    EXPECT_EQ(terminated, std::vector<std::string>{"TextEdit"});
}

}  // namespace

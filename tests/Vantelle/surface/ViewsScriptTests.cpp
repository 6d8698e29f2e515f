// The panel's views end to end: views.script run headless by the built program on views.json,
// checked in its transcript and at key pixels of its snapshots.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class ViewsScript : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // ctest runs each case in a process of its own, side by side: each run has its folder.
        dir_ = fs::current_path() / "views-script-output" / ("run-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const fs::path source = VANTELLE_SOURCE_DIR_VALUE;
        const std::string command = "QT_QPA_PLATFORM=offscreen " + quoted(VANTELLE_EXECUTABLE) + " --headless --login-item" +
                                    " --world " + quoted((source / "scenarios/views.json").string()) + " --script " +
                                    quoted((source / "scenarios/views.script").string()) + " --out " +
                                    quoted((dir_ / "out").string()) + " >" + quoted((dir_ / "stderr.txt").string()) + " 2>&1";
        const int raw = std::system(command.c_str());
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::ifstream in(dir_ / "out" / "transcript.jsonl");
        for (std::string line; std::getline(in, line);) lines_.push_back(json::parse(line));
    }

    // The last passing run stays as views-script-output/last for a person to look at.
    static void TearDownTestSuite() {
        std::error_code ignored;
        if (::testing::UnitTest::GetInstance()->failed_test_count() > 0) return;
        const fs::path last = dir_.parent_path() / "last";
        fs::remove_all(last, ignored);
        fs::rename(dir_, last, ignored);
        fs::remove_all(dir_, ignored);
    }

    static std::vector<json> named(const std::string& event) {
        std::vector<json> out;
        for (const auto& l : lines_)
            if (l.at("event") == event) out.push_back(l);
        return out;
    }
    static QImage snapshot(const std::string& name) {
        return QImage(QString::fromStdString((dir_ / "out" / (name + ".png")).string()));
    }
    // The panel's frame (AppKit) when it was shown for `title`.
    static std::array<double, 4> panelFrame(const std::string& title) {
        for (const auto& l : named("system-window-shown"))
            if (l.at("title") == title && l.at("level") == 101) return l.at("frame").get<std::array<double, 4>>();
        ADD_FAILURE() << "no panel for " << title;
        return {0, 0, 0, 0};
    }
    // A point of the panel's content (top-left origin) in a snapshot: one pixel per point, the
    // picture's bottom edge at y = 0 of the built-in display.
    static QColor at(const QImage& picture, const std::array<double, 4>& frame, double x, double y) {
        const double screenX = frame[0] + x, screenY = frame[1] + frame[3] - y;
        return picture.pixelColor(int(screenX), int(picture.height() - screenY));
    }

    static inline fs::path dir_;
    static inline int status_ = -1;
    static inline std::vector<json> lines_;
};

TEST_F(ViewsScript, RunsAndWritesEverySnapshot) {
    ASSERT_EQ(status_, 0);
    for (const char* name : {"views-finder", "views-hover", "views-close", "views-close-red", "views-safari", "views-dark"})
        EXPECT_FALSE(snapshot(name).isNull()) << name;
    // Started as at login: no window of its own but the panel.
    for (const auto& l : named("system-window-shown")) EXPECT_EQ(l.at("level"), 101) << l.dump();
}

TEST_F(ViewsScript, TheDotTheGlowAndTheCloseButton) {
    const auto finder = panelFrame("Finder");
    // The front window's card (the first) carries the green dot left of its title.
    const QColor dot = at(snapshot("views-finder"), finder, 10 + 4 + 3.5, 40 + 174 - 4 - 11);
    EXPECT_GT(dot.green(), 140) << dot.name().toStdString();
    EXPECT_LT(dot.red(), 120) << dot.name().toStdString();
    // The hovered card's glow, just left of its picture, bluer than before the hover.
    const QColor before = at(snapshot("views-finder"), finder, 8, 120);
    const QColor glow = at(snapshot("views-hover"), finder, 8, 120);
    EXPECT_GT(glow.blue() - glow.red(), before.blue() - before.red() + 10)
        << before.name().toStdString() << " → " << glow.name().toStdString();
    // The close button: faint grey after half a second, red under the pointer.
    const QColor grey = at(snapshot("views-close"), finder, 10 + 240 - 5 - 14 - 8, 40 + 5 + 14);
    const QColor red = at(snapshot("views-close-red"), finder, 10 + 240 - 5 - 14 - 8, 40 + 5 + 14);
    EXPECT_LT(std::abs(grey.red() - grey.blue()), 40) << grey.name().toStdString();
    EXPECT_GT(red.red(), 200) << red.name().toStdString();
    EXPECT_LT(red.green(), 110) << red.name().toStdString();
}

TEST_F(ViewsScript, TheClickOnTheCloseButtonClosesTheWindow) {
    const auto closed = named("window-closed");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].at("title"), "Documents");
    // The panel stays, one card fewer.
    EXPECT_TRUE(named("system-window-hidden").empty() ||
                named("system-window-hidden").front().at("t").get<double>() > closed[0].at("t").get<double>() + 0.4);
    EXPECT_FALSE(snapshot("views-closed").isNull());
}

TEST_F(ViewsScript, ThePrivateWindowByTitleOnlyAndTheDarkAppearance) {
    const auto safari = panelFrame("Safari");
    // The third card is the private window: the light placeholder, not its dark content.
    const QColor placeholder = at(snapshot("views-safari"), safari, 10 + 2 * 248 + 120, 40 + 72);
    EXPECT_GT(placeholder.red(), 150) << placeholder.name().toStdString();
    const auto changes = named("appearance-changed");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].at("dark"), true);
    EXPECT_EQ(changes[0].at("increasedContrast"), false);
    // The surface beside the title darkens: the tint over the captured screen turns to the dark
    // window background.
    const QColor light = at(snapshot("views-safari"), safari, 300, 20);
    const QColor dark = at(snapshot("views-dark"), safari, 300, 20);
    EXPECT_LT(dark.lightness() + 12, light.lightness()) << light.name().toStdString() << " → " << dark.name().toStdString();
}

}  // namespace

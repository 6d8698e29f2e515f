// media.script on the demo world, run by the program headless: the players' scripts and the web's
// requests in the transcript, and the cards' pictures (the file's own cover, the catalogue's, the
// placeholder offline, Spotify's cover once the network is back, VOX's TIFF).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class MediaScript : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A folder per process: ctest runs each test of this binary in its own, side by side.
        out = new fs::path(fs::current_path() / "media-script-output" / ("run-" + std::to_string(::getpid())));
        const fs::path home = *out / "home";
        fs::remove_all(*out);
        fs::remove_all(home);
        fs::create_directories(home);
        const fs::path source = VANTELLE_SOURCE_DIR_VALUE;
        const std::string command = "HOME=" + quoted(home.string()) + " XDG_DATA_HOME= QT_QPA_PLATFORM=offscreen " +
                                    quoted(VANTELLE_EXECUTABLE) + " --headless --script " +
                                    quoted((source / "scenarios/media.script").string()) + " --world " +
                                    quoted((source / "scenarios/demo.json").string()) + " --out " + quoted(out->string()) + " >" +
                                    quoted((*out / "log.txt").string()) + " 2>&1";
        status = std::system(command.c_str());
        std::ifstream in(*out / "transcript.jsonl");
        events = new std::vector<json>;
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) events->push_back(json::parse(line));
    }
    static void TearDownTestSuite() {
        // A passing run stays as media-script-output/last for a person to look at.
        std::error_code ignored;
        if (!::testing::UnitTest::GetInstance()->Failed()) {
            const fs::path last = out->parent_path() / "last";
            fs::remove_all(last, ignored);
            fs::rename(*out, last, ignored);
        }
        fs::remove_all(*out, ignored);
        delete out;
        delete events;
    }

    static double snapshotTime(const std::string& name) {
        for (const json& e : *events)
            if (e["event"] == "snapshot" && e["name"] == name) return e["t"];
        ADD_FAILURE() << "no snapshot " << name;
        return 0;
    }
    static std::vector<json> requests(const std::string& urlPart, double from, double to) {
        std::vector<json> found;
        for (const json& e : *events)
            if (e["event"] == "http-request" && e["url"].get<std::string>().find(urlPart) != std::string::npos && e["t"] >= from &&
                e["t"] <= to)
                found.push_back(e);
        return found;
    }

    // Pixels of the card's artwork above the Dock (2920 × 2062 snapshot) close to a colour, or
    // plainly coloured ones (the placeholder is black and grey).
    static int near(const std::string& snapshot, QColor colour) {
        return count(snapshot, [&](QColor c) {
            return std::abs(c.red() - colour.red()) < 24 && std::abs(c.green() - colour.green()) < 24 &&
                   std::abs(c.blue() - colour.blue()) < 24;
        });
    }
    static int colourful(const std::string& snapshot) {
        return count(snapshot, [](QColor c) {
            return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60;
        });
    }
    template <class F>
    static int count(const std::string& snapshot, F f) {
        const QImage image(QString::fromStdString((*out / (snapshot + ".png")).string()));
        EXPECT_EQ(image.size(), QSize(2920, 2062)) << snapshot;
        int n = 0;
        for (int y = 1800; y < 1980 && y < image.height(); ++y)
            for (int x = 610; x < 730 && x < image.width(); ++x) n += f(image.pixelColor(x, y)) ? 1 : 0;
        return n;
    }

    static fs::path* out;
    static std::vector<json>* events;
    static int status;
};

fs::path* MediaScript::out = nullptr;
std::vector<json>* MediaScript::events = nullptr;
int MediaScript::status = -1;

// The end of the run's log, for a failure's message: the folder does not outlive a failed run.
static std::string logTail(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string out;
    for (std::size_t i = lines.size() > 80 ? lines.size() - 80 : 0; i < lines.size(); ++i) out += lines[i] + "\n";
    return out;
}

TEST_F(MediaScript, RunsToItsEnd) {
    ASSERT_TRUE(WIFEXITED(status)) << logTail(*out / "log.txt");
    EXPECT_EQ(WEXITSTATUS(status), 0) << logTail(*out / "log.txt");
    for (const json& e : *events) EXPECT_NE(e["event"], "script-failed") << e.dump();
}

TEST_F(MediaScript, ScriptsOfEveryKindAndNoneForVOXOnceItQuit) {
    std::set<std::string> kinds;
    double quit = -1;
    for (const json& e : *events) {
        if (e["event"] == "application-terminated" && e["bundle"] == "com.coppertino.Vox") quit = e["t"];
        if (e["event"] != "apple-script") continue;
        kinds.insert(e["kind"].get<std::string>());
        if (quit >= 0) {
            EXPECT_NE(e["bundle"], "com.coppertino.Vox") << e.dump();
        }
    }
    EXPECT_GE(quit, 0);
    for (const char* kind : {"status", "artwork", "volume-read", "volume-write"}) EXPECT_TRUE(kinds.count(kind)) << kind;
}

TEST_F(MediaScript, MusicCoversFromTheFileAndTheCatalogue) {
    // The local track's own cover: no catalogue search for it.
    const double local = snapshotTime("media-03-music");
    EXPECT_TRUE(requests("Clair", 0, local).empty());
    EXPECT_GT(near("media-03-music", QColor(250, 236, 190)), 500);  // the crescent

    // The streamed track: the search, then the 600-pixel cover, before the snapshot.
    const double catalogue = snapshotTime("media-04-music-catalogue");
    const auto search = requests("term=Gymnop", local, catalogue);
    const auto cover = requests("/sun/600x600bb.png", local, catalogue);
    ASSERT_EQ(search.size(), 1u);
    ASSERT_EQ(cover.size(), 1u);
    EXPECT_EQ(search[0]["status"], 200);
    EXPECT_EQ(cover[0]["status"], 200);
    EXPECT_LE(search[0]["t"].get<double>(), cover[0]["t"].get<double>());
    EXPECT_GT(near("media-04-music-catalogue", QColor(255, 214, 90)), 500);  // the sun
    EXPECT_EQ(near("media-03-music", QColor(255, 214, 90)), 0);

    // Unknown to the catalogue: the placeholder.
    EXPECT_LT(colourful("media-05-music-unknown"), 50);
}

TEST_F(MediaScript, OfflineLookupsAndSpotifysCoverOnceOnline) {
    double off = -1, on = -1;
    for (const json& e : *events) {
        if (e["event"] == "network") (e["online"] ? on : off) = e["t"];
    }
    ASSERT_GE(off, 0);
    ASSERT_GT(on, off);
    const auto lookups = requests("term=Arabesque", off, on);
    ASSERT_EQ(lookups.size(), 3u);
    const double first = lookups[0]["t"];
    const double expected[] = {0, 0.5, 2};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lookups[i]["error"], "unreachable");
        EXPECT_NEAR(lookups[i]["t"].get<double>() - first, expected[i], 1e-6);
    }
    EXPECT_LT(colourful("media-offline-music"), 50);

    const auto offline = requests("kind-of-blue", 0, snapshotTime("media-offline-spotify"));
    ASSERT_EQ(offline.size(), 1u);
    EXPECT_EQ(offline[0]["error"], "unreachable");
    EXPECT_LT(colourful("media-offline-spotify"), 50);

    const auto online = requests("kind-of-blue", on, snapshotTime("media-06-spotify"));
    ASSERT_EQ(online.size(), 1u);
    EXPECT_EQ(online[0]["status"], 200);
    EXPECT_GT(colourful("media-06-spotify"), 5000);
}

TEST_F(MediaScript, VOXShowsItsOwnArtwork) {
    EXPECT_GT(near("media-07-vox", QColor(255, 138, 0)), 500);  // the record's label
    EXPECT_EQ(near("media-06-spotify", QColor(255, 138, 0)), 0);
}

}  // namespace

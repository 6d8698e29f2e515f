// artwork.script on artwork.json, run by the program headless: the world's user data copied into
// the run's own data folder, the renders written once; and the world keys that carry them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/foundation/UserDefaults.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/SimUserData.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Inside single quotes a POSIX shell knows no escape, so each apostrophe closes the string, adds
// an escaped one and opens it again: it's becomes 'it'\''s'. Paths go through here because the
// command is run by std::system, which hands it to a shell.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The stream is a temporary that ends with the statement, so the bytes are flushed and the file
// closed before the caller reads or parses anything.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class WorldDataTest : public ::testing::Test {
protected:
    // One folder per test: ctest may run the tests of this binary side by side.
    fs::path dir = fs::current_path() / ("artwork-world-data-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an earlier run left, including the link made below, since create_symlink throws
    // when its target name exists. outside.txt is a real file beside "scenarios", so a refusal of
    // "../outside.txt" can't be put down to a missing file.
    void SetUp() override {
        fs::remove_all(dir);
        write(dir / "scenarios" / "art" / "source.png", "pixels");
        write(dir / "outside.txt", "secret");
    }
    // world.json is not written to disk: its path only tells the parser which folder relative
    // sources start from. `extra` follows a comma, so it must hold at least one member and no
    // trailing comma.
    platform::sim::World parse(const std::string& extra) {
        const std::string text = R"({"screens": [{"id": 1, "frame": [0, 0, 1440, 900]}], )" + extra + "}";
        return platform::sim::parseScenario(text, (dir / "scenarios" / "world.json").string());
    }
};

TEST_F(WorldDataTest, UserDataStaysInsideBothFolders) {
    auto world = parse(R"("userData": {"Vantelle/Panel Background/source.png": "art/source.png"})");
    ASSERT_EQ(world.userData.size(), 1u);
    EXPECT_EQ(world.userData.begin()->second, (dir / "scenarios" / "art" / "source.png").string());

    // The first six entries spoil the destination, the next five the source, then come the wrong
    // shape for "userData" and three wrong values for "defaults". "a/../../b" begins inside the
    // folder but works out to "../b", so looking at the first component is not enough.
    const char* bad[] = {
        R"("userData": {"/etc/passwd": "art/source.png"})",
        R"("userData": {"../escape.png": "art/source.png"})",
        R"("userData": {"a/../../b": "art/source.png"})",
        R"("userData": {"a/./b": "art/source.png"})",
        R"("userData": {"": "art/source.png"})",
        R"("userData": {"a/": "art/source.png"})",
        R"("userData": {"ok.png": "../outside.txt"})",
        R"("userData": {"ok.png": "/etc/hostname"})",
        R"("userData": {"ok.png": "art/missing.png"})",
        R"("userData": {"ok.png": "art"})",
        R"("userData": {"ok.png": 3})",
        R"("userData": ["art/source.png"])",
        R"("defaults": {"a": [1]})",
        R"("defaults": {"a": null})",
        R"("defaults": 1)",
    };
    for (const char* c : bad) EXPECT_THROW(parse(c), platform::sim::ScenarioError) << c;
    // The text of this path stays within "scenarios"; only following the link shows that it leads
    // to outside.txt.
    fs::create_symlink(dir / "outside.txt", dir / "scenarios" / "art" / "link.txt");
    EXPECT_THROW(parse(R"("userData": {"ok.txt": "art/link.txt"})"), platform::sim::ScenarioError);
}

TEST_F(WorldDataTest, CopiedInAndDefaultsApplied) {
    auto world = parse(R"("userData": {"Vantelle/Panel Background/source.png": "art/source.png"},
                          "defaults": {"backgroundImageEnabled": true, "backgroundImageOpacity": 0.6, "thumbnailWidth": 250,
                                       "backgroundImageAlignment": "bottomRight"})");
    // "data" does not exist yet, so the copy has to create the nested folders on the way to the
    // file.
    platform::sim::copyUserData(world, dir / "data");
    EXPECT_EQ(read(dir / "data" / "Vantelle" / "Panel Background" / "source.png"), "pixels");
    platform::UserDefaults defaults;
    // One value of each accepted kind: boolean, fraction, whole number and string, each read back
    // through its own accessor.
    platform::sim::applyWorldDefaults(world, defaults);
    EXPECT_TRUE(defaults.boolForKey("backgroundImageEnabled"));
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("backgroundImageOpacity"), 0.6);
    EXPECT_EQ(defaults.integerForKey("thumbnailWidth"), 250);
    EXPECT_EQ(defaults.stringForKey("backgroundImageAlignment"), "bottomRight");
}

// A missing folder gives an empty set, the same as an empty one. Directory order is unspecified,
// and the set makes comparisons independent of it.
std::set<std::string> files(const fs::path& folder) {
    std::set<std::string> names;
    if (fs::is_directory(folder))
        for (auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

TEST(ArtworkScript, TheDrawingIsRenderedOnceIntoTheRunsOwnDataFolder) {
    const fs::path out = fs::current_path() / "artwork-script-output";
    const fs::path home = fs::current_path() / "artwork-script-home";
    fs::remove_all(out);
    fs::remove_all(home);
    // The shell opens log.txt in this folder before the program starts, so the folder must exist
    // first.
    fs::create_directories(out);
    fs::create_directories(home);
    const fs::path source = VANTELLE_SOURCE_DIR_VALUE;
    const std::string command = "HOME=" + quoted(home.string()) + " XDG_DATA_HOME= QT_QPA_PLATFORM=offscreen " + quoted(VANTELLE_EXECUTABLE) +
                                " --headless --script " + quoted((source / "scenarios/artwork.script").string()) + " --world " +
                                quoted((source / "scenarios/artwork.json").string()) + " --out " + quoted(out.string()) + " >>" +
                                quoted((out / "log.txt").string()) + " 2>&1";
    // std::system returns a wait status, and its exit code means something only after a normal
    // exit. The assertion leaves just this lambda, not the test.
    auto run = [&] {
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << "see " << (out / "log.txt");
        EXPECT_EQ(WEXITSTATUS(raw), 0) << "see " << (out / "log.txt");
    };
    run();
    const fs::path folder = out / "data" / "Vantelle" / "Panel Background";
    EXPECT_EQ(read(folder / "name.txt"), read(source / "scenarios/artwork/name.txt"));
    EXPECT_EQ(read(folder / "source.png"), read(source / "scenarios/artwork/source.png"));
    // The key spells out the settings behind a render, with softening as a percentage: 0.2 becomes
    // soft20. The suffix is the column count.
    const std::string key = "v4-w240-soft20-blendignoreLightBackground-sizeshrinkOnly";
    EXPECT_EQ(files(folder / "Cache"), (std::set<std::string>{key + "-1.png", key + "-2.png", key + "-3.png"}));
    EXPECT_TRUE(fs::exists(out / "artwork-finder.png"));
    EXPECT_TRUE(fs::exists(out / "artwork-textedit.png"));
    EXPECT_TRUE(files(home).empty()) << "the user's own folders are left alone";
    std::ifstream transcript(out / "transcript.jsonl");
    for (std::string line; std::getline(transcript, line);) {
        if (!line.empty()) {
            EXPECT_NE(json::parse(line)["event"], "script-failed") << line;
        }
    }

    // A second run into the same folder finds the renders and writes none.
    struct stat before{};
    // Replacing the file through a rename would change its inode, and writing it in place would
    // change its modification time, so both are compared.
    ASSERT_EQ(::stat((folder / "Cache" / (key + "-3.png")).c_str(), &before), 0);
    run();
    struct stat after{};
    ASSERT_EQ(::stat((folder / "Cache" / (key + "-3.png")).c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(files(folder / "Cache").size(), 3u);
}

}  // namespace

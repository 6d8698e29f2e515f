// What a run reads must be a regular file, what it writes is written whole or not at all, and a
// world's pictures and snapshots stay within bounds.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "platform/graphics/ImageIO.h"
#include "platform/sim/InputFiles.h"
#include "platform/sim/Renderer.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/ScriptDriver.h"
#include "platform/sim/SnapshotFile.h"
#include "platform/sim/Transcript.h"

namespace platform::sim::testing {
namespace {

namespace fs = std::filesystem;

class RunFiles : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vantelle-runfiles-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "folder");
        ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
        std::ofstream(dir / "plain.txt") << "{}";
    }
    void TearDown() override { fs::remove_all(dir); }

    std::vector<std::string> namesIn(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(RunFiles, InputsThatAreNotRegularFilesAreRefusedSayingWhatTheyAre) {
    struct Case {
        fs::path path;
        const char* problem;  // empty: accepted
    };
    const Case cases[] = {
        {dir / "plain.txt", ""},
        {dir / "folder", "it is a folder, not a regular file"},
        {dir / "pipe", "it is a pipe, not a regular file"},
        {"/dev/zero", "it is a device, not a regular file"},
        {dir / "missing.json", "no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto problem = regularFileProblem(c.path);
        EXPECT_EQ(problem.value_or(""), c.problem);
        // The world and the script say the same, and none of them waits on the pipe.
        if (!*c.problem) continue;
        try {
            loadScenario(c.path);
            ADD_FAILURE() << "world accepted";
        } catch (const ScenarioError& e) {
            EXPECT_NE(e.description().find(c.problem), std::string::npos) << e.description();
        }
        try {
            Script::load(c.path);
            ADD_FAILURE() << "script accepted";
        } catch (const ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
        }
    }
    // The defaults may be missing (the store starts empty), but not a pipe.
    EXPECT_NO_THROW(requireRegularFile(dir / "missing.plist", "--defaults", true));
    try {
        requireRegularFile(dir / "pipe", "--defaults", true);
        ADD_FAILURE() << "pipe accepted";
    } catch (const RunFileError& e) {
        EXPECT_EQ(e.description(), "--defaults " + (dir / "pipe").string() + ": it is a pipe, not a regular file");
    }
}

TEST_F(RunFiles, AWindowImageThatIsNoPictureIsRefusedAtLoadLikeAMissingOne) {
    {
        std::ofstream(dir / "notes.png") << "these are words, not pixels";
        const Image red = Image::filled(4, 4, Pixel{255, 0, 0, 255});
        const auto png = encodePNG(red);
        std::ofstream(dir / "red.png", std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    }
    auto world = [](const char* image) {
        return std::string(R"({"screens": [{"id": 1, "frame": [0, 0, 800, 600]}],
            "apps": [{"pid": 10, "bundleIdentifier": "com.example.A", "name": "A",
                      "windows": [{"id": 100, "title": "W", "frame": [10, 10, 200, 100], "image": ")") + image + R"("}]}]})";
    };
    std::ofstream(dir / "good.json") << world("red.png");
    EXPECT_EQ(loadScenario(dir / "good.json").windows.at(0).contentImage, (dir / "red.png").string());
    for (const char* bad : {"notes.png", "absent.png"}) {
        SCOPED_TRACE(bad);
        std::ofstream(dir / "bad.json") << world(bad);
        try {
            loadScenario(dir / "bad.json");
            ADD_FAILURE() << "accepted";
        } catch (const ScenarioError& e) {
            EXPECT_EQ(e.pointer(), "/apps/0/windows/0/image");
            EXPECT_NE(e.problem().find(bad), std::string::npos) << e.problem();
        }
    }
}

TEST(SnapshotBudget, AWorldWhoseSnapshotWouldNotFitIsRefusedAndRenderingNeverAllocatesPastIt) {
    // Two 10000-point screens far apart: 25000 × 10000 pixels at one pixel a point.
    try {
        parseScenario(R"({"screens": [{"id": 1, "frame": [0, 0, 10000, 10000]}, {"id": 2, "frame": [15000, 0, 10000, 10000]}]})",
                      "far.json");
        FAIL() << "accepted";
    } catch (const ScenarioError& e) {
        EXPECT_EQ(e.pointer(), "/screens");
        EXPECT_NE(e.problem().find("25000 × 10000 pixels, more than the snapshot budget of 67108864 pixels"), std::string::npos)
            << e.problem();
    }
    // Within the budget at one pixel a point, but not at 4: the renderer refuses before drawing.
    SimulatedMac mac(parseScenario(R"({"screens": [{"id": 1, "frame": [0, 0, 3000, 2000]}, {"id": 2, "frame": [3000, 0, 3000, 2000]}]})",
                                   "wide.json"));
    EXPECT_EQ(Renderer::arrangementBudgetProblem(mac.world(), 1), "");
    EXPECT_THROW(Renderer::renderArrangement(mac, 4, false), SnapshotBudgetError);
    const Image small = Renderer::renderArrangement(mac, 0.1, false);
    EXPECT_EQ(small.width(), 600);
    EXPECT_EQ(small.height(), 200);
}

// Runs `body` in a child process that may write at most `limit` bytes a file (RLIMIT_FSIZE), the
// way a full disk behaves; returns the child's exit status.
template <class Body>
int withFileSizeLimit(rlim_t limit, Body body) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead of ending the process
        rlimit r{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RunFiles, AFailedWriteIsAnErrorAndLeavesNeitherAPartialFileNorATemporaryOne) {
    fs::create_directories(dir / "out");
    const std::string big(64 * 1024, 'x');
    // 0: the error named the file and the reason; 1: no error; 2: some other error.
    const int snapshot = withFileSizeLimit(4096, [&] {
        try {
            writeWholeFile(dir / "out" / "big.png", big);
            return 1;
        } catch (const RunFileError& e) {
            return e.description() == "cannot write " + (dir / "out" / "big.png").string() +
                                          ": the file is larger than the process may write"
                       ? 0
                       : 2;
        }
    });
    EXPECT_EQ(snapshot, 0);
    const int transcript = withFileSizeLimit(4096, [&] {
        try {
            Transcript t(dir / "out" / "transcript.jsonl");
            for (int i = 0; i < 100; ++i) t.record("line", {{"text", std::string(100, 'y')}});
            t.finish();
            return 1;
        } catch (const RunFileError& e) {
            return e.description().find("cannot write the transcript") == 0 ? 0 : 2;
        }
    });
    EXPECT_EQ(transcript, 0);
    EXPECT_EQ(namesIn(dir / "out"), std::vector<std::string>{});

    // Without the limit both arrive whole, under their own names.
    writeWholeFile(dir / "out" / "big.png", big);
    {
        Transcript t(dir / "out" / "transcript.jsonl");
        t.record("line");
        EXPECT_FALSE(fs::exists(dir / "out" / "transcript.jsonl")) << "only a finished transcript takes its name";
        t.finish();
    }
    EXPECT_EQ(fs::file_size(dir / "out" / "big.png"), big.size());
    EXPECT_EQ(namesIn(dir / "out"), (std::vector<std::string>{"big.png", "transcript.jsonl"}));
    // A folder in the snapshot's place cannot be replaced: an error, not a silent success.
    fs::create_directories(dir / "out" / "taken.png");
    EXPECT_THROW(writeWholeFile(dir / "out" / "taken.png", big), RunFileError);
}

TEST(SnapshotFile, TheFastEncodingIsStillLossless) {
    // Opaque pixels with every component varying, so no rounding could hide in a flat area.
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            bytes.insert(bytes.end(), {std::uint8_t(x * 4), std::uint8_t(y * 8), std::uint8_t((x * 7 + y * 13) & 0xff), 255});
    const Image picture = Image::fromPixels(64, 32, PixelFormat::rgba8Premultiplied, bytes, 64 * 4);
    const auto png = encodeSnapshotPNG(picture);
    auto source = ImageSource::create(png);
    ASSERT_TRUE(source);
    const Image back = source->decodeImage().converted(PixelFormat::rgba8Premultiplied);
    ASSERT_EQ(back.width(), 64);
    ASSERT_EQ(back.height(), 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(back.pixel(x, y), picture.pixel(x, y)) << x << "," << y;
}

}  // namespace
}  // namespace platform::sim::testing

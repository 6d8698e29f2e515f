/*
 * Checks the program from two sides: `parseCommandLine` called directly, and the built executable
 * run through the shell. The `Program` tests each take an emptied directory from `scratch`, pass
 * arguments to `runProgram`, and judge the exit code, the captured error text and the files the
 * run leaves behind. A status of 2 stands for a rejected command line and 1 for a script or world
 * that cannot be used. The snapshots and the transcript are read back from disk, so a run must
 * have ended before its results are examined.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "Vantelle/AppMain.h"

namespace vantelle {
namespace {

namespace fs = std::filesystem;

TEST(CommandLine, ReadsTheOptions) {
    auto o = parseCommandLine({});
    EXPECT_FALSE(o.headless);
    EXPECT_FALSE(o.world);
    EXPECT_FALSE(o.loginItem);

    // Covers both ways of giving a value, as the next argument and after an equals sign.
    // `--headless` is accepted here because `--script` and `--out` come with it.
    o = parseCommandLine({"--world", "w.json", "--defaults=d.plist", "--headless", "--script", "s.script", "--out", "out",
                          "--login-item"});
    EXPECT_EQ(o.world, fs::path("w.json"));
    EXPECT_EQ(o.defaults, fs::path("d.plist"));
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.script, fs::path("s.script"));
    EXPECT_EQ(o.out, fs::path("out"));
    EXPECT_TRUE(o.loginItem);

    EXPECT_TRUE(parseCommandLine({"--help"}).help);
    EXPECT_TRUE(parseCommandLine({"--login-item"}).loginItem);
    EXPECT_TRUE(parseCommandLine({"--real-login-items"}).realLoginItems);
}

TEST(CommandLine, RejectsWhatItDoesNotKnowWithAClearMessage) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The messages are compared whole, so rewording one in the parser means changing it here too.
    // An option in the place of a value counts as a missing value: `--world --headless` complains
    // about `--world`, not about the script that `--headless` lacks.
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"-x"}, "unknown option '-x'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--world"}, "--world needs a value"},
        {{"--world="}, "--world needs a value"},
        {{"--world", "--headless"}, "--world needs a value"},
        {{"--world", "a", "--world", "b"}, "--world is given twice"},
        {{"--headless"}, "--headless needs --script FILE and --out DIR"},
        {{"--headless", "--script", "s"}, "--headless needs --script FILE and --out DIR"},
        {{"--script", "s", "--out", "o"}, "--script needs --headless"},
        {{"--out", "o"}, "--out needs --headless"},
        {{"--login-item=yes"}, "--login-item takes no value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            parseCommandLine(c.args);
            // Reached when the parser did not throw. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const CommandLineError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// Runs the built program; gives its exit code, with its output in `out` and `err`.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// Makes one shell word of any text. Inside single quotes the shell takes everything literally
// except the quote itself, so each quote closes the word, adds an escaped quote and opens it
// again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A file that cannot be opened gives an empty string, so a missing output shows up as a failed
// search in the caller.
std::string slurp(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// `scratch` must already exist, because the shell creates the two output files in it before the
// program starts. A second run with the same directory overwrites them.
ProgramRun runProgram(const std::vector<std::string>& args, const fs::path& scratch) {
    std::string command = "QT_QPA_PLATFORM=offscreen " + quoted(VANTELLE_EXECUTABLE);
    for (const auto& a : args) command += " " + quoted(a);
    command += " >" + quoted((scratch / "stdout.txt").string()) + " 2>" + quoted((scratch / "stderr.txt").string());
    ProgramRun run;
    const int raw = std::system(command.c_str());
    // The raw value is a wait status, not an exit code, and has to be unpacked. If the shell did
    // not exit normally the result is -1, which matches none of the codes the tests expect.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = slurp(scratch / "stdout.txt");
    run.err = slurp(scratch / "stderr.txt");
    return run;
}

// Deletes what an earlier run left, so old pictures cannot satisfy a test. Each test needs a name
// of its own, or it would wipe another's results.
fs::path scratch(const std::string& name) {
    auto dir = fs::current_path() / "app-output" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(Program, AnUnknownOptionExitsWithTwoAndSaysWhy) {
    const auto dir = scratch("unknown-option");
    // `--headless` also lacks its script here, yet the unknown option is the error that must be
    // reported.
    const ProgramRun run = runProgram({"--headless", "--frobnicate"}, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("unknown option '--frobnicate'"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("usage: Vantelle"), std::string::npos) << run.err;
}

TEST(Program, AHeadlessScriptWritesSnapshotsAndATranscript) {
    const auto dir = scratch("headless");
    const fs::path data = APP_TEST_DATA;
    // A login launch opens no window of the program's own, so the world is the script's alone.
    const ProgramRun run = runProgram({"--world", (data / "world.json").string(), "--headless", "--script",
                                (data / "raise.script").string(), "--out", (dir / "out").string(), "--login-item"},
                               dir);
    ASSERT_EQ(run.status, 0) << run.err;

    // One picture of the display, a pixel per point; the overlap shows the front window.
    const QRgb front = qRgb(0x2d, 0x6c, 0xdf), behind = qRgb(0xe0, 0x52, 0x3c);
    QImage before(QString::fromStdString((dir / "out" / "before.png").string()));
    QImage after(QString::fromStdString((dir / "out" / "after.png").string()));
    ASSERT_FALSE(before.isNull());
    ASSERT_FALSE(after.isNull());
    EXPECT_EQ(before.size(), QSize(1280, 800));
    EXPECT_EQ(after.size(), QSize(1280, 800));
    EXPECT_EQ(before.pixel(500, 400), front);
    // This point lies in the rear window but outside the overlap, so its colour shows even before
    // the raise.
    EXPECT_EQ(before.pixel(200, 250), behind);
    EXPECT_EQ(after.pixel(500, 400), behind);

    std::vector<nlohmann::json> lines;
    std::ifstream in(dir / "out" / "transcript.jsonl");
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    // Gives the first line with that event, as a pointer into `lines`, which must not grow
    // afterwards.
    auto find = [&](const std::string& event) -> const nlohmann::json* {
        for (const auto& l : lines)
            if (l.at("event") == event) return &l;
        return nullptr;
    };
    const auto* click = find("click");
    ASSERT_TRUE(click);
    EXPECT_EQ(click->at("target").at("title"), "Behind");
    const auto* activated = find("application-activated");
    ASSERT_TRUE(activated);
    EXPECT_EQ(activated->at("app"), "Letters");
    const auto* raised = find("window-raised");
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->at("window"), 2002);
    EXPECT_EQ(raised->at("title"), "Behind");
    const auto* snapshot = find("snapshot");
    ASSERT_TRUE(snapshot);
    // The first snapshot in the transcript is the one taken before the click.
    EXPECT_EQ(snapshot->at("file"), (dir / "out" / "before.png").string());
    EXPECT_TRUE(find("script-finished"));
}

TEST(Program, WithoutAWorldItRunsTheDemoWorldFromTheBundle) {
    const auto dir = scratch("default-world");
    {
        // The inner block closes the file, so its text is on disk before the program reads it.
        std::ofstream script(dir / "look.script");
        script << "hover-dock Safari\nsnapshot look\n";
    }
    const ProgramRun run = runProgram({"--headless", "--script", (dir / "look.script").string(), "--out", (dir / "out").string()}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream in(dir / "out" / "transcript.jsonl");
    std::string first;
    // The world must be described on the very first line, ahead of any script event.
    std::getline(in, first);
    const auto world = nlohmann::json::parse(first);
    EXPECT_EQ(world.at("event"), "world");
    EXPECT_EQ(world.at("screens").at(0).at("name"), "Built-in Retina Display");
    EXPECT_TRUE(fs::exists(dir / "out" / "look.png"));
}

TEST(Program, BadInputFromOutsideIsAClearErrorNotACrash) {
    const auto dir = scratch("bad-input");
    const fs::path data = APP_TEST_DATA;
    {
        std::ofstream bad(dir / "bad.script");
        // The fault is on the third line, after two good commands. That ok.png is missing
        // afterwards shows that the whole script is checked before its first command runs.
        bad << "wait 1\nsnapshot ok\nwiggle 3\n";
    }
    ProgramRun run = runProgram({"--world", (data / "world.json").string(), "--headless", "--script",
                          (dir / "bad.script").string(), "--out", (dir / "out").string()},
                         dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find((dir / "bad.script").string() + ":3: unknown command 'wiggle'"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "out" / "ok.png")) << "a bad script runs nothing";

    run = runProgram({"--world", (dir / "missing.json").string(), "--headless", "--script", (data / "raise.script").string(),
                      "--out", (dir / "out").string()},
                     dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("missing.json"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace vantelle

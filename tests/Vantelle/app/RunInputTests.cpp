// The built program with inputs that are not regular files and outputs that cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vantelle {
namespace {

namespace fs = std::filesystem;

// Inside single quotes the shell takes every character literally except the quote itself. That one
// is written by closing the string, adding an escaped quote and opening it again: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A file that cannot be opened gives an empty string, so a search in the result fails in the
// caller's expectation rather than here.
std::string slurp(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct ProgramRun {
    // Stays -1 for a run that did not exit normally, a value no exit code can have.
    int status = -1;
    std::string err;
};

// `prefix` runs in the shell before the program (a file size limit, for instance); `timeout`
// ends a program that blocks.
ProgramRun runProgram(const std::vector<std::string>& args, const fs::path& scratch, const std::string& prefix = "") {
    // The prefix goes in unquoted as shell code and must end with its own separator, as "ulimit -f
    // 1; " does. A program that blocks is ended after 60 seconds and timeout then exits with 124,
    // so a test expecting status 1 fails instead of hanging.
    std::string command = prefix + "QT_QPA_PLATFORM=offscreen timeout 60 " + quoted(VANTELLE_EXECUTABLE);
    for (const auto& a : args) command += " " + quoted(a);
    // The shell opens this file before the program starts, so the folder must already exist. Each
    // run in the same folder overwrites it.
    command += " >/dev/null 2>" + quoted((scratch / "stderr.txt").string());
    ProgramRun run;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not an exit code: on Linux an exit with 1 arrives as 256.
    // WEXITSTATUS means something only when WIFEXITED holds.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.err = slurp(scratch / "stderr.txt");
    return run;
}

// Whatever an earlier run left under this name is deleted, so two tests must not share a name.
fs::path scratch(const std::string& name) {
    auto dir = fs::current_path() / "app-output" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(ProgramInputs, AFolderAPipeOrADeviceIsRefusedSayingWhatItIsAndNothingBlocks) {
    const auto dir = scratch("run-inputs");
    const fs::path data = APP_TEST_DATA;
    // mkfifo fails if the path exists, which the emptied folder rules out. No writer opens this
    // pipe, so a plain blocking open for reading would wait until the timeout.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_directories(dir / "folder");
    const std::string world = (data / "world.json").string(), script = (data / "raise.script").string();
    const std::string out = (dir / "out").string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Each case has exactly one unsuitable input and valid ones beside it, so the message can only
    // be about that option. /dev/zero never reaches an end, so reading it whole would not finish.
    const Case cases[] = {
        {{"--headless", "--world", world, "--script", (dir / "pipe").string(), "--out", out},
         "--script " + (dir / "pipe").string() + ": it is a pipe, not a regular file"},
        {{"--headless", "--world", world, "--script", (dir / "folder").string(), "--out", out},
         "--script " + (dir / "folder").string() + ": it is a folder, not a regular file"},
        {{"--headless", "--world", world, "--script", script, "--defaults", (dir / "pipe").string(), "--out", out},
         "--defaults " + (dir / "pipe").string() + ": it is a pipe, not a regular file"},
        {{"--headless", "--world", (dir / "folder").string(), "--script", script, "--out", out},
         "--world " + (dir / "folder").string() + ": it is a folder, not a regular file"},
        {{"--headless", "--world", "/dev/zero", "--script", script, "--out", out}, "--world /dev/zero: it is a device, not a regular file"},
        {{"--headless", "--world", (dir / "pipe").string(), "--script", script, "--out", out},
         "--world " + (dir / "pipe").string() + ": it is a pipe, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ProgramRun run = runProgram(c.args, dir);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// Going over the file size limit raises SIGXFSZ, which by default kills the process. The trap
// ignores it, and an ignored signal stays ignored in the programs the shell starts, so the write
// returns an error that the program can report. With 16 blocks the limit is 8192 bytes per file,
// not for all files together.
TEST(ProgramOutputs, AWriteThatFailsFailsTheRunAndLeavesNoPartialFile) {
    const auto dir = scratch("run-outputs");
    const fs::path data = APP_TEST_DATA;
    // A file size limit of 16 × 512 bytes stands for a full disk: the snapshot cannot be written.
    const ProgramRun run = runProgram({"--headless", "--world", (data / "world.json").string(), "--script", (data / "raise.script").string(),
                                "--out", (dir / "out").string(), "--login-item"},
                               dir, "trap '' XFSZ; ulimit -f 16; ");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("cannot write " + (dir / "out" / "before.png").string()), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "out" / "before.png"));
    // The transcript fits and says what stopped the script.
    EXPECT_NE(slurp(dir / "out" / "transcript.jsonl").find("\"script-failed\""), std::string::npos);
    for (const auto& e : fs::directory_iterator(dir / "out"))
        EXPECT_TRUE(e.is_directory() || e.path().filename() == "transcript.jsonl") << "left behind: " << e.path().filename();

    // 512 bytes: not even the transcript fits. The run fails saying so, and leaves no transcript.
    {
        // The unnamed stream is destroyed at the end of the statement, so the script is flushed
        // and closed before the program reads it.
        std::ofstream(dir / "rest.script") << "wait 1\n";
    }
    // The script only waits, and the run gets an output folder of its own, so the first run's
    // transcript cannot appear in the listing below.
    const ProgramRun tiny = runProgram({"--headless", "--world", (data / "world.json").string(), "--script", (dir / "rest.script").string(),
                                        "--out", (dir / "tiny").string(), "--login-item"},
                                       dir, "trap '' XFSZ; ulimit -f 1; ");
    EXPECT_EQ(tiny.status, 1) << tiny.err;
    EXPECT_NE(tiny.err.find("cannot write the transcript " + (dir / "tiny" / "transcript.jsonl").string() +
                            ": the file is larger than the process may write"),
              std::string::npos)
        << tiny.err;
    // The iterator throws if the folder does not exist, so this also requires that the run got as
    // far as creating it.
    for (const auto& e : fs::directory_iterator(dir / "tiny"))
        EXPECT_TRUE(e.is_directory()) << "left behind: " << e.path().filename();
}

}  // namespace
}  // namespace vantelle

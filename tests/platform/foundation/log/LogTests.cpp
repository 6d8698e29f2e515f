/*
 * Checks how log messages are rendered, recorded and written to standard error, and above all
 * which arguments are hidden. renderLogFormat is first tested alone on a table of formats. The
 * Logger tests then write while a LogCapture is alive and read back its records, so the capture
 * has to be created before the first message. The StandardError tests send the process's error
 * stream to a temporary file instead; a live capture keeps that stream quiet, so only the test of
 * that rule creates one.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Log.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/CasePrinting.h"

using namespace platform;

namespace {

using vantelletest::PrintTo;

// The C++ type of each argument matters as well as its value: an int given to a floating-point
// conversion counts as a mismatch.
struct RenderCase {
    std::string name;
    std::string format;
    std::vector<LogArgument> arguments;
    std::string text;
};

class LogRendering : public ::testing::TestWithParam<RenderCase> {};

TEST_P(LogRendering, FollowsTheSpecifiers) {
    EXPECT_EQ(renderLogFormat(GetParam().format, GetParam().arguments), GetParam().text);
}

// Text is hidden unless marked public and numbers are shown unless marked private; sensitive wins
// even when public stands beside it. An argument that is not there gives the missing marker, one
// of the wrong type the invalid marker. In UnsupportedConsumes, %p takes the 7, and then both
// "token" and 5 are hidden although their slots say public. In UnknownLetters the "a" before the
// first bad conversion stays visible.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogRendering,
    ::testing::Values(
        RenderCase{"Compatibility",
                   "Optional feature %{public}s failed; retry after %{public}s. %{private}s",
                   {"media:com.example.Player", "2025-01-31 14:05:09 +0000", "The player refused."},
                   "Optional feature media:com.example.Player failed; retry after 2025-01-31 14:05:09 +0000. <private>"},
        RenderCase{"Activation",
                   "activate pid=%{public}d result=%{bool,public}d selfWasActive=%{bool,public}d frontmost=%{public}s",
                   {412, true, false, "nil"},
                   "activate pid=412 result=true selfWasActive=false frontmost=nil"},
        RenderCase{"PreviewLatency",
                   "First thumbnail: %{public}f ms; windows: %{public}ld; cached: %{public}ld",
                   {12.5, std::size_t{3}, std::int64_t{2}},
                   "First thumbnail: 12.500000 ms; windows: 3; cached: 2"},
        RenderCase{"BackdropFilter", "Dock background filtering: excluded %{public}ld Dock application(s)", {2L},
                   "Dock background filtering: excluded 2 Dock application(s)"},
        RenderCase{"TextIsPrivateByDefault", "%s", {"secret"}, "<private>"},
        RenderCase{"ScalarsArePublicByDefault", "%d %f", {5, 0.25}, "5 0.250000"},
        RenderCase{"PrivateScalar", "%{private}d", {5}, "<private>"},
        RenderCase{"SensitiveText", "%{sensitive, public}s", {"token"}, "<private>"},
        RenderCase{"BoolFromInteger", "%{bool}d %{bool}d", {0, 7}, "false true"},
        RenderCase{"ObjCBool", "%{BOOL}d", {true}, "YES"},
        RenderCase{"Precision", "%{public}.2f", {2.5}, "2.50"},
        RenderCase{"Hex", "%{public}x %X", {255, 255u}, "ff FF"},
        RenderCase{"Unsigned", "%{public}lu %lld", {UINT64_MAX, INT64_MIN},
                   "18446744073709551615 -9223372036854775808"},
        RenderCase{"Percent", "100%% done", {}, "100% done"},
        RenderCase{"Missing", "%{public}s and %{public}d", {"one"}, "one and <missing>"},
        RenderCase{"TypeMismatch", "%{public}d|%{public}s|%{public}f", {"text", 5, 5}, "<invalid>|<invalid>|<invalid>"},
        // An unsupported or malformed conversion takes its argument and hides everything after
        // it, so a later argument can never come out in a public slot.
        RenderCase{"Malformed", "50%q and %{public", {}, "50<invalid> and <invalid>"},
        RenderCase{"UnsupportedConsumes", "%p %{public}s %{public}d", {7, "token", 5}, "<invalid> <private> <private>"},
        RenderCase{"StarPrecision", "%.*s|%{public}s|%{public}d", {3, "secret", "shown", 7}, "<invalid>|<private>|<private>"},
        RenderCase{"UnknownLetters", "%{public}s %c %o %{public}s", {"a", 1, 2, "token"}, "a <invalid> <invalid> <private>"},
        RenderCase{"TrailingPercent", "%{public}d 100%", {5, "token"}, "5 100<invalid>"},
        RenderCase{"ExtraArgumentsIgnored", "plain", {1, "two"}, "plain"},
        RenderCase{"NullText", "%{public}s", {static_cast<const char*>(nullptr)}, "(null)"}),
    [](const auto& info) { return info.param.name; });

TEST(Logger, RecordsEverythingATestNeeds) {
    LogCapture capture;
    Logger logger("com.quenmora.Vantelle", "Compatibility");
    logger.error("Optional feature %{public}s failed; retry after %{public}s. %{private}s", "media:x",
                 "2025-01-31 14:05:09 +0000", std::string("reason"));
    auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    const auto& r = records[0];
    EXPECT_EQ(r.subsystem, "com.quenmora.Vantelle");
    EXPECT_EQ(r.category, "Compatibility");
    EXPECT_EQ(r.level, LogLevel::error);
    // The format is kept unrendered beside the finished text, so a test can check either.
    EXPECT_EQ(r.format, "Optional feature %{public}s failed; retry after %{public}s. %{private}s");
    ASSERT_EQ(r.arguments.size(), 3u);
    // The second member is the privacy flag. The record keeps the real value of a private
    // argument, here "reason", while the rendered text below shows only the marker.
    EXPECT_EQ(r.arguments[0], (LoggedArgument{std::string("media:x"), false}));
    EXPECT_EQ(r.arguments[2], (LoggedArgument{std::string("reason"), true}));
    EXPECT_EQ(r.text, "Optional feature media:x failed; retry after 2025-01-31 14:05:09 +0000. <private>");
}

TEST(Logger, TheProgramsLoggersTakeTheSubsystemItNames) {
    LogCapture capture;
    // Built without a subsystem, and before the program names itself. Its second message must
    // carry the new name, so the subsystem has to be looked up on each write and not stored at
    // construction.
    const Logger early("Early");
    early.notice("before");
    Logger::setProgramSubsystem("org.example.Program");
    const Logger late("Late");
    early.notice("after");
    late.notice("after");
    // A subsystem given explicitly is not replaced by the program's name.
    Logger("org.example.Other", "Own").notice("own");
    auto records = capture.records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_FALSE(records[0].subsystem.empty());  // the executable's name until the program names itself
    EXPECT_EQ(records[1].subsystem, "org.example.Program");
    EXPECT_EQ(records[2].subsystem, "org.example.Program");
    EXPECT_EQ(records[3].subsystem, "org.example.Other");
}

TEST(Logger, TextsNamingTheHomeFolderArePrivate) {
    EnvGuard guard({"HOME"});
    // HOME ends in a slash here, yet "/home/alice: denied" has to match without one.
    // "/home/alicia/x" shares only the leading letters and must stay public, so a bare prefix test
    // on "/home/ali" would be wrong.
    setenv("HOME", "/home/alice/", 1);
    LogCapture capture;
    Logger logger("com.quenmora.Vantelle", "Defaults");
    // Placeholders are plain braces, and percent signs are ordinary text both in the format and in
    // an argument: "100%" and the inserted "%{public}s" must come out unchanged.
    logger.writeNamingFiles(LogLevel::error, "{} | {} | {} | {} | 100% {}",
                            {"/home/alice/.config/Vantelle/x.plist", "Could not read /home/alice: denied", "/home/alicia/x",
                             "/tmp/x.plist", "%{public}s"});
    auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "<private> | <private> | /home/alicia/x | /tmp/x.plist | 100% %{public}s");
    ASSERT_EQ(records[0].arguments.size(), 5u);
    EXPECT_TRUE(records[0].arguments[0].isPrivate);
    EXPECT_FALSE(records[0].arguments[3].isPrivate);
}

TEST(Logger, LevelsAndCategories) {
    LogCapture capture;
    Logger a("com.quenmora.Vantelle", "A"), b("com.quenmora.Vantelle", "B");
    a.debug("d");
    a.info("i");
    b.notice("n");
    // The plain log call records at notice level, so the expected list below holds notice twice.
    b.log("l");
    a.error("e");
    auto records = capture.records();
    ASSERT_EQ(records.size(), 5u);
    std::vector<LogLevel> levels;
    for (const auto& r : records) levels.push_back(r.level);
    EXPECT_EQ(levels, (std::vector<LogLevel>{LogLevel::debug, LogLevel::info, LogLevel::notice, LogLevel::notice,
                                             LogLevel::error}));
    // Passing a category filters the records; only the notice and log messages came from b.
    EXPECT_EQ(capture.records("B").size(), 2u);
    capture.clear();
    EXPECT_TRUE(capture.records().empty());
}

TEST(Logger, CapturesFromManyThreads) {
    LogCapture capture;
    Logger logger("com.quenmora.Vantelle", "Threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i) logger.info("thread %{public}d item %{public}d", t, i);
        });
    // All threads must finish before the records are counted, and before logger and capture, which
    // they use by reference, go out of scope. Four threads of 250 messages make 1000.
    for (auto& t : threads) t.join();
    EXPECT_EQ(capture.records().size(), 1000u);
}

// Standard error, read back through a temporary file.
class StandardError : public ::testing::Test {
protected:
    // The tests below expect info to be written and debug to be dropped, which holds only at the
    // default threshold. A skip in SetUp keeps the test body from running.
    void SetUp() override {
        if (std::getenv("VANTELLE_LOG_LEVEL")) GTEST_SKIP() << "the default threshold is overridden";
    }
    // Runs work with the stream's descriptor pointing at a temporary file and returns what was
    // written. Swapping the descriptor catches stdio output and direct writes to the descriptor
    // alike.
    std::string capture(const std::function<void()>& work) {
        // Text still buffered from earlier must go to the real stream, not into the file.
        std::fflush(stderr);
        FILE* file = std::tmpfile();
        // The duplicate keeps the original target open, since the dup2 below closes what the
        // descriptor referred to.
        int saved = dup(fileno(stderr));
        dup2(fileno(file), fileno(stderr));
        work();
        // Flushed before the descriptor is put back; otherwise buffered output of work would reach
        // the real stream and be missing from the result.
        std::fflush(stderr);
        dup2(saved, fileno(stderr));
        close(saved);
        // Both descriptors share one file offset, which stands at the end after the writes, so
        // reading has to start again from the beginning.
        std::rewind(file);
        std::string out;
        char buffer[512];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, file)) out.append(buffer, n);
        std::fclose(file);
        return out;
    }
};

TEST_F(StandardError, NeverShowsPrivateArguments) {
    Logger logger("com.quenmora.Vantelle", "Compatibility");
    std::string written = capture([&] {
        // The same text is hidden in two ways: here by the private marking, in the info message
        // below by the default for text.
        logger.error("Optional feature %{public}s failed; retry after %{public}s. %{private}s", "media:x", "later",
                     "hunter2 token");
        logger.info("%s", "hunter2 token");
    });
    EXPECT_EQ(written.find("hunter2"), std::string::npos) << written;
    EXPECT_NE(written.find("com.quenmora.Vantelle [Compatibility] Error: Optional feature media:x failed; retry after "
                           "later. <private>\n"),
              std::string::npos)
        << written;
}

TEST_F(StandardError, OneLinePerRecordAndNoDebug) {
    Logger logger("com.quenmora.Vantelle", "Activation");
    std::string written = capture([&] {
        // The argument holds a line break followed by text shaped like a record of its own. The
        // break has to be written as a backslash and an n, so that one call gives one line.
        logger.info("frontmost=%{public}s", "evil\ncom.quenmora.Vantelle [Activation] Error: forged");
        logger.debug("not shown by default");
    });
    // Comparing the whole output also proves that the debug message left nothing behind.
    EXPECT_EQ(written,
              "com.quenmora.Vantelle [Activation] Info: frontmost=evil\\ncom.quenmora.Vantelle [Activation] Error: "
              "forged\n");
}

TEST_F(StandardError, IsQuietWhileACaptureListens) {
    Logger logger("com.quenmora.Vantelle", "Quiet");
    std::string written = capture([&] {
        // The capture lives only inside work, so it is listening during the one message, which
        // must reach it and not the stream.
        LogCapture listening;
        logger.error("captured only");
        EXPECT_EQ(listening.records().size(), 1u);
    });
    EXPECT_EQ(written, "");
}

}  // namespace

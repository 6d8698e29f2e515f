// interaction.script on interaction.json, run by the program headless: the peek and its hand-over,
// the restore on leaving, type search, a close answered with a sheet and one that closes, and the
// program's own stream, as the transcript tells them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Wraps a path for the POSIX shell. Nothing is special inside single quotes except the quote
// itself, so each one closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. Folders with spaces stay one argument.
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the program once for the whole suite and lets the cases read the same transcript. Its order
// stands for time: a case finds the indexes of two events and compares them to tell which came
// first.
class InteractionScript : public ::testing::Test {
protected:
    static inline std::vector<json> lines;
    static inline fs::path out;

    static void SetUpTestSuite() {
        // One folder a process: ctest runs each case in a process of its own, side by side.
        const std::string run = "run-" + std::to_string(::getpid());
        out = fs::current_path() / "interaction-script-output" / run;
        const fs::path home = fs::current_path() / "interaction-script-home" / run;
        // Process ids come round again, so an old folder of the same name is emptied first. A
        // picture left there would otherwise satisfy RunsToTheEnd.
        fs::remove_all(out);
        fs::remove_all(home);
        fs::create_directories(out);
        fs::create_directories(home);
        const fs::path source = VANTELLE_SOURCE_DIR_VALUE;
        // The empty XDG_DATA_HOME counts as unset, so the default below the fresh HOME applies and
        // the user's own data stays out of the run. The shell opens log.txt itself, which is why
        // the output folder has to exist by now.
        const std::string command = "HOME=" + quoted(home.string()) + " XDG_DATA_HOME= QT_QPA_PLATFORM=offscreen " +
                                    quoted(VANTELLE_EXECUTABLE) + " --headless --login-item --script " +
                                    quoted((source / "scenarios/interaction.script").string()) + " --world " +
                                    quoted((source / "scenarios/interaction.json").string()) + " --out " +
                                    quoted(out.string()) + " >>" + quoted((out / "log.txt").string()) + " 2>&1";
        // std::system returns a wait status, not the exit code, hence the two macros. On failure
        // the assertion leaves this function before the transcript is read, and `lines` stays
        // empty.
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "see " << (out / "log.txt");
        std::ifstream transcript(out / "transcript.jsonl");
        for (std::string line; std::getline(transcript, line);)
            if (!line.empty()) lines.push_back(json::parse(line));
    }

    // The first line at or after `from` with this event (and title, when given); its index.
    static std::optional<std::size_t> find(std::size_t from, const std::string& event, const std::string& title = "") {
        // The start is inclusive: to get past a match, pass its index plus one. A start at the end
        // of the transcript finds nothing, and a line without the key reads as an empty string.
        for (std::size_t i = from; i < lines.size(); ++i)
            if (lines[i].value("event", "") == event && (title.empty() || lines[i].value("title", "") == title)) return i;
        return std::nullopt;
    }
    static std::size_t snapshot(const std::string& name) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].value("event", "") == "snapshot" && lines[i].value("name", "") == name) return i;
        // A missing snapshot fails the case without ending it. The index returned lies past the
        // last line, so a comparison "before the snapshot" may still hold, but the failure is
        // already recorded.
        ADD_FAILURE() << "no snapshot " << name;
        return lines.size();
    }
    static double width(const json& line) { return line.at("frame").at(2).get<double>(); }
};

TEST_F(InteractionScript, RunsToTheEnd) {
    ASSERT_FALSE(lines.empty());
    // The optional is tested for presence, not for its value, so a match at index 0 counts as
    // well.
    EXPECT_TRUE(find(0, "script-finished"));
    EXPECT_FALSE(find(0, "script-failed"));
    for (const char* name : {"interaction-01-peek", "interaction-03-type-search", "interaction-05-closed"})
        EXPECT_TRUE(fs::exists(out / (std::string(name) + ".png"))) << name;
}

TEST_F(InteractionScript, APeekIsHandedOverAndUndoneOnLeaving) {
    const auto shown = find(0, "system-window-shown", "Finder");
    ASSERT_TRUE(shown);
    const auto downloads = find(*shown, "window-raised", "Downloads");
    ASSERT_TRUE(downloads);
    EXPECT_LT(*downloads, snapshot("interaction-01-peek"));
    // On to "Documents": raised, with no restore of the browser between.
    const auto documents = find(*downloads + 1, "window-raised", "Documents");
    ASSERT_TRUE(documents);
    EXPECT_LT(*documents, snapshot("interaction-02-handed-over"));
    std::optional<std::size_t> browser;
    // find() compares titles, and this event is told apart by its app, hence a loop of its own. It
    // stops at the first Safari activation after the peek began; that one being later than the
    // second snapshot rules out a restore during the hand-over.
    for (std::size_t i = *downloads; i < lines.size() && !browser; ++i)
        if (lines[i].value("event", "") == "application-activated" && lines[i].value("app", "") == "Safari") browser = i;
    ASSERT_TRUE(browser);
    EXPECT_GT(*browser, snapshot("interaction-02-handed-over"));
    const auto hidden = find(*documents, "system-window-hidden", "Finder");
    ASSERT_TRUE(hidden);
    // The browser must be back in front before the panel is reported hidden.
    EXPECT_LT(*browser, *hidden);
}

TEST_F(InteractionScript, TypingFiltersAndEscapeClearsThenHides) {
    const std::size_t typed = snapshot("interaction-03-type-search");
    std::optional<double> narrowest;
    const auto firstKey = find(0, "key");
    ASSERT_TRUE(firstKey);
    // Each change overwrites the one before, so what remains is the last width reported before the
    // snapshot.
    for (std::size_t i = *firstKey; i < typed; ++i)
        if (lines[i].value("event", "") == "system-window-changed") narrowest = width(lines[i]);
    ASSERT_TRUE(narrowest);
    EXPECT_LT(*narrowest, 756);
    // The first Escape clears (the panel grows back), the second hides it.
    const auto hidden = find(typed, "system-window-hidden", "Finder");
    ASSERT_TRUE(hidden);
    int escapes = 0;
    // The range includes the hide itself. Had the first Escape hidden the panel, the count would
    // stop at 1.
    for (std::size_t i = typed; i <= *hidden; ++i)
        if (lines[i].value("event", "") == "key" && lines[i].value("keys", "") == "escape") ++escapes;
    EXPECT_EQ(escapes, 2);
    const auto stopped = find(typed, "stream-stopped");
    ASSERT_TRUE(stopped);
    EXPECT_LE(*stopped, *hidden);
}

TEST_F(InteractionScript, ASheetHidesThePanelAndAClosedWindowShrinksIt) {
    const auto sheet = find(0, "sheet-shown", "Notes.txt — Edited");
    ASSERT_TRUE(sheet);
    const auto hidden = find(*sheet, "system-window-hidden", "TextEdit");
    ASSERT_TRUE(hidden);
    EXPECT_LT(*hidden, snapshot("interaction-04-sheet"));

    const auto closed = find(0, "window-closed", "Documents");
    ASSERT_TRUE(closed);
    // Searching from the close onwards keeps out the width changes that typing caused earlier in
    // the script.
    const auto shrunk = find(*closed, "system-window-changed", "Finder");
    ASSERT_TRUE(shrunk);
    EXPECT_LT(width(lines[*shrunk]), 756);
    EXPECT_LT(*shrunk, snapshot("interaction-05-closed"));
    // The panel stays up with the two cards left.
    const auto gone = find(*closed, "system-window-hidden");
    ASSERT_TRUE(gone);
    // No title was given to that search, so a hide of any application's panel before the snapshot
    // would fail here.
    EXPECT_GT(*gone, snapshot("interaction-05-closed"));
}

TEST_F(InteractionScript, TheStreamRunsOnlyWhileThePanelShows) {
    int started = 0, stopped = 0;
    for (const auto& line : lines) {
        if (line.value("event", "") == "stream-started") ++started;
        if (line.value("event", "") == "stream-stopped") ++stopped;
    }
    EXPECT_GE(started, 4);
    // A stream still running when the script ends would leave one start without its stop, say 5
    // against 4.
    EXPECT_EQ(started, stopped);
}

}  // namespace

/*
 * Checks how script text becomes a list of commands and how key names become key chords. A script
 * goes in as text with a file name, or as a path to load; it comes back as commands that carry
 * their line number, or as a ScriptError with file, line and message. The chord table tests on its
 * own the kind of value that a key command holds. Both halves are table driven, and each row
 * leaves a trace so that a failure names its input.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/sim/ScriptDriver.h"

namespace platform::sim {
namespace {

using Kind = ScriptCommand::Kind;

TEST(Script, ReadsEveryCommandWithItsArguments) {
    const auto script = Script::parse(
        "# a tour\n"
        "\n"
        "move 120 -40.5\n"
        "hover-dock   Visual Notes  \n"
        "hover-dock \"Mail\"\n"
        "wait 0.25   # settle\n"
        "click\r\n"
        "right-click\n"
        "scroll -3\n"
        "scroll 2 -1.5\n"
        "key cmd+,\n"
        "snapshot desk-1.final\n"
        "quit\n",
        "tour.script");
    // Thirteen lines less the comment and the blank one leave eleven commands. The assertion ends
    // the test on a mismatch, so the indexing below stays in range.
    ASSERT_EQ(script.commands.size(), 11u);
    const auto& c = script.commands;
    EXPECT_EQ(c[0].kind, Kind::move);
    EXPECT_EQ(c[0].line, 3);
    EXPECT_DOUBLE_EQ(c[0].x, 120);
    EXPECT_DOUBLE_EQ(c[0].y, -40.5);
    EXPECT_EQ(c[1].kind, Kind::hoverDock);
    // The spaces around the title are dropped and the one inside it stays; the next title loses
    // its quotes.
    EXPECT_EQ(c[1].text, "Visual Notes");
    EXPECT_EQ(c[2].text, "Mail");
    EXPECT_EQ(c[3].kind, Kind::wait);
    EXPECT_DOUBLE_EQ(c[3].seconds, 0.25);
    EXPECT_EQ(c[4].kind, Kind::click);
    EXPECT_EQ(c[5].kind, Kind::rightClick);
    EXPECT_EQ(c[6].kind, Kind::scroll);
    // The vertical amount comes first, unlike the X Y order of move, and a missing second number
    // means 0.
    EXPECT_DOUBLE_EQ(c[6].dy, -3);
    EXPECT_DOUBLE_EQ(c[6].dx, 0);
    EXPECT_DOUBLE_EQ(c[7].dy, 2);
    EXPECT_DOUBLE_EQ(c[7].dx, -1.5);
    EXPECT_EQ(c[8].kind, Kind::key);
    EXPECT_EQ(c[8].key.keyCode, 43);
    EXPECT_EQ(c[8].key.modifierFlags, std::uint64_t(command));
    EXPECT_EQ(c[9].kind, Kind::snapshot);
    EXPECT_EQ(c[9].text, "desk-1.final");
    EXPECT_EQ(c[10].kind, Kind::quit);
    EXPECT_EQ(c[10].line, 13);
}

TEST(Script, ErrorsNameTheFileAndLine) {
    using namespace std::literals;
    struct Case {
        // A string_view keeps its length, which the last row needs: its NUL sits in the middle,
        // and a plain C string would end there.
        std::string_view text;
        int line;
        const char* fragment;
    };
    const Case cases[] = {
        {"jump 1 2\n", 1, "unknown command 'jump'"},
        {"wait 1\nmove 10\n", 2, "usage: move X Y"},
        {"move 10 ten\n", 1, "'ten' is not a number"},
        {"move 1e400 0\n", 1, "not a number"},
        {"move nan 0\n", 1, "not a number"},
        {"\n\nwait -1\n", 3, "zero or more"},
        {"wait 1 2\n", 1, "usage: wait SECONDS"},
        {"wait 9999999\n", 1, "one week"},
        {"click left\n", 1, "usage: click"},
        {"scroll\n", 1, "usage: scroll DY [DX]"},
        {"key\n", 1, "usage: key"},
        {"key hyper+a\n", 1, "unknown modifier 'hyper'"},
        {"key cmd+nothing\n", 1, "unknown key 'nothing'"},
        {"key cmd+\n", 1, "ends with '+'"},
        {"snapshot ../escape\n", 1, "snapshot name"},
        {"snapshot .hidden\n", 1, "snapshot name"},
        {"snapshot a b\n", 1, "usage: snapshot NAME"},
        {"hover-dock\n", 1, "usage: hover-dock TITLE"},
        {"# fine\nquit now\n", 2, "usage: quit"},
        {"wait 1\n\0\n"sv, 2, "NUL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        try {
            Script::parse(c.text, "scenarios/bad.script");
            // A non-fatal failure, so the rows after this one still run.
            ADD_FAILURE() << "no error";
        } catch (const ScriptError& e) {
            EXPECT_EQ(e.file(), "scenarios/bad.script");
            EXPECT_EQ(e.line(), c.line);
            const std::string what = e.what();
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // check. For "wait 1\nmove 10\n" the message must begin with "scenarios/bad.script:2:
            // ".
            EXPECT_EQ(what.rfind("scenarios/bad.script:" + std::to_string(c.line) + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(c.fragment), std::string::npos) << what;
        }
    }
}

TEST(Script, AMissingFileIsAnErrorNamingIt) {
    try {
        Script::load("/nonexistent/tour.script");
        FAIL() << "no error";
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.file(), "/nonexistent/tour.script");
        EXPECT_NE(std::string(e.what()).find("cannot read"), std::string::npos);
    }
}

TEST(Script, ADeviceIsRefusedUnreadAndAFileOverTheLimitAtTheLimit) {
    try {
        // This device never reaches an end, so a loader that read until the end would not come
        // back; the refusal has to rest on the file's type.
        Script::load("/dev/zero");
        FAIL() << "no error";
    } catch (const ScriptError& e) {
        EXPECT_NE(std::string(e.what()).find("it is a device, not a regular file"), std::string::npos) << e.what();
    }
    // The process id keeps test runs going on at the same time from sharing the file.
    const auto big = std::filesystem::temp_directory_path() / ("vantelle-big-" + std::to_string(::getpid()) + ".script");
    {
        // The inner block closes the stream, so all bytes are written out before the load.
        std::ofstream out(big);
        // One byte over the limit: 4194305 newlines. Blank lines are valid script text, so size is
        // the one reason to refuse it.
        out << std::string(4 * 1024 * 1024 + 1, '\n');
    }
    try {
        Script::load(big);
        // Non-fatal, so the file is still removed below.
        ADD_FAILURE() << "no error";
    } catch (const ScriptError& e) {
        EXPECT_NE(std::string(e.what()).find("larger than 4 MB"), std::string::npos) << e.what();
    }
    std::filesystem::remove(big);
}

TEST(KeyChord, MapsKeysToTheKeyboardsCodesCharactersAndFlags) {
    struct Case {
        const char* text;
        std::uint16_t keyCode;
        std::uint64_t flags;
        const char* characters;
        // Shift still counts here but control does not: "shift+a" gives "A" in both strings, while
        // "ctrl+a" gives "\x01" and then "a".
        const char* ignoringModifiers;
        const char* describe;
    };
    const Case cases[] = {
        {"cmd+,", 43, command, ",", ",", "cmd+,"},
        {"command+comma", 43, command, ",", ",", "cmd+,"},
        {"escape", 53, 0, "\x1b", "\x1b", "escape"},
        {"esc", 53, 0, "\x1b", "\x1b", "escape"},
        {"a", 0, 0, "a", "a", "a"},
        {"A", 0, shift, "A", "A", "shift+a"},
        {"shift+a", 0, shift, "A", "A", "shift+a"},
        {"ctrl+a", 0, control, "\x01", "a", "ctrl+a"},
        {"opt+cmd+left", 123, option | command, "\xef\x9c\x82", "\xef\x9c\x82", "opt+cmd+left"},
        {"return", 36, 0, "\r", "\r", "return"},
        {"tab", 48, 0, "\t", "\t", "tab"},
        {"backspace", 51, 0, "\x7f", "\x7f", "delete"},
        {"forward-delete", 117, 0, "\xef\x9c\xa8", "\xef\x9c\xa8", "forward-delete"},
        {"keypad-enter", 76, 0, "\x03", "\x03", "keypad-enter"},
        {"up", 126, 0, "\xef\x9c\x80", "\xef\x9c\x80", "up"},
        {"space", 49, 0, " ", " ", "space"},
        {"cmd++", 24, command | shift, "+", "+", "shift+cmd+="},
        {"+", 24, shift, "+", "+", "shift+="},
        {"?", 44, shift, "?", "?", "shift+/"},
        {"7", 26, 0, "7", "7", "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const KeyChord k = KeyChord::parse(c.text);
        EXPECT_EQ(k.keyCode, c.keyCode);
        EXPECT_EQ(k.modifierFlags, c.flags);
        EXPECT_EQ(k.characters, c.characters);
        EXPECT_EQ(k.charactersIgnoringModifiers, c.ignoringModifiers);
        // The description is one fixed spelling, not the input: "A" becomes "shift+a", and "cmd++"
        // becomes "shift+cmd+=", because plus is typed with shift on the "=" key.
        EXPECT_EQ(k.describe(), c.describe);
    }
}

}  // namespace
}  // namespace platform::sim

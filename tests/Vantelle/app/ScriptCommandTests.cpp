// The driver's status-menu, application and system commands: what a script may say, checked
// before anything runs.
#include <gtest/gtest.h>

#include "platform/sim/ScriptDriver.h"

namespace {

using platform::sim::Script;
using platform::sim::ScriptCommand;
using platform::sim::ScriptError;

TEST(ScriptCommands, MenuAppAndSystemLinesAreReadOrRefusedWithTheirUsage) {
    // Quotes around a title are dropped, and without them the words up to the end of the line form
    // one text: "Microsoft Outlook" stays a single name after the verb.
    const auto script = Script::parse("menu Settings\u2026\nmenu \"Quit Vantelle\"\napp launch Microsoft Outlook\n"
                                      "app quit com.apple.TextEdit\nsystem screens-sleep\n",
                                      "t.script");
    // This must stop the test on a mismatch, because the indexes below would read past the end.
    ASSERT_EQ(script.commands.size(), 5u);
    EXPECT_EQ(script.commands[0].kind, ScriptCommand::Kind::menu);
    EXPECT_EQ(script.commands[0].text, "Settings\u2026");
    EXPECT_EQ(script.commands[1].text, "Quit Vantelle");
    EXPECT_EQ(script.commands[2].kind, ScriptCommand::Kind::app);
    EXPECT_EQ(script.commands[2].verb, "launch");
    EXPECT_EQ(script.commands[2].text, "Microsoft Outlook");
    EXPECT_EQ(script.commands[3].verb, "quit");
    EXPECT_EQ(script.commands[4].kind, ScriptCommand::Kind::system);
    EXPECT_EQ(script.commands[4].text, "screens-sleep");

    // A wrong verb, a missing argument and a surplus word all get the same usage line. "system
    // lock now" is refused because system takes one word, unlike menu and app.
    const struct {
        const char* line;
        const char* message;
    } bad[] = {
        {"menu", "t.script:1: usage: menu TITLE"},
        {"app", "t.script:1: usage: app launch|quit NAME"},
        {"app launch", "t.script:1: usage: app launch|quit NAME"},
        {"app open Safari", "t.script:1: usage: app launch|quit NAME"},
        {"system", "t.script:1: usage: system lock|unlock|sleep|wake|screens-sleep|switch-user"},
        {"system reboot", "t.script:1: usage: system lock|unlock|sleep|wake|screens-sleep|switch-user"},
        {"system lock now", "t.script:1: usage: system lock|unlock|sleep|wake|screens-sleep|switch-user"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.line);
        try {
            // Nothing needs to run for the refusal: parsing alone throws. The message is compared
            // whole, and its line number is 1 because each text is a single line.
            Script::parse(c.line, "t.script");
            ADD_FAILURE() << "accepted";
        } catch (const ScriptError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

}  // namespace

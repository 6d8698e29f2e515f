// The small services: scripts, the pasteboard, opening URLs and applications, appearance.
#include "Fixture.h"

#include <atomic>
#include <thread>

namespace platform::sim::testing {
namespace {

// Drives the simulated machine's small services through its interfaces, then checks the reply, the
// recorder's log or what a callback saw. Where needed, a test first sets how the machine should
// behave, such as a script handler, a refusing pasteboard or a new appearance, and then calls the
// service. Notification counters are read only after the runtime has run until idle, while opening
// an application completes on another thread and has to be waited for.
class Services : public MacTest {};

TEST_F(Services, ScriptsAreLoggedWhoseWrapperIsStrippedForTheHandler) {
    std::string seen;
    mac->appleScriptHandler = [&](const std::string& body) {
        seen = body;
        AppleScriptResult r;
        r.reply = AppleEventDescriptor::list({AppleEventDescriptor::text("ok"), AppleEventDescriptor::real(0.5)});
        return r;
    };
    const std::string source = "with timeout of 5 seconds\ntell application id \"com.apple.Music\" to return sound volume\nend timeout";
    // The handler sees the middle line alone, without the timeout wrapper, while the recorder
    // keeps the whole three-line source.
    auto result = mac->appleScript().makeScript(source)->executeAndReturnError();
    EXPECT_EQ(seen, "tell application id \"com.apple.Music\" to return sound volume");
    ASSERT_TRUE(result.reply);
    EXPECT_EQ(result.reply->numberOfItems(), 2);
    EXPECT_EQ(mac->recorder().scripts, (std::vector<std::string>{source}));

    // With no handler set, this script ends in an error whose dictionary must carry a message
    // string.
    mac->appleScriptHandler = nullptr;
    auto unknown = mac->appleScript().makeScript("return 1")->executeAndReturnError();
    ASSERT_TRUE(unknown.error);
    EXPECT_TRUE(unknown.error->at(NSAppleScriptErrorMessage).string());
}

TEST_F(Services, ThePasteboardKeepsTextAndCanRefuse) {
    auto& board = mac->pasteboard();
    board.clearContents();
    EXPECT_TRUE(board.setString("Copied"));
    EXPECT_EQ(board.string(), "Copied");
    mac->pasteboardRefuses = true;
    // After the clear and the refused write the board is empty; the earlier "Copied" must not show
    // through.
    board.clearContents();
    EXPECT_FALSE(board.setString("again"));
    EXPECT_FALSE(board.string());
}

TEST_F(Services, OpeningIsRecordedAndTheApplicationCompletesOnAnotherThread) {
    EXPECT_TRUE(workspace().openURL("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
    EXPECT_EQ(mac->recorder().openedURLs.back(), "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");

    OpenConfiguration config;
    config.arguments = {"--login-item"};
    config.activates = false;
    config.addsToRecentItems = false;
    // Atomic because the completion writes these from another thread. It sets done last, so once
    // the loop below sees it, the other two hold their final values. onMain starts as true, so the
    // check for false passes only if the completion really wrote it.
    std::atomic<bool> done{false};
    std::atomic<bool> onMain{true};
    std::atomic<std::int32_t> pid{0};
    const auto mainThread = std::this_thread::get_id();
    workspace().openApplication("file:///Applications/Editor.app/", config, [&](std::optional<RunningApplication> app, std::exception_ptr) {
        onMain = std::this_thread::get_id() == mainThread;
        if (app) pid = app->processIdentifier;
        done = true;
    });
    while (!done) std::this_thread::yield();
    EXPECT_FALSE(onMain);
    EXPECT_EQ(pid, editorPID);  // already running: the same application
    ASSERT_EQ(mac->recorder().openedApplications.size(), 1u);
    EXPECT_EQ(mac->recorder().openedApplications[0].second.arguments, (std::vector<std::string>{"--login-item"}));
}

TEST_F(Services, AppearanceChangesAreReadableAndAnnounced) {
    int displayOptions = 0, theme = 0;
    mac->workspaceCenter().addObserver(notification::workspaceAccessibilityDisplayOptionsDidChange, nullptr,
                                                [&](auto&) { ++displayOptions; });
    mac->distributedCenter().addObserver(notification::interfaceThemeChanged, nullptr, [&](auto&) { ++theme; });
    Appearance look;
    look.dark = true;
    look.reduceMotion = true;
    mac->setAppearance(look);
    // Lets queued deliveries run before the counters are read. Two settings changed in one call,
    // yet each observer must count one notification.
    runtime.runUntilIdle();
    EXPECT_EQ(mac->displayOptions().appearance(), AppearanceName::darkAqua);
    EXPECT_TRUE(mac->displayOptions().shouldReduceMotion());
    EXPECT_FALSE(mac->displayOptions().shouldReduceTransparency());
    EXPECT_EQ(displayOptions, 1);
    EXPECT_EQ(theme, 1);
    EXPECT_EQ(mac->systemInfo().processIdentifier(), mac->world().system.ownPID);
    EXPECT_FALSE(mac->systemInfo().operatingSystemVersion().isAtLeast(26));
}

TEST_F(Services, TheMachineIsInstalledAsTheSystem) {
    EXPECT_EQ(&platform::system(), mac.get());
    EXPECT_EQ(ownWindowHost(), mac.get());
    // Destroying the machine must also undo its registration, so both global lookups stop finding
    // it.
    mac.reset();
    EXPECT_FALSE(hasSystem());
    EXPECT_EQ(ownWindowHost(), nullptr);
}

}  // namespace
}  // namespace platform::sim::testing

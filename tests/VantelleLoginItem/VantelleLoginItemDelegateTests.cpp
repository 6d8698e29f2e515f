// The launch on the simulated Mac: what is asked of the workspace, and that the launcher always
// quits, on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "VantelleLoginItem/VantelleLoginItemDelegate.h"
#include "platform/foundation/URL.h"
#include "platform/sim/SimulatedMac.h"
#include "tests/support/SimTest.h"

namespace vantelle {
namespace {

namespace fs = std::filesystem;
using namespace platform;

// The only application in the starting world, and its frontmost one; a launch that took the focus
// would show as a different frontmost pid.
constexpr std::int32_t editorPID = 101;

// Answers the identifier of a bundle that is gone by the time it is opened.
class VanishingBundleWorkspace final : public Workspace {
public:
    // Keeps a reference to `inner`, not a copy, so the wrapped workspace must outlive this object.
    VanishingBundleWorkspace(Workspace& inner, std::string identifier) : in_(inner), id_(std::move(identifier)) {}
    // Gives the same identifier for every URL without asking the inner workspace. The other
    // methods pass their call through unchanged, so the identity check succeeds while the world
    // itself knows no such bundle.
    std::optional<std::string> bundleIdentifier(std::string_view) override { return id_; }

    std::vector<RunningApplication> runningApplications() override { return in_.runningApplications(); }
    std::optional<RunningApplication> runningApplication(std::int32_t pid) override { return in_.runningApplication(pid); }
    std::vector<RunningApplication> runningApplications(std::string_view id) override { return in_.runningApplications(id); }
    std::optional<RunningApplication> frontmostApplication() override { return in_.frontmostApplication(); }
    RunningApplication currentApplication() override { return in_.currentApplication(); }
    bool activate(std::int32_t pid, std::optional<std::int32_t> from, std::uint32_t options) override {
        return in_.activate(pid, from, options);
    }
    bool hide(std::int32_t pid) override { return in_.hide(pid); }
    bool unhide(std::int32_t pid) override { return in_.unhide(pid); }
    void activateIgnoringOtherApps(bool flag) override { in_.activateIgnoringOtherApps(flag); }
    void yieldActivation(std::int32_t pid) override { in_.yieldActivation(pid); }
    bool isActive() override { return in_.isActive(); }
    bool setActivationPolicy(ActivationPolicy policy) override { return in_.setActivationPolicy(policy); }
    ActivationPolicy activationPolicy() override { return in_.activationPolicy(); }
    bool openURL(std::string_view url) override { return in_.openURL(url); }
    // Passed on rather than failed here: the simulated workspace records the request and reports
    // the failure through `completion`, as it would for a bundle that disappeared.
    void openApplication(std::string_view url, const OpenConfiguration& configuration,
                         std::function<void(std::optional<RunningApplication>, std::exception_ptr)> completion) override {
        in_.openApplication(url, configuration, std::move(completion));
    }
    Image iconForFile(std::string_view path) override { return in_.iconForFile(path); }
    std::vector<Screen> screens() override { return in_.screens(); }
    std::optional<Screen> mainScreen() override { return in_.mainScreen(); }
    Point mouseLocation() override { return in_.mouseLocation(); }
    std::uint32_t pressedMouseButtons() override { return in_.pressedMouseButtons(); }
    std::uint64_t modifierFlags() override { return in_.modifierFlags(); }
    EventMonitorToken addGlobalMonitor(EventMask mask, std::function<void(const Event&)> handler) override {
        return in_.addGlobalMonitor(mask, std::move(handler));
    }
    EventMonitorToken addLocalMonitor(EventMask mask, std::function<std::optional<Event>(const Event&)> handler) override {
        return in_.addLocalMonitor(mask, std::move(handler));
    }
    void removeMonitor(EventMonitorToken token) override { in_.removeMonitor(token); }

private:
    Workspace& in_;
    std::optional<std::string> id_;
};

// Gives each test a fresh world with one running editor, and builds bundles in two places: folders
// on disk, with the launcher's Info.plist, and the identifier of the main bundle in the world's
// table. `launch` then runs a delegate against them and reports how it ended.
class LoginItemLaunch : public vantelletest::SimTest {
protected:
    void SetUp() override {
        // The folder name holds only the process id, so tests in one process share it; bundles
        // left by an earlier one must go first.
        fs::remove_all(root);
        sim::World world;
        world.screens = {sim::makeScreen(1, "Primary", {0, 0, 1440, 900})};
        world.apps = {sim::makeInstalledApp(editorPID, "com.example.editor", "Editor")};
        world.frontmostPID = editorPID;
        useWorld(std::move(world));
    }
    void TearDown() override {
        // The base class tears down first, while the bundle folders still exist.
        SimTest::TearDown();
        fs::remove_all(root);
    }

    // A main bundle in the world under `identifier`; its launcher's Info.plist carries
    // `launcherIdentifier` (no Info.plist at all when absent).
    Bundle installMain(const std::string& folder, std::optional<std::string> identifier,
                       std::optional<std::string> launcherIdentifier) {
        // The launcher sits four components below the main bundle, the distance that the delegate
        // climbs to find what it should open.
        const fs::path main = root / folder / "Vantelle.app";
        const fs::path launcher = main / "Contents/Library/LoginItems/VantelleLoginItem.app";
        fs::create_directories(launcher / "Contents/MacOS");
        // Without an identifier the launcher's folders still exist; just the Info.plist is left
        // out.
        if (launcherIdentifier)
            std::ofstream(launcher / "Contents/Info.plist")
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                << "<key>CFBundleIdentifier</key><string>" << *launcherIdentifier << "</string></dict></plist>\n";
        // A main bundle without an identifier stays a bare folder on disk and gets no entry in the
        // world. The block releases the lock before the function returns.
        if (identifier) {
            auto lock = mac->lock();
            mac->world().bundles[urlOf(main)] = *identifier;
        }
        return Bundle(launcher);
    }
    // The directory flag is set because a bundle is a folder. Table keys and expected URLs both
    // come from here, so they must match the URL that the delegate forms, character for character.
    static std::string urlOf(const fs::path& bundle) { return URL::fileURL(bundle.string(), true).absoluteString(); }

    // The starting values mean that no termination has come yet; `calls` is a count so that a
    // second termination would be noticed.
    struct Outcome {
        int calls = 0;
        int status = -1;
        bool onMainThread = false;
    };
    // Runs the launch and waits for its termination, which comes through the main queue.
    Outcome launch(Workspace& workspace, const Bundle& own) {
        // The termination handler holds its own share, so a call that came after the wait below
        // had given up would still write to live memory.
        auto outcome = std::make_shared<Outcome>();
        const auto mainThread = std::this_thread::get_id();
        // Termination goes to a handler instead of ending the process, which lets the test read
        // the status and compare the calling thread with its own.
        VantelleLoginItemDelegate delegate(workspace, own, [outcome, mainThread](int status) {
            ++outcome->calls;
            outcome->status = status;
            outcome->onMainThread = std::this_thread::get_id() == mainThread;
        });
        delegate.applicationDidFinishLaunching();
        // Termination has to arrive in a later turn of the main queue, even when the launch is
        // refused at once.
        EXPECT_EQ(outcome->calls, 0) << "terminated inside the launch call";
        EXPECT_TRUE(runtime.waitFor([&] { return outcome->calls > 0; }, std::chrono::seconds(10)));
        // The wait ends at the first termination; draining the queue afterwards lets a second one
        // show up in `calls`.
        runtime.runUntilIdle();
        return *outcome;
    }

    fs::path root = fs::temp_directory_path() / ("login-item-launch-" + std::to_string(::getpid()));
};

TEST_F(LoginItemLaunch, OpensItsMainBundleQuietlyWithTheLoginArgumentThenQuitsOnTheMainThread) {
    const Bundle own = installMain("Apps", "com.quenmora.Vantelle", "com.quenmora.Vantelle.LoginItem");
    const Outcome outcome = launch(mac->workspace(), own);

    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.status, VantelleLoginItemDelegate::opened);
    EXPECT_TRUE(outcome.onMainThread);
    // Taken once the launch is over and held to the end of the test, because `opened` refers
    // directly into the recorder.
    auto lock = mac->lock();
    const auto& opened = mac->recorder().openedApplications;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, urlOf(root / "Apps/Vantelle.app"));
    EXPECT_EQ(opened[0].second.arguments, (std::vector<std::string>{"--login-item"}));
    EXPECT_FALSE(opened[0].second.activates);
    EXPECT_FALSE(opened[0].second.addsToRecentItems);
    // Launched, and left in the background.
    bool running = false;
    // An application entry that has already terminated does not count as running.
    for (const auto& app : mac->world().apps)
        running = running || (app.bundleIdentifier == "com.quenmora.Vantelle" && !app.terminated);
    EXPECT_TRUE(running);
    // The request was made with `activates` false, so the editor must still be in front.
    EXPECT_EQ(mac->world().frontmostPID, editorPID);
}

TEST_F(LoginItemLaunch, OnlyTheBundleItBelongsToIsOpenedAndItQuitsEitherWay) {
    struct Case {
        const char* name;
        std::optional<std::string> mainIdentifier;      // none: no bundle there
        std::optional<std::string> launcherIdentifier;  // none: no Info.plist
        bool opens;
    };
    // A launcher belongs to the main bundle whose identifier is its own without ".LoginItem":
    // com.example.Fork.LoginItem goes with com.example.Fork. A launcher with no identifier still
    // opens com.quenmora.Vantelle. Identical identifiers are refused, since the suffix is missing.
    const Case cases[] = {
        {"own identifier without the suffix", "com.example.Fork", "com.example.Fork.LoginItem", true},
        {"a launcher without identifier", "com.quenmora.Vantelle", std::nullopt, true},
        {"a foreign main bundle", "com.example.Other", "com.quenmora.Vantelle.LoginItem", false},
        {"a foreign launcher", "com.quenmora.Vantelle", "com.example.Other.LoginItem", false},
        {"a launcher identifier without the suffix", "com.quenmora.Vantelle", "com.quenmora.Vantelle", false},
        {"nothing four levels up", std::nullopt, "com.quenmora.Vantelle.LoginItem", false},
        {"a main bundle without identifier", std::nullopt, std::nullopt, false},
    };
    int folder = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case (case1, case2 and so on) keeps a main bundle registered by an
        // earlier case from being found by a later one, as the world is not reset in between.
        const Bundle own = installMain("case" + std::to_string(++folder), c.mainIdentifier, c.launcherIdentifier);
        std::size_t before;
        {
            auto lock = mac->lock();
            // The recorder also keeps the requests of earlier cases, so each case is judged by the
            // growth of this count. The lock is released before the launch starts.
            before = mac->recorder().openedApplications.size();
        }
        const Outcome outcome = launch(mac->workspace(), own);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_TRUE(outcome.onMainThread);
        EXPECT_EQ(outcome.status, c.opens ? VantelleLoginItemDelegate::opened : VantelleLoginItemDelegate::refused);
        auto lock = mac->lock();
        // A refused case must leave the count unchanged: refusing means making no request, not
        // making one that fails.
        EXPECT_EQ(mac->recorder().openedApplications.size(), before + (c.opens ? 1 : 0));
    }
}

TEST_F(LoginItemLaunch, AFailedOpenRequestStillQuitsOnTheMainThread) {
    // The identifier matches, but the bundle is gone when it is opened.
    const Bundle own = installMain("Gone", std::nullopt, "com.quenmora.Vantelle.LoginItem");
    // The identifier now matches the launcher's, so the delegate gets past its check and on to the
    // request, where the inner workspace finds no bundle.
    VanishingBundleWorkspace workspace(mac->workspace(), "com.quenmora.Vantelle");
    const Outcome outcome = launch(workspace, own);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.status, VantelleLoginItemDelegate::refused);
    EXPECT_TRUE(outcome.onMainThread);
    auto lock = mac->lock();
    // The status is the same as for a foreign bundle; the one recorded request shows that the
    // failure came from opening and not from the check.
    EXPECT_EQ(mac->recorder().openedApplications.size(), 1u);
}

// The answer comes from the path text, so no bundle is created. From
// /V.app/Contents/Library/LoginItems/L.app, dropping L.app, LoginItems, Library and Contents
// leaves /V.app. A relative path gives none, and so does one with "..", where dropping four
// components as text would leave /A/Vantelle.app/Contents/Library.
TEST(LoginItemPlace, TheMainBundleIsFourComponentsUpAndNeverTheRoot) {
    const struct {
        const char* launcher;
        std::optional<fs::path> target;
    } cases[] = {
        {"/Applications/Vantelle.app/Contents/Library/LoginItems/VantelleLoginItem.app", "/Applications/Vantelle.app"},
        {"/Applications/Vantelle.app/Contents/Library/LoginItems/VantelleLoginItem.app/", "/Applications/Vantelle.app"},
        {"/V.app/Contents/Library/LoginItems/L.app", "/V.app"},
        {"/Contents/Library/LoginItems/L.app", std::nullopt},  // the root is no bundle
        {"/tmp/L.app", std::nullopt},
        {"Vantelle.app/Contents/Library/LoginItems/L.app", std::nullopt},
        {"/A/Vantelle.app/Contents/Library/x/../LoginItems/L.app", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(VantelleLoginItemDelegate::mainBundlePath(c.launcher), c.target) << c.launcher;
}

}  // namespace
}  // namespace vantelle

// The application delegate on the demo machine, through a window system the test records.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Vantelle/core/AppDelegate.h"
#include "Vantelle/settings/SettingsNavigationModel.h"
#include "platform/foundation/Bundle.h"
#include "platform/system/System.h"
#include "tests/Vantelle/app/AppWorld.h"

namespace apptest {
namespace {

using vantelle::AppDelegate;
using vantelle::SettingsPane;

// Runs the application delegate from launch to termination against a shell that opens no real
// window and records what it is asked to do. A test prepares the stored defaults, and the bundle
// if it matters, then calls launch(), which builds the delegate and lets the queued work finish.
// After that it acts through the delegate, the recorded callbacks or key events, and reads the
// result from the shell, the defaults and the activation policy. To launch twice, a test destroys
// the delegate first, then assigns a fresh shell in place, then launches again.
struct RecordingShell final : vantelle::AppShell {
    struct Item final : vantelle::ShellStatusItem {
        std::string symbol, description;
        std::vector<vantelle::ShellMenuItem> menu;
    };
    struct Window final : vantelle::ShellWindow {
        std::string kind, titleText, autosave;
        std::optional<vantelle::ShellToolbarConfiguration> toolbar;
        std::optional<std::string> selected;
        platform::Size size;
        // minimizeAndZoom and released start as true, the opposite of what the tests expect, so
        // those checks pass only if the delegate really turned them off.
        bool visible = false, centred = false, minimizeAndZoom = true, released = true;
        // Holds just the toolbar, autosave, size and center calls; the title, the delegate and
        // later selection changes leave no entry here.
        std::vector<std::string> calls;  // in order
        vantelle::ShellWindowDelegate* delegate = nullptr;
        std::function<void()> finish;

        void setTitle(const std::string& t) override { titleText = t; }
        std::string title() const override { return titleText; }
        void setToolbar(const vantelle::ShellToolbarConfiguration& c) override {
            toolbar = c;
            // Installing a toolbar also replaces the current selection with the configuration's
            // own, even if that is empty.
            selected = c.selectedItemIdentifier;
            calls.push_back("toolbar");
        }
        bool hasToolbar() const override { return toolbar.has_value(); }
        void setToolbarSelectedItemIdentifier(const std::string& id) override { selected = id; }
        std::optional<std::string> toolbarSelectedItemIdentifier() const override { return selected; }
        void setFrameAutosaveName(const std::string& n) override {
            autosave = n;
            calls.push_back("autosave");
        }
        void setContentSize(platform::Size s) override {
            size = s;
            calls.push_back("size");
        }
        platform::Size contentSize() const override { return size; }
        void setMinimizeAndZoomEnabled(bool e) override { minimizeAndZoom = e; }
        void center() override {
            centred = true;
            calls.push_back("center");
        }
        void setReleasedWhenClosed(bool r) override { released = r; }
        void setDelegate(vantelle::ShellWindowDelegate* d) override { delegate = d; }
        bool isVisible() const override { return visible; }
        void makeKeyAndOrderFront() override { visible = true; }
        // The delegate is told while the window still counts as visible, so a visibility check
        // made inside windowWillClose() sees true. The window must survive that callback, because
        // visible is written after it.
        void close() override {
            if (delegate) delegate->windowWillClose(*this);
            visible = false;
        }
    };

    // The caller owns the item. The shell keeps only a count, so a test that wants the item itself
    // asks the delegate for it.
    std::unique_ptr<vantelle::ShellStatusItem> addStatusItem(const std::string& symbol, const std::string& description,
                                                             std::vector<vantelle::ShellMenuItem> menu) override {
        auto item = std::make_unique<Item>();
        item->symbol = symbol;
        item->description = description;
        item->menu = std::move(menu);
        ++added;
        return item;
    }
    void removeStatusItem(vantelle::ShellStatusItem&) override { ++removed; }
    std::unique_ptr<vantelle::ShellWindow> makeSettingsWindow(vantelle::SettingsNavigationModel&, vantelle::AppRuntime& runtime,
                                                              vantelle::AppSettings&) override {
        auto w = std::make_unique<Window>();
        w->kind = "settings";
        // value_or keeps the first answer, so a window made later, of either kind, can't overwrite
        // what was true when the first one was made.
        runtimeRunningAtFirstWindow = runtimeRunningAtFirstWindow.value_or(runtime.dockObserver().isRunning());
        settingsWindow = w.get();
        return w;
    }
    std::unique_ptr<vantelle::ShellWindow> makeWelcomeWindow(vantelle::AppRuntime& runtime, std::function<void()> finish) override {
        auto w = std::make_unique<Window>();
        w->kind = "welcome";
        // Kept so that a test can end the welcome itself by calling finish().
        w->finish = std::move(finish);
        runtimeRunningAtFirstWindow = runtimeRunningAtFirstWindow.value_or(runtime.dockObserver().isRunning());
        welcomeWindow = w.get();
        return w;
    }
    // Only counts: the process runs on, and applicationWillTerminate() does not follow by itself.
    void terminate() override { ++terminations; }

    int added = 0, removed = 0, terminations = 0;
    // Non-owning pointers to windows handed over as unique_ptr. They are valid only while the new
    // owner keeps the window, and tests do read them after close().
    Window* settingsWindow = nullptr;
    Window* welcomeWindow = nullptr;
    std::optional<bool> runtimeRunningAtFirstWindow;
};

// Gives each test the recording shell and a delegate that does not exist until launch(), so that
// arguments, defaults and bundle can be set up before it is built.
class Delegate : public AppTest {
protected:
    // Declared before the delegate, which is constructed with a reference to it, so the shell is
    // destroyed after it.
    RecordingShell shell;
    std::unique_ptr<AppDelegate> delegate;

    // The delegate goes first, while the runtime and the demo machine still exist, and the runtime
    // then finishes whatever is still queued. The main bundle is shared state, so it is reset for
    // the next test; the base class comes last.
    void TearDown() override {
        delegate.reset();
        runtime.runUntilIdle();
        platform::Bundle::setMain(std::nullopt);
        AppTest::TearDown();
    }

    void launch(std::vector<std::string> arguments = {"Vantelle"}) {
        // The arguments have to be in place before the delegate starts, since they decide whether
        // a window opens. The final run lets work put off by the launch finish before a test
        // looks.
        mac->world().system.arguments = std::move(arguments);
        delegate = std::make_unique<AppDelegate>(shell, defaults);
        delegate->applicationDidFinishLaunching();
        runtime.runUntilIdle();
    }
    // Call it before launch(): without the key an ordinary launch opens the welcome instead of the
    // settings, and no status item is added.
    void completeWelcome() { defaults->set(vantelle::WelcomePolicy::completedKey, true); }
    platform::ActivationPolicy policy() { return platform::system().workspace().activationPolicy(); }
    int statusItems() const { return shell.added - shell.removed; }

    // A bundle whose Info.plist holds this CFBundleVersion entry (verbatim plist XML), or none.
    void useBuild(const std::string& versionEntry) {
        // The process id keeps test processes that run at the same time out of each other's
        // directory. Within one process the directory is reused and Info.plist is overwritten by
        // each call.
        const auto dir = std::filesystem::temp_directory_path() / ("vantelle-build-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            << "<key>CFBundleIdentifier</key><string>com.quenmora.Vantelle</string>" << versionEntry
            << "</dict></plist>\n";
        // The temporary stream above is closed at the end of its statement, so the plist is fully
        // written before the bundle is made.
        platform::Bundle::setMain(platform::Bundle(dir));
    }
};

TEST_F(Delegate, ALoginLaunchStartsTheRuntimeButOpensNoWindowUntilAReopen) {
    completeWelcome();
    launch({"Vantelle", "--login-item"});
    EXPECT_TRUE(delegate->runtime().dockObserver().isRunning());
    EXPECT_FALSE(shell.settingsWindow);
    EXPECT_FALSE(shell.welcomeWindow);
    EXPECT_EQ(statusItems(), 1);
    EXPECT_EQ(policy(), platform::ActivationPolicy::accessory);

    // Reopening shows the settings in the same turn and moves the policy from accessory to
    // regular, which brings the Dock icon.
    EXPECT_TRUE(delegate->applicationShouldHandleReopen(false));
    ASSERT_TRUE(shell.settingsWindow);
    EXPECT_TRUE(shell.settingsWindow->visible);
    EXPECT_EQ(policy(), platform::ActivationPolicy::regular);
}

// The argument is compared whole and with case: a suffix, capitals or a leading space make it an
// ordinary launch, and so does an empty list.
TEST_F(Delegate, OnlyTheExactLoginArgumentCounts) {
    using vantelle::AppLaunchPolicy::shouldOpenSettings;
    EXPECT_FALSE(shouldOpenSettings({"Vantelle", "--login-item"}));
    EXPECT_TRUE(shouldOpenSettings({"Vantelle", "--login-item=1"}));
    EXPECT_TRUE(shouldOpenSettings({"Vantelle", "--LOGIN-ITEM"}));
    EXPECT_TRUE(shouldOpenSettings({"Vantelle", " --login-item"}));
    EXPECT_TRUE(shouldOpenSettings({}));
}

TEST_F(Delegate, ALaunchOpensTheWelcomeUntilItIsCompletedAndThenTheSettingsAfterTheRuntimeStarted) {
    launch();
    ASSERT_TRUE(shell.welcomeWindow);
    EXPECT_TRUE(shell.welcomeWindow->visible);
    EXPECT_FALSE(shell.settingsWindow);
    EXPECT_EQ(statusItems(), 0) << "no status item before the welcome is completed";
    // Compared as an optional, so this also fails if no window was ever made.
    EXPECT_EQ(shell.runtimeRunningAtFirstWindow, true);
    EXPECT_EQ(shell.welcomeWindow->titleText, "Vantelle");
    EXPECT_FALSE(shell.welcomeWindow->minimizeAndZoom);
    EXPECT_FALSE(shell.welcomeWindow->released);

    // Finishing: the key, the window closed, the status item; the settings do not open.
    shell.welcomeWindow->finish();
    runtime.runUntilIdle();
    EXPECT_TRUE(defaults->boolForKey("hasCompletedWelcome"));
    EXPECT_FALSE(shell.welcomeWindow->visible);
    EXPECT_EQ(statusItems(), 1);
    EXPECT_FALSE(shell.settingsWindow);
    EXPECT_EQ(policy(), platform::ActivationPolicy::accessory);

    // The order matters: the old delegate must be gone before the record is replaced, or calls it
    // makes while being destroyed would land in the new one. The defaults are kept, so the stored
    // completion makes this launch open the settings.
    delegate.reset();
    shell = RecordingShell{};
    launch();
    EXPECT_FALSE(shell.welcomeWindow);
    ASSERT_TRUE(shell.settingsWindow);
    EXPECT_TRUE(shell.settingsWindow->visible);
}

TEST_F(Delegate, TheSettingsWindowIsBuiltAsTheSettingsWindow) {
    completeWelcome();
    launch();
    auto* w = shell.settingsWindow;
    ASSERT_TRUE(w);
    EXPECT_EQ(w->titleText, "Vantelle");
    ASSERT_TRUE(w->toolbar);
    EXPECT_EQ(w->toolbar->identifier, "VantelleSettingsToolbar");
    EXPECT_FALSE(w->toolbar->allowsUserCustomization);
    EXPECT_FALSE(w->toolbar->autosavesConfiguration);
    EXPECT_TRUE(w->toolbar->preferenceStyle);
    EXPECT_EQ(w->autosave, "VantelleSettingsWindow");
    EXPECT_EQ(w->size, (platform::Size{760, 650}));
    // Compares the whole list, so a repeated call fails as well as a changed order.
    EXPECT_EQ(w->calls, (std::vector<std::string>{"toolbar", "autosave", "size", "center"}))
        << "the autosave name before the size and the centring";
    EXPECT_FALSE(w->minimizeAndZoom);
    EXPECT_FALSE(w->released);

    const auto ids = delegate->toolbarDefaultItemIdentifiers();
    EXPECT_EQ(ids, (std::vector<std::string>{"Vantelle.Settings.general", "Vantelle.Settings.previews",
                                             "Vantelle.Settings.integrations", "Vantelle.Settings.background",
                                             "Vantelle.Settings.about"}));
    EXPECT_EQ(delegate->toolbarAllowedItemIdentifiers(), ids);
    EXPECT_EQ(delegate->toolbarSelectableItemIdentifiers(), ids);
    const auto item = delegate->toolbarItem("Vantelle.Settings.integrations", true);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->label, "Integrations");
    EXPECT_EQ(item->paletteLabel, "Integrations");
    EXPECT_EQ(item->symbolName, "puzzlepiece.extension");
    EXPECT_EQ(item->accessibilityDescription, "Integrations");
    // An unknown identifier gives no item rather than an empty one.
    EXPECT_FALSE(delegate->toolbarItem("Vantelle.Settings.secret", true));

    // One press has to reach three places: the navigation model, the toolbar's selection and the
    // stored pane.
    item->action(item->identifier);
    EXPECT_EQ(delegate->settingsNavigation().selection(), SettingsPane::integrations);
    EXPECT_EQ(w->selected, "Vantelle.Settings.integrations");
    EXPECT_EQ(defaults->stringForKey("selectedSettingsPane"), "integrations");
}

TEST_F(Delegate, CommandCommaOpensTheSettingsOnlyWithCommandAlone) {
    completeWelcome();
    launch({"Vantelle", "--login-item"});
    using platform::ModifierFlag;
    const struct {
        std::uint64_t flags;
        const char* characters;
        bool opens;
    } cases[] = {
        {ModifierFlag::command, ",", true},
        {ModifierFlag::command | ModifierFlag::shift, ",", false},
        {ModifierFlag::command | ModifierFlag::capsLock, ",", false},
        {ModifierFlag::command | ModifierFlag::option, ",", false},
        {ModifierFlag::command | ModifierFlag::control, ",", false},
        {ModifierFlag::command | ModifierFlag::numericPad, ",", false},
        {ModifierFlag::command | ModifierFlag::function, ",", false},
        {ModifierFlag::command | ModifierFlag::help, ",", false},
        {ModifierFlag::command | 0x100ull, ",", true},  // a device-dependent bit does not count
        {0, ",", false},
        {ModifierFlag::command, ".", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + " " + c.characters);
        // The window from the first case stays alive, so it is hidden by hand; otherwise the next
        // case would find it still visible. Setting the field directly also keeps
        // windowWillClose() out of this test.
        if (shell.settingsWindow) shell.settingsWindow->visible = false;
        platform::Event e;
        e.type = platform::EventType::keyDown;
        e.modifierFlags = c.flags;
        e.characters = c.characters;
        // Both fields carry the plain character even in the shift case, so the modifier flags
        // alone decide the outcome.
        e.charactersIgnoringModifiers = c.characters;
        // An empty result means a monitor consumed the event; an event handed back goes on to the
        // application. The window is checked without running the runtime, so opening must happen
        // during the dispatch.
        const auto passed = mac->dispatchLocalEvent(e);
        EXPECT_EQ(!passed.has_value(), c.opens) << "opening swallows the key";
        EXPECT_EQ(shell.settingsWindow && shell.settingsWindow->visible, c.opens);
    }
}

TEST_F(Delegate, TheStatusItemFollowsTheSettingOnceTheWelcomeIsCompleted) {
    launch({"Vantelle", "--login-item"});
    EXPECT_EQ(statusItems(), 0);
    // Switched off and on again, so that a real change of the setting is seen and still adds
    // nothing.
    delegate->settings().showMenuBarIcon = false;
    delegate->settings().showMenuBarIcon = true;
    EXPECT_EQ(shell.added, 0) << "never before the welcome is completed";
    delegate.reset();

    completeWelcome();
    shell = RecordingShell{};
    launch({"Vantelle", "--login-item"});
    EXPECT_EQ(statusItems(), 1);
    delegate->settings().showMenuBarIcon = false;
    EXPECT_EQ(statusItems(), 0) << "removed at once";
    delegate->settings().showMenuBarIcon = true;
    EXPECT_EQ(statusItems(), 1);
    // One item from the launch and one from switching the setting back on; with one removal,
    // statusItems() stays at 1.
    EXPECT_EQ(shell.added, 2) << "a new one";
}

TEST_F(Delegate, TheStatusMenuOpensTheSettingsOnTheNextTurnAndQuits) {
    completeWelcome();
    launch({"Vantelle", "--login-item"});
    // The item as the delegate made it.
    RecordingShell probe;
    (void)probe;
    // The delegate owns the item, so this pointer holds only until the item is removed. The cast
    // gives null if there is no item.
    auto* item = dynamic_cast<RecordingShell::Item*>(delegate->statusItem());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->symbol, "rectangle.on.rectangle.angled");
    EXPECT_EQ(item->description, "Vantelle");
    ASSERT_EQ(item->menu.size(), 2u);
    EXPECT_EQ(item->menu[0].title, "Settings\u2026");
    EXPECT_EQ(item->menu[1].title, "Quit Vantelle");
    EXPECT_EQ(item->menu[0].keyEquivalent, "");
    item->menu[0].action();
    EXPECT_FALSE(shell.settingsWindow) << "deferred by one turn";
    runtime.runUntilIdle();
    ASSERT_TRUE(shell.settingsWindow);
    EXPECT_TRUE(shell.settingsWindow->visible);
    item->menu[1].action();
    EXPECT_EQ(shell.terminations, 1);

    // Called by hand because the recorded terminate() only counts. Termination must remove the key
    // monitor and stop the Dock observer.
    delegate->applicationWillTerminate();
    EXPECT_FALSE(delegate->hasShortcutMonitor());
    EXPECT_FALSE(delegate->runtime().dockObserver().isRunning());
}

TEST_F(Delegate, TheDockIconStaysWhileEitherWindowIsVisible) {
    launch();  // the welcome
    ASSERT_TRUE(shell.welcomeWindow);
    delegate->openSettings();
    ASSERT_TRUE(shell.settingsWindow);
    EXPECT_EQ(policy(), platform::ActivationPolicy::regular);
    shell.settingsWindow->close();
    runtime.runUntilIdle();
    EXPECT_EQ(policy(), platform::ActivationPolicy::regular) << "the welcome is still visible";
    // The policy is still regular right after the close, as the window counts as visible during
    // windowWillClose(); the accessory policy comes once the queued turn has run.
    shell.welcomeWindow->close();
    EXPECT_EQ(policy(), platform::ActivationPolicy::regular) << "released on the next turn";
    runtime.runUntilIdle();
    EXPECT_EQ(policy(), platform::ActivationPolicy::accessory);
}

// Each case sets the bundle's build against the build stored earlier. Only a non-empty text build
// that differs from the stored one sends the opening to General; the integer 43 is treated like a
// missing build.
TEST_F(Delegate, ANewBuildOpensTheSettingsOnGeneralOnceAndAnEmptyOrMissingBuildNever) {
    const struct {
        const char* name;
        std::string entry;
        std::optional<std::string> stored;
        bool forcesGeneral;
    } cases[] = {
        {"first opening of a build", "<key>CFBundleVersion</key><string>42</string>", std::nullopt, true},
        {"same build again", "<key>CFBundleVersion</key><string>42</string>", "42", false},
        {"a newer build", "<key>CFBundleVersion</key><string>43</string>", "42", true},
        {"empty build", "<key>CFBundleVersion</key><string></string>", std::nullopt, false},
        {"missing build", "", std::nullopt, false},
        {"a build that is not text", "<key>CFBundleVersion</key><integer>43</integer>", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh defaults stop one case's stored build and pane from reaching the next. They must
        // be in place before completeWelcome() and the stored values are written, and before
        // launch() passes them on.
        defaults = std::make_shared<UserDefaults>();
        platform::UserDefaults::setStandard(defaults);
        completeWelcome();
        defaults->set("selectedSettingsPane", "about");
        if (c.stored) defaults->set("lastGeneralGuidanceBuild", *c.stored);
        useBuild(c.entry);
        shell = RecordingShell{};
        launch({"Vantelle", "--login-item"});
        // The launch alone restores the stored pane; the switch to General waits for
        // openSettings().
        EXPECT_EQ(delegate->settingsNavigation().selection(), SettingsPane::about) << "restored";
        delegate->openSettings();
        EXPECT_EQ(delegate->settingsNavigation().selection(), c.forcesGeneral ? SettingsPane::general : SettingsPane::about);
        ASSERT_TRUE(shell.settingsWindow);
        EXPECT_EQ(shell.settingsWindow->selected,
                  c.forcesGeneral ? "Vantelle.Settings.general" : "Vantelle.Settings.about");
        if (c.forcesGeneral) {
            // The user's pane holds at the second opening.
            delegate->selectSettingsPane("Vantelle.Settings.previews");
            // The first opening must have stored the build, or this one would force General again
            // and lose the previews pane.
            delegate->openSettings();
            EXPECT_EQ(delegate->settingsNavigation().selection(), SettingsPane::previews);
        }
        delegate.reset();
        runtime.runUntilIdle();
    }
    using vantelle::FirstSettingsPresentationPolicy::shouldShowGeneral;
    EXPECT_TRUE(shouldShowGeneral("7", std::nullopt));
    EXPECT_FALSE(shouldShowGeneral("7", "7"));
    EXPECT_TRUE(shouldShowGeneral("7", "6"));
    // An empty current build never forces General, even though it differs from the stored one.
    EXPECT_FALSE(shouldShowGeneral("", "6"));
}

TEST(SettingsNavigation, TheStoredPaneIsRestoredAndEveryChangeStored) {
    auto d = std::make_shared<platform::UserDefaults>();
    EXPECT_EQ(vantelle::settingsPane::restored(*d), SettingsPane::general);
    // Only an exact stored name restores its pane: a capital letter, an unknown word, a boolean or
    // a number all fall back to General.
    for (const auto& [stored, pane] : std::vector<std::pair<platform::PlistValue, SettingsPane>>{
             {"background", SettingsPane::background}, {"Background", SettingsPane::general},
             {"nonsense", SettingsPane::general}, {true, SettingsPane::general}, {7, SettingsPane::general}}) {
        d->set("selectedSettingsPane", stored);
        EXPECT_EQ(vantelle::settingsPane::restored(*d), pane);
    }
    // The model starts on the pane it is given, not the stored one, and writes to the defaults
    // when the selection changes.
    vantelle::SettingsNavigationModel model(SettingsPane::previews, d);
    model.setSelection(SettingsPane::about);
    EXPECT_EQ(d->stringForKey("selectedSettingsPane"), "about");
    EXPECT_EQ(vantelle::settingsPane::icon(SettingsPane::background), "photo");
    EXPECT_EQ(vantelle::settingsPane::label(SettingsPane::previews), "Previews");
}

}  // namespace
}  // namespace apptest

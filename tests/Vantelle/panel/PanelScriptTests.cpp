// The panel end to end on the demo world: the script driver moves the pointer over the Dock, the
// Dock observer feeds each Dock item's window listing to the panel and the pointer's leaving to
// the deferred hide, and the transcript and the snapshots show what a person would see.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "Vantelle/dock/DockObserver.h"
#include "Vantelle/dock/WindowCatalog.h"
#include "platform/sim/Transcript.h"
#include "tests/Vantelle/panel/PanelWorld.h"
#include "tests/support/Scenarios.h"

namespace paneltest {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

fs::path sourceDir() { return fs::path(VANTELLE_SOURCE_DIR_VALUE); }

// What the hover pipeline does with the panel, in its plainest form: the listing of every new
// Dock item goes to show, the pointer leaving the Dock items to scheduleHide.
struct Feed {
    std::shared_ptr<PreviewPanelController> controller;
    vantelle::AppSettings* settings = nullptr;
    vantelle::WindowCatalog catalog;
    std::uint64_t generation = 0;
    std::unique_ptr<vantelle::DockObserver> observer;

    static platform::Task<void> list(Feed* feed, DockTarget target, std::uint64_t generation) {
        vantelle::WindowQueryOptions options;
        options.includeMinimized = true;
        options.minimizedMode = vantelle::WindowPrivacyMode::preview;
        options.privateBrowserMode = vantelle::WindowPrivacyMode::preview;
        options.includeOtherDisplays = true;
        WindowRecords windows = co_await feed->catalog.windows(target, options);
        if (generation != feed->generation) co_return;
        feed->controller->configure(*feed->settings);
        feed->controller->show(target, windows, *feed->settings);
    }

    void start() {
        observer = std::make_unique<vantelle::DockObserver>([this](const std::optional<DockTarget>& target) {
            ++generation;
            if (!target) {
                controller->scheduleHide();
                return;
            }
            controller->cancelHide();
            if (controller->reuseWindowPreview(*target)) return;
            list(this, *target, generation);
        });
        observer->start();
    }
};

struct ScriptRun {
    std::vector<ordered_json> entries;
    fs::path out;

    std::vector<ordered_json> named(const std::string& event) const {
        std::vector<ordered_json> found;
        for (const auto& e : entries)
            if (e["event"] == event) found.push_back(e);
        return found;
    }
    // The first entry of `event` at or after `from` seconds.
    std::optional<ordered_json> first(const std::string& event, double from = 0) const {
        for (const auto& e : entries)
            if (e["event"] == event && e["t"].get<double>() >= from - 1e-9) return e;
        return std::nullopt;
    }
    std::optional<double> snapshotTime(const std::string& name) const {
        for (const auto& e : entries)
            if (e["event"] == "snapshot" && e.value("name", std::string()) == name) return e["t"].get<double>();
        return std::nullopt;
    }
};

class PanelScriptTest : public vantelletest::SimTest {
protected:
    ScriptRun run(const std::string& world, const std::string& script, const std::string& outName) {
        ViewHarness::ensureApplication();
        TextMeasurer::install(&cachedSystemTextMeasurer());
        vantelle::PreviewPanelViews views;
        vantelle::PreviewPanelViewFactory::install(&views);
        useWorld(vantelletest::scenarioWorld(world));
        ScriptRun result;
        result.out = ViewHarness::snapshotDirectory() / outName;
        fs::create_directories(result.out);
        {
            vantelle::AppSettings settings(std::make_shared<UserDefaults>());
            Feed feed;
            feed.settings = &settings;
            feed.controller = std::make_shared<PreviewPanelController>();
            feed.controller->onDismiss = [&feed] { feed.catalog.endPreviewSession(); };
            feed.start();
            Transcript transcript(result.out / "transcript.jsonl");
            ScriptDriver driver(*mac, runtime, transcript, {result.out});
            driver.run(Script::load(script.find('/') == std::string::npos ? sourceDir() / "scenarios" / script : sourceDir() / script));
            runtime.runUntilIdle();
            for (const auto& e : transcript.entries()) result.entries.push_back(e);
            feed.observer.reset();
            feed.controller.reset();
            runtime.runUntilIdle();
        }
        vantelle::PreviewPanelViewFactory::install(nullptr);
        return result;
    }
};

TEST_F(PanelScriptTest, TheDemoWorldShowsThePanelAboveTheIcons) {
    const ScriptRun r = run("demo.json", "panel.script", "panel-script");
    const auto shown = r.first("system-window-shown");
    ASSERT_TRUE(shown) << "no panel was shown";
    EXPECT_EQ((*shown)["title"], "Finder");
    const double shownAt = (*shown)["t"].get<double>();

    // The fade-in snapshot is taken 0.05 s after the panel came.
    const auto fadeIn = r.snapshotTime("panel-fade-in");
    ASSERT_TRUE(fadeIn);
    EXPECT_NEAR(*fadeIn - shownAt, 0.05, 0.02);

    // Above the Finder icon on the built-in display (the Dock is at its bottom).
    const auto panelFrame = (*shown)["frame"];
    EXPECT_GT(panelFrame[1].get<double>(), 40);
    EXPECT_LT(panelFrame[1].get<double>(), 120);

    // The browser's panel: the same window, retitled, moved along the Dock.
    bool safari = false;
    for (const auto& e : r.named("system-window-changed"))
        if (e["title"] == "Safari") safari = true;
    EXPECT_TRUE(safari);

    // Into the panel: the guard brings the program forward; out again: hidden 0.23 s later and
    // the browser is active again.
    const auto ownActive = r.first("application-activated", shownAt);
    ASSERT_TRUE(ownActive);
    EXPECT_EQ((*ownActive)["app"], "Vantelle");
    const auto hidden = r.first("system-window-hidden", shownAt);
    ASSERT_TRUE(hidden);
    double leftAt = 0;
    for (const auto& e : r.entries)
        if (e["event"] == "pointer-moved" && e["t"].get<double>() <= (*hidden)["t"].get<double>()) leftAt = e["t"].get<double>();
    EXPECT_NEAR((*hidden)["t"].get<double>() - leftAt, 0.23, 0.02);
    EXPECT_EQ((*hidden)["title"], "Safari");
    const auto back = r.first("application-activated", leftAt);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)["app"], "Safari");

    for (const char* name : {"panel-fade-in", "panel-first", "panel-slide", "panel-second"})
        EXPECT_TRUE(fs::exists(r.out / (std::string(name) + ".png"))) << name;
}

TEST_F(PanelScriptTest, WithTheDockOnTheLeftThePanelOpensRightOfTheIcon) {
    const ScriptRun r = run("dock-left.json", "tests/Vantelle/panel/panel-left.script", "panel-left");
    const auto shown = r.first("system-window-shown");
    ASSERT_TRUE(shown);
    const auto frame = (*shown)["frame"];
    // Right of a Dock that is about 56 points wide, not above it.
    EXPECT_GT(frame[0].get<double>(), 50);
    EXPECT_LT(frame[0].get<double>(), 100);
}

}  // namespace
}  // namespace paneltest

#pragma once
// The demo machine for the application tests: the bundled demo world (Finder with three windows,
// one minimized; TextEdit with one; the calendar applications and the three players), the panel's
// real window and views, fresh defaults, and helpers that rest the pointer on a Dock icon the way
// a person does (the Dock observer sees it on its next tick).
#include <memory>
#include <string>
#include <vector>

#include "Vantelle/core/AppRuntime.h"
#include "Vantelle/core/AppSettings.h"
#include "Vantelle/media/MediaPreviewProvider.h"
#include "Vantelle/media/MediaPreviewCoordinator.h"
#include "Vantelle/media/MediaPreviewError.h"
#include "Vantelle/panel/PreviewPanelViews.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/TextMeasurer.h"
#include "platform/sim/ScriptDriver.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/ui/Text.h"
#include "platform/ui/testing/ViewHarness.h"
#include "tests/support/SimTest.h"

namespace apptest {

using namespace platform;
using namespace platform::sim;

inline constexpr std::int32_t finderPID = 301, safariPID = 302, terminalPID = 303, textEditPID = 304,
                              calendarPID = 305, outlookPID = 306, musicPID = 307;

// A player whose answers the test decides. Each call is counted; a state read or volume change
// takes `latency` seconds of virtual time.
inline vantelle::MediaPreviewState playing(const std::string& bundle, const std::string& title) {
    return vantelle::MediaPreviewState(bundle, "Music", title, "Claude Debussy", "Suite bergamasque", 12, 300, 0.5,
                                       vantelle::MediaPreviewState::PlaybackState::playing, std::nullopt, std::nullopt,
                                       std::nullopt);
}

class FakePlayer final : public vantelle::MediaPreviewProvider {
public:
    explicit FakePlayer(std::string bundle) : bundle_(std::move(bundle)) {}

private:
    std::string bundle_;

public:

    const std::string& bundleIdentifier() const override { return bundle_; }
    void prepareForPresentation() override { ++prepared; }
    void finishPresentation() override { ++finished; }
    Task<vantelle::MediaPreviewState> currentState() override {
        ++stateReads;
        const double wait = latency;
        const auto outcome = failure;
        const bool cancels = failsWithCancellation;
        auto state = this->state;
        co_await platform::sleep(platform::seconds(wait));
        if (cancels) throw CancellationError();
        if (outcome) throw vantelle::SpecialPreviewError::incompatible(*outcome);
        co_return *state;
    }
    Task<void> playPause() override { co_return; }
    Task<void> next() override { co_return; }
    Task<void> previous() override { co_return; }
    Task<void> seek(double) override { co_return; }
    Task<void> changeVolume(double delta) override {
        ++volumeChanges;
        volumeDeltas.push_back(delta);
        const double wait = latency;
        const auto outcome = failure;
        co_await platform::sleep(platform::seconds(wait));
        if (outcome) throw vantelle::SpecialPreviewError::incompatible(*outcome);
    }

    std::optional<vantelle::MediaPreviewState> state = playing(bundle_, "Clair de Lune");
    std::optional<std::string> failure;  // the read (and the volume change) fails with this text
    bool failsWithCancellation = false;
    double latency = 0;
    int prepared = 0, finished = 0, stateReads = 0, volumeChanges = 0;
    std::vector<double> volumeDeltas;
};

class AppTest : public vantelletest::SimTest {
protected:
    vantelle::PreviewPanelViews views;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    std::unique_ptr<vantelle::AppSettings> settings;
    std::shared_ptr<FakePlayer> music = std::make_shared<FakePlayer>("com.apple.Music");
    std::shared_ptr<FakePlayer> spotify = std::make_shared<FakePlayer>("com.spotify.client");
    std::shared_ptr<FakePlayer> vox = std::make_shared<FakePlayer>("com.coppertino.Vox");
    int coordinatorsMade = 0;
    std::vector<std::string> steps;
    std::unique_ptr<vantelle::AppRuntime> app;

    void SetUp() override {
        ViewHarness::ensureApplication();
        TextMeasurer::install(&cachedSystemTextMeasurer());
        vantelle::PreviewPanelViewFactory::install(&views);
        useMachine(SimulatedMac::fromScenarioFile(defaultScenarioPath()));
        UserDefaults::setStandard(defaults);
        settings = std::make_unique<vantelle::AppSettings>(defaults);
    }

    void TearDown() override {
        app.reset();
        // Sleeping tasks of the panel notice its end at their next wake, while the machine lives.
        advance(1);
        settings.reset();
        vantelle::PreviewPanelViewFactory::install(nullptr);
        UserDefaults::setStandard(nullptr);
        SimTest::TearDown();
    }

    vantelle::AppRuntime& makeRuntime() {
        vantelle::AppRuntime::Options options;
        options.stepObserver = [this](std::string_view step) { steps.emplace_back(step); };
        options.makeSpecialPreviews = [this] {
            ++coordinatorsMade;
            vantelle::SpecialPreviewProviders providers;
            providers.music = music;
            providers.spotify = spotify;
            providers.vox = vox;
            providers.setOnlineArtworkLookupEnabled = [](bool) {};
            return std::make_unique<vantelle::SpecialPreviewCoordinator>(std::move(providers));
        };
        app = std::make_unique<vantelle::AppRuntime>(*settings, std::move(options));
        return *app;
    }

    vantelle::AppRuntime& startedRuntime() {
        makeRuntime();
        app->start();
        runtime.runUntilIdle();
        return *app;
    }

    // The pointer on the Dock icon with this title; the observer reports it within a tick.
    void hover(const std::string& title) {
        Driver driver(*mac);
        auto centre = driver.dockItemCenter(title);
        ASSERT_TRUE(centre) << title;
        mac->setPointer(*centre);
        advance(0.05);
    }
    void leaveDock() {
        mac->setPointer({700, 500});
        advance(0.05);
    }

    vantelle::PreviewPanelController& panel() { return app->previewPanel(); }
    bool panelVisible() { return panel().panel && panel().panel->isVisible(); }
    std::vector<std::string> shownTitles() {
        std::vector<std::string> titles;
        for (const auto& w : panel().windows.get()) titles.push_back(w->title());
        return titles;
    }
};

}  // namespace apptest

// The preparation that reads a player during the hover delay, the providers' default artwork
// rule, and the coordinator's lookup and settings.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MediaWorld.h"
#include "Vantelle/core/AppSettings.h"
#include "Vantelle/media/AppleScriptRunner.h"
#include "Vantelle/media/MediaPreviewPreparation.h"
#include "Vantelle/media/MediaPreviewCoordinator.h"
#include "Vantelle/media/MediaPreviewError.h"

namespace vantelle::testing {
namespace {

using platform::Task;

// A provider that reads one number from its player by script: enough to follow a read through
// the executor.
class VolumeProvider final : public MediaPreviewProvider {
public:
    explicit VolumeProvider(std::string bundle) : bundle_(std::move(bundle)) {}
    const std::string& bundleIdentifier() const override { return bundle_; }
    // Counted so that a test can see that the preparation calls this itself, and when.
    void prepareForPresentation() override { ++prepared; }
    // The reply is wrapped in a one-item list and read back as item 1, since Apple event lists
    // count from one. The player reports a percentage, so 60 becomes a volume of 0.6. If the
    // script fails, the exception leaves through co_await and becomes the outcome of this task.
    Task<MediaPreviewState> currentState() override {
        auto read = AppleScriptRunner::execute(command(bundle_, "return sound volume"));
        auto reply = co_await read;
        co_return MediaPreviewState(bundle_, "Music", "Song", "", "", 0, 0, platform::AppleEventDescriptor::list({reply}).descriptorAtIndex(1)->doubleValue() / 100,
                                    MediaPreviewState::PlaybackState::playing, std::nullopt, std::nullopt, std::nullopt);
    }
    // The controls finish at once without touching the player, as the preparation only reads.
    Task<void> playPause() override { co_return; }
    Task<void> next() override { co_return; }
    Task<void> previous() override { co_return; }
    Task<void> seek(double) override { co_return; }
    Task<void> changeVolume(double) override { co_return; }

    int prepared = 0;

private:
    std::string bundle_;
};

// Adds nothing to the simulated players; it gives these tests a suite name of their own.
class Preparation : public MediaWorld {};

TEST_F(Preparation, ReadsTheStateAndKeepsIt) {
    auto provider = std::make_shared<VolumeProvider>(music);
    MediaPreviewPreparation preparation(provider);
    EXPECT_EQ(provider->prepared, 1);  // at once, before the read
    // Creating the preparation does not wait for the player, so there is no result until the
    // runtime has run.
    EXPECT_FALSE(preparation.result());
    finish(preparation.task());
    ASSERT_TRUE(preparation.result());
    // The result is an optional around either a state or an exception. get_if returns null when it
    // holds the other one, which the assertion below turns into a failure.
    const auto* state = std::get_if<MediaPreviewState>(&*preparation.result());
    ASSERT_TRUE(state);
    EXPECT_DOUBLE_EQ(state->volume, 0.6);
    // The task gives the same state as the stored result, so a caller may use either.
    EXPECT_DOUBLE_EQ(preparation.task().result().volume, 0.6);
}

TEST_F(Preparation, ACancelledPreparationFailsOnceTheScriptReturnsAndKeepsTheFailure) {
    // The script takes 2 s. The steps below cancel at 0.5 s, look again at 1.5 s while it is still
    // running, and reach its end at 2.0 s.
    changePlayer(music, [](auto& p) { p.latency = 2; });
    auto provider = std::make_shared<VolumeProvider>(music);
    MediaPreviewPreparation preparation(provider);
    bool cancelledSeen = false;
    // A second party waits on the value, to show that the cancellation reaches those who await it
    // as well as the stored result.
    auto waiter = platform::spawn([&]() -> Task<void> {
        try {
            co_await preparation.value();
        } catch (const platform::CancellationError&) {
            cancelledSeen = true;
        }
    });
    runtime.advance(0.5);
    preparation.cancel();
    runtime.advance(1.0);
    EXPECT_FALSE(preparation.result());  // the script is still running
    EXPECT_FALSE(cancelledSeen);
    runtime.advance(0.5);
    ASSERT_TRUE(preparation.result());
    const auto* failure = std::get_if<std::exception_ptr>(&*preparation.result());
    ASSERT_TRUE(failure);
    // The failure is stored as an exception pointer and can be rethrown after the task has ended.
    EXPECT_THROW(std::rethrow_exception(*failure), platform::CancellationError);
    // Gives the waiter its turn to resume and catch the error before the flag is read.
    runtime.runUntilIdle();
    EXPECT_TRUE(cancelledSeen);
    // The read itself went through: the script ran to its end.
    ASSERT_EQ(mac->recorder().scriptRuns.size(), 1u);
    EXPECT_EQ(mac->recorder().scriptRuns[0].outcome, 0);
}

TEST_F(Preparation, AFailedReadIsTheOutcome) {
    // With automation denied the script cannot run, so the error comes from the runner and not
    // from the provider.
    mac->setAutomation(music, platform::sim::AutomationPermission::denied);
    auto provider = std::make_shared<VolumeProvider>(music);
    MediaPreviewPreparation preparation(provider);
    finish(preparation.task());
    ASSERT_TRUE(preparation.result());
    EXPECT_TRUE(std::holds_alternative<std::exception_ptr>(*preparation.result()));
    try {
        preparation.task().result();
        // Reached only if reading the result did not throw; without it the test would pass
        // silently.
        FAIL();
    } catch (const AppleScriptRunnerError& e) {
        EXPECT_EQ(e.description(), "Not authorized to send Apple events to Music.");
    }
}

TEST_F(Preparation, OneReleasedBeforeItsReadEndsStillFinishesItsTask) {
    changePlayer(music, [](auto& p) { p.latency = 1; });
    auto provider = std::make_shared<VolumeProvider>(music);
    // Declared outside the block so that the task outlives the preparation it came from.
    Task<MediaPreviewState> task;
    {
        MediaPreviewPreparation preparation(provider);
        task = preparation.task();
    }
    // The preparation is gone by now while the script still has its second to run. The task has to
    // complete without it.
    finish(task);
    EXPECT_DOUBLE_EQ(task.result().volume, 0.6);
}

TEST(SpecialPreviewError, Descriptions) {
    // Three of the kinds build a sentence around the name they are given, while incompatible uses
    // its message as it stands.
    EXPECT_EQ(SpecialPreviewError::applicationNotRunning("VOX").description(), "VOX is not running.");
    EXPECT_EQ(SpecialPreviewError::incompatible("Media controls changed.").description(), "Media controls changed.");
    EXPECT_EQ(SpecialPreviewError::permissionUnavailable("Automation").description(), "Automation permission is not available.");
    EXPECT_EQ(SpecialPreviewError::actionUnavailable("Seeking").description(), "Seeking is not available for the current media.");
}

TEST(SpecialPreviewCoordinator, LooksUpProvidersByExactBundleIdentifier) {
    platform::VirtualRuntime runtime;
    SpecialPreviewProviders providers;
    providers.music = std::make_shared<VolumeProvider>(music);
    providers.spotify = std::make_shared<VolumeProvider>(spotify);
    providers.vox = std::make_shared<VolumeProvider>(vox);
    SpecialPreviewCoordinator coordinator(providers);
    // This compares shared pointers, so the coordinator must return the very provider it was given
    // and not an equal one.
    EXPECT_EQ(coordinator.mediaProvider(std::string(music)), providers.music);
    EXPECT_EQ(coordinator.mediaProvider(std::string(spotify)), providers.spotify);
    EXPECT_EQ(coordinator.mediaProvider(std::string(vox)), providers.vox);
    // Differs from the real identifier in one letter's case. A trailing space, an empty string and
    // no identifier find nothing either.
    EXPECT_EQ(coordinator.mediaProvider(std::string("com.apple.music")), nullptr);
    EXPECT_EQ(coordinator.mediaProvider(std::string("COM.SPOTIFY.CLIENT")), nullptr);
    EXPECT_EQ(coordinator.mediaProvider(std::string("com.apple.Music ")), nullptr);
    EXPECT_EQ(coordinator.mediaProvider(std::string()), nullptr);
    EXPECT_EQ(coordinator.mediaProvider(std::nullopt), nullptr);
    EXPECT_EQ(coordinator.mediaProvider(std::string("com.apple.Safari")), nullptr);
}

TEST(SpecialPreviewCoordinator, ConfigureForwardsTheOnlineArtworkSettingOnEveryCall) {
    platform::VirtualRuntime runtime;
    // Starts from new user defaults, so the first forwarded value, true, is the setting's default.
    AppSettings settings(std::make_shared<platform::UserDefaults>());
    std::vector<bool> forwarded;
    SpecialPreviewProviders providers;
    providers.setOnlineArtworkLookupEnabled = [&](bool on) { forwarded.push_back(on); };
    SpecialPreviewCoordinator coordinator(providers);
    coordinator.configure(settings);
    settings.onlineArtworkLookupEnabled = false;
    coordinator.configure(settings);
    coordinator.configure(settings);  // off again: the catalogue is cleared again
    // Three calls give three values. The last repeats the one before, so forwarding does not
    // depend on a change.
    EXPECT_EQ(forwarded, (std::vector<bool>{true, false, false}));
}

}  // namespace
}  // namespace vantelle::testing

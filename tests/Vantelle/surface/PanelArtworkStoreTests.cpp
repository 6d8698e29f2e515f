// The artwork store over a processor whose completions the test releases, and over the real one.
#include <gtest/gtest.h>

#include "../../support/EnvGuard.h"
#include "PanelArtworkFixtures.h"
#include "Vantelle/core/AppSettings.h"
#include "Vantelle/surface/PanelArtworkProcessor.h"
#include "Vantelle/surface/PanelArtworkStore.h"
#include "platform/async/Patterns.h"
#include "platform/foundation/UserDefaults.h"

using namespace vantelle;
using namespace artworktest;
using platform::Image;
using platform::Task;
using Processor = PanelArtworkProcessor;

namespace {

// The slot shared by the test and a waiting task. It is empty until the spawned task has run as
// far as its suspension, so the tests call settle() before they resume it.
template <class T>
struct Pending {
    std::optional<platform::Continuation<T>> continuation;
};

// Parks a task on a continuation that the test holds. Resuming with a value makes it the result of
// the task; resuming with an exception makes the co_await throw. The shared pointer keeps the slot
// alive for whichever side finishes last.
template <class T>
Task<T> waitFor(std::shared_ptr<Pending<T>> pending) {
    return platform::spawn([pending]() -> Task<T> {
        auto waiting = platform::withContinuation<T>([pending](platform::Continuation<T> c) { pending->continuation.emplace(c); });
        co_return co_await waiting;
    });
}

// Records each call; the test ends it with succeed() or fail().
class FakeProcessor : public Processor {
public:
    using Processor::Processor;
    // One call with its arguments. Copies share the same slot, so growth of the vector doesn't
    // disturb a preparation still waiting. succeed() and fail() need the continuation to be filled
    // in, and each call is to be ended once.
    struct Prepare {
        double width, softening;
        PanelImageBlendMode blend;
        PanelImageSizingMode sizing;
        std::shared_ptr<Pending<Result>> pending;
        void succeed(Result r) const { pending->continuation->resume(std::move(r)); }
        void fail(std::exception_ptr e) const { pending->continuation->resume(e); }
    };
    struct Import {
        std::filesystem::path file;
        std::shared_ptr<Pending<std::string>> pending;
    };
    std::vector<Prepare> prepares;
    std::vector<Import> imports;
    // The bool has no meaning of its own: remove() awaits it and drops it, and only its arrival or
    // an exception counts.
    std::vector<std::shared_ptr<Pending<bool>>> removals;

    // The call is recorded before the task is returned, so the size of `prepares` counts requests,
    // and an index stays with its request even if the store later cancels it.
    Task<Result> prepare(double width, double softening, PanelImageBlendMode blend, PanelImageSizingMode sizing) override {
        auto p = std::make_shared<Pending<Result>>();
        prepares.push_back({width, softening, blend, sizing, p});
        return waitFor(p);
    }
    Task<std::string> importImage(std::filesystem::path file) override {
        auto p = std::make_shared<Pending<std::string>>();
        imports.push_back({file, p});
        return waitFor(p);
    }
    // Wraps the bool wait in a Task<void>. An exception given to the slot is rethrown by co_await
    // and so becomes the failure of the outer task.
    Task<void> remove() override {
        auto p = std::make_shared<Pending<bool>>();
        removals.push_back(p);
        return platform::spawn([p]() -> Task<void> {
            auto job = waitFor(p);
            co_await job;
        });
    }
};

// Renders 416, 813 and 1210 pixels wide, each filled with its column count.
Processor::Result renders(std::uint8_t tag = 0) {
    Processor::Result r;
    for (int n = 1; n <= 3; ++n) {
        const int w = int(Processor::renderPixelWidth(240, n));
        // Red holds the column count and green the tag, so a single pixel tells both which width
        // was chosen and which preparation made it. The first image is 416 × 209, an odd height
        // that ConfigurePaths uses to check the halving.
        r.images[n] = Image::filled(w, w / 2 + 1, {std::uint8_t(n), tag, 0, 255});
    }
    return r;
}

std::exception_ptr unreadable() { return std::make_exception_ptr(Processor::ArtworkError::unreadable()); }

// Settings, a fake processor and a store on a virtual runtime. Each test builds its store itself,
// because the name file has to be in place first, then alternates between calling the store,
// settle() to let tasks move, and releasing a recorded call. The runtime is declared first, so it
// outlives the store and the processor.
class StoreTest : public ::testing::Test {
protected:
    platform::VirtualRuntime runtime;
    TempFolder temp;
    fs::path folder = temp / "Panel Background";
    AppSettings settings{std::make_shared<platform::UserDefaults>()};
    std::shared_ptr<FakeProcessor> fake;
    std::unique_ptr<PanelArtworkStore> store;

    // Pins the settings that the expected arguments, widths and cache names depend on. The image
    // starts disabled, so a configure() prepares nothing until a test turns it on.
    void SetUp() override {
        settings.thumbnailWidth = 240.0;
        settings.backgroundImageEdgeSoftening = 0.2;
        settings.backgroundImageBlendMode = PanelImageBlendMode::normal;
        settings.backgroundImageSizingMode = PanelImageSizingMode::shrinkOnly;
        settings.backgroundImageOpacity = 0.6;
        settings.backgroundImageEnabled = false;
    }
    // A store over a folder that already holds an image named `name`.
    void makeStore(std::optional<std::string> name = "drawing.png") {
        // The name is read when the store is constructed, so the file must be written before that.
        // Without a name the folder isn't even created.
        if (name) {
            fs::create_directories(folder);
            writeBytes(folder / "name.txt", *name);
        }
        fake = std::make_shared<FakeProcessor>(folder);
        store = std::make_unique<PanelArtworkStore>(fake);
    }
    void settle() { runtime.runUntilIdle(); }
    // Enabled, prepared with renders(tag).
    void prepared(std::uint8_t tag = 0) {
        // Ends the newest request, so the settings must call for a preparation that the store does
        // not already have; otherwise back() would be an older call.
        settings.backgroundImageEnabled = true;
        store->configure(settings);
        settle();
        fake->prepares.back().succeed(renders(tag));
        settle();
    }
    // Reads the green channel, which holds the tag. It dereferences the image unchecked, so use it
    // only where a render must exist.
    std::uint8_t tagOf(double panelWidth) const { return store->image(panelWidth)->pixel(0, 0).g; }
};

// Construction reads name.txt and nothing more: no revision, no configuration and no preparation,
// even once the runtime has run.
TEST_F(StoreTest, CreationReadsTheNameOnly) {
    makeStore("holiday.jpg");
    EXPECT_EQ(store->imageName.get(), "holiday.jpg");
    EXPECT_EQ(store->revision.get(), 0);
    EXPECT_FALSE(store->configuration());
    settle();
    EXPECT_TRUE(fake->prepares.empty());  // nothing before the first configure

    fs::remove_all(folder);
    fs::create_directories(folder);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"invalid UTF-8", "caf\xE9"}, {"too long", std::string(100 * 1024, 'a')}};
    // The byte E9 opens a three-byte UTF-8 sequence that never continues, so it is invalid. The
    // other name is valid text but 102400 bytes long. Both leave the store without a name, just
    // like a folder that doesn't exist.
    for (const auto& c : cases) {
        writeBytes(folder / "name.txt", c.bytes);
        PanelArtworkStore other(std::make_shared<FakeProcessor>(folder));
        EXPECT_FALSE(other.imageName.get()) << c.what;
    }
    PanelArtworkStore none(std::make_shared<FakeProcessor>(temp / "nothing"));
    EXPECT_FALSE(none.imageName.get());
}

TEST_F(StoreTest, ConfigurePaths) {
    makeStore();
    store->configure(settings);  // disabled
    EXPECT_EQ(store->revision.get(), 1);
    settle();
    EXPECT_TRUE(fake->prepares.empty());
    store->configure(settings);  // unchanged: nothing
    EXPECT_EQ(store->revision.get(), 1);

    settings.backgroundImageEnabled = true;
    store->configure(settings);
    settle();
    ASSERT_EQ(fake->prepares.size(), 1u);
    EXPECT_EQ(fake->prepares[0].width, 240);
    EXPECT_EQ(fake->prepares[0].softening, 0.2);
    EXPECT_EQ(fake->prepares[0].blend, PanelImageBlendMode::normal);
    EXPECT_EQ(fake->prepares[0].sizing, PanelImageSizingMode::shrinkOnly);
    EXPECT_TRUE(store->isPreparing.get());
    EXPECT_FALSE(store->image(260));
    fake->prepares[0].succeed(renders());
    settle();
    EXPECT_FALSE(store->isPreparing.get());
    // 1 from the disabled configuration, 2 from enabling it, 3 from the arrival of the renders.
    // Views can watch this one number to learn that the drawing changed.
    EXPECT_EQ(store->revision.get(), 3);
    ASSERT_TRUE(store->previewImage.get());
    EXPECT_EQ(store->previewImage.get()->pointSize(), platform::Size(208, 104));  // 416 × 209 halved, remainder dropped
    EXPECT_TRUE(store->image(260));

    // Opacity or alignment: a new revision, no preparation.
    settings.backgroundImageOpacity = 0.3;
    store->configure(settings);
    // SetUp leaves the alignment alone, so the test picks whichever value differs from the current
    // one. An equal value would count as unchanged and the revision would stop at 4 instead of 5.
    settings.backgroundImageAlignment =
        settings.backgroundImageAlignment.get() == PanelImageAlignment::topLeft ? PanelImageAlignment::center : PanelImageAlignment::topLeft;
    store->configure(settings);
    settle();
    EXPECT_EQ(store->revision.get(), 5);
    EXPECT_EQ(fake->prepares.size(), 1u);
    EXPECT_FALSE(store->isPreparing.get());

    // Disabled: nothing drawn, the renders kept; enabled again: no new preparation.
    settings.backgroundImageEnabled = false;
    store->configure(settings);
    // Checked before settle(): turning the image off takes effect within configure() itself,
    // without waiting for a task.
    EXPECT_FALSE(store->image(260));
    settings.backgroundImageEnabled = true;
    store->configure(settings);
    settle();
    EXPECT_TRUE(store->image(260));
    EXPECT_EQ(fake->prepares.size(), 1u);
}

TEST_F(StoreTest, ImageForPanelWidth) {
    makeStore();
    EXPECT_FALSE(store->image(260));  // no configuration
    prepared();
    // The tests use panels of 260, 508 and 756 for one, two and three columns, and the choice
    // flips halfway between: (260 + 508) / 2 = 384 and (508 + 756) / 2 = 632. The exact middle
    // keeps the smaller count. Widths past either end are held to one or three columns.
    const struct {
        double panelWidth;
        std::uint8_t columns;
    } cases[] = {{350, 1}, {384, 1}, {385, 2}, {400, 2}, {600, 2}, {632, 2}, {633, 3}, {900, 3}, {0, 1}, {-100, 1}};
    for (const auto& c : cases) {
        auto image = store->image(c.panelWidth);
        ASSERT_TRUE(image) << c.panelWidth;
        EXPECT_EQ(image->pixel(0, 0).r, c.columns) << c.panelWidth;
    }
    // Only one render: the other widths have none.
    settings.backgroundImageEdgeSoftening = 0.3;
    store->configure(settings);
    settle();
    Processor::Result one;
    // A finished preparation replaces the whole set, so the earlier one-column render is gone. 260
    // then draws nothing rather than borrowing another width, 508 finds its two-column image, and
    // the preview is absent because it is taken from the one-column render.
    one.images[2] = Image::filled(10, 10, {2, 0, 0, 255});
    fake->prepares.back().succeed(one);
    settle();
    EXPECT_FALSE(store->image(260));
    EXPECT_TRUE(store->image(508));
    EXPECT_FALSE(store->previewImage.get());
}

TEST_F(StoreTest, SupersededPreparationsAreDropped) {
    makeStore();
    // Tag 1 marks the renders for softening 0.2, which must stay on screen until a newer
    // preparation succeeds.
    prepared(1);
    // A new softening while a preparation runs: cancelled and restarted; the late result of the
    // first is dropped and does not end the second one's progress.
    settings.backgroundImageEdgeSoftening = 0.3;
    store->configure(settings);
    settle();
    settings.backgroundImageEdgeSoftening = 0.4;
    store->configure(settings);
    settle();
    // Softening 0.2, 0.3 and 0.4: each key reached the processor once, and index 1 is the one now
    // superseded.
    ASSERT_EQ(fake->prepares.size(), 3u);
    EXPECT_EQ(fake->prepares[2].softening, 0.4);
    fake->prepares[1].succeed(renders(2));
    settle();
    EXPECT_TRUE(store->isPreparing.get());
    EXPECT_EQ(tagOf(260), 1);
    fake->prepares[2].succeed(renders(3));
    settle();
    EXPECT_FALSE(store->isPreparing.get());
    EXPECT_EQ(tagOf(260), 3);

    // The same key as the running preparation: it goes on.
    settings.backgroundImageEdgeSoftening = 0.5;
    store->configure(settings);
    settings.backgroundImageOpacity = 0.9;
    // Only the opacity changed, which is not part of the key, so two configurations lead to one
    // request, the fourth.
    store->configure(settings);
    settle();
    EXPECT_EQ(fake->prepares.size(), 4u);
    // Back to the prepared key: the running one is cancelled and its result dropped.
    settings.backgroundImageEdgeSoftening = 0.4;
    store->configure(settings);
    // Cancelling shows at once, before the runtime has run. The tag 3 renders already belong to
    // softening 0.4, so nothing needs preparing.
    EXPECT_FALSE(store->isPreparing.get());
    fake->prepares[3].succeed(renders(4));
    settle();
    EXPECT_EQ(tagOf(260), 3);
    EXPECT_EQ(fake->prepares.size(), 4u);

    // Disabled while preparing: cancelled, the renders kept.
    settings.backgroundImageEdgeSoftening = 0.6;
    store->configure(settings);
    settle();
    ASSERT_EQ(fake->prepares.size(), 5u);
    settings.backgroundImageEnabled = false;
    store->configure(settings);
    EXPECT_FALSE(store->isPreparing.get());
    fake->prepares[4].succeed(renders(5));
    settle();
    // The softening goes back to 0.4 before the image is enabled, because the kept renders belong
    // to that key. Enabling it at 0.6 would need a sixth preparation.
    settings.backgroundImageEdgeSoftening = 0.4;
    settings.backgroundImageEnabled = true;
    store->configure(settings);
    settle();
    EXPECT_EQ(tagOf(260), 3);
    EXPECT_EQ(fake->prepares.size(), 5u);
}

TEST_F(StoreTest, AFailedPreparationKeepsTheRendersAndShowsTheError) {
    makeStore();
    prepared(1);
    settings.backgroundImageEdgeSoftening = 0.3;
    store->configure(settings);
    settle();
    fake->prepares[1].fail(unreadable());
    settle();
    EXPECT_FALSE(store->isPreparing.get());
    EXPECT_EQ(store->errorMessage.get(), Processor::ArtworkError::unreadable().description());
    EXPECT_EQ(tagOf(260), 1);
    // Nothing runs under that key any more: a change that keeps it starts it again.
    settings.backgroundImageOpacity = 0.2;
    store->configure(settings);
    settle();
    ASSERT_EQ(fake->prepares.size(), 3u);
    fake->prepares[2].succeed(renders(2));
    settle();
    EXPECT_FALSE(store->errorMessage.get());
    EXPECT_EQ(tagOf(260), 2);
}

TEST_F(StoreTest, ImportPaths) {
    makeStore(std::nullopt);
    // Glass is turned on here so that the successful import further down can be seen to turn it
    // off.
    settings.liquidGlassEnabled = true;
    store->configure(settings);
    EXPECT_FALSE(store->isPreparing.get());

    // A failed import: nothing changes but the error.
    store->importImage(temp / "bad.txt", settings);
    // The flag is raised inside importImage(), before its task runs, and covers imports as well as
    // preparations. That is what turns away the second import below.
    EXPECT_TRUE(store->isPreparing.get());
    settle();
    ASSERT_EQ(fake->imports.size(), 1u);
    EXPECT_EQ(fake->imports[0].file, temp / "bad.txt");
    store->importImage(temp / "again.png", settings);  // ignored while it runs
    settle();
    EXPECT_EQ(fake->imports.size(), 1u);
    // Passing an exception pointer makes the awaiting import throw. The name and the enabled
    // switch change only after a success, so both keep their old values.
    fake->imports[0].pending->continuation->resume(unreadable());
    settle();
    EXPECT_FALSE(store->isPreparing.get());
    EXPECT_FALSE(store->imageName.get());
    EXPECT_FALSE(settings.backgroundImageEnabled.get());
    EXPECT_TRUE(store->errorMessage.get());

    // A good one: named, turned on, the glass off, prepared; the error stays until then.
    store->importImage(temp / "good.png", settings);
    settle();
    // Taken while the import is waiting, so the configure() below must account for exactly one
    // more revision and no request to the processor.
    const auto revision = store->revision.get();
    settings.backgroundImageOpacity = 0.5;
    store->configure(settings);  // only recorded while the source changes
    EXPECT_EQ(store->revision.get(), revision + 1);
    settle();
    EXPECT_TRUE(fake->prepares.empty());
    fake->imports[1].pending->continuation->resume(std::string("good.png"));
    settle();
    EXPECT_EQ(store->imageName.get(), "good.png");
    EXPECT_TRUE(settings.backgroundImageEnabled.get());
    EXPECT_FALSE(settings.usesLiquidGlass());
    // The test did not call configure() after the import ended: the store goes on to prepare by
    // itself, and isPreparing stays true across both stages.
    ASSERT_EQ(fake->prepares.size(), 1u);
    EXPECT_TRUE(store->isPreparing.get());
    EXPECT_TRUE(store->errorMessage.get());
    fake->prepares[0].succeed(renders(7));
    settle();
    EXPECT_FALSE(store->errorMessage.get());
    EXPECT_EQ(tagOf(260), 7);

    // A failed import over an image keeps it in use.
    store->importImage(temp / "other.png", settings);
    settle();
    // The renders and the name are given up only when a new source has arrived, so a failure here
    // leaves tag 7 in use.
    fake->imports[2].pending->continuation->resume(unreadable());
    settle();
    EXPECT_EQ(store->imageName.get(), "good.png");
    EXPECT_EQ(tagOf(260), 7);

    // Import while preparing: ignored.
    settings.backgroundImageEdgeSoftening = 0.7;
    store->configure(settings);
    // configure() has already raised isPreparing, so this call is dropped before it reaches the
    // processor. The count stays at three: bad, good and other.
    store->importImage(temp / "late.png", settings);
    settle();
    EXPECT_EQ(fake->imports.size(), 3u);
}

TEST_F(StoreTest, RemovePaths) {
    makeStore();
    settings.backgroundImageEnabled = true;
    store->configure(settings);
    settle();
    // Refused as a whole: neither the folder nor the settings are touched while a preparation is
    // running.
    store->remove(settings);  // preparing: nothing
    EXPECT_TRUE(fake->removals.empty());
    EXPECT_TRUE(settings.backgroundImageEnabled.get());
    fake->prepares[0].succeed(renders());
    settle();

    const auto revision = store->revision.get();
    // The switch, name, preview and renders are cleared inside the call, before any file is
    // deleted. Only isPreparing waits for the processor. The revision rises once, although the
    // enabled setting changed too.
    store->remove(settings);
    EXPECT_FALSE(settings.backgroundImageEnabled.get());
    EXPECT_FALSE(store->imageName.get());
    EXPECT_FALSE(store->previewImage.get());
    EXPECT_FALSE(store->image(260));
    EXPECT_EQ(store->revision.get(), revision + 1);  // removal does not reconfigure
    EXPECT_TRUE(store->isPreparing.get());
    settle();
    ASSERT_EQ(fake->removals.size(), 1u);
    fake->removals[0]->continuation->resume(true);
    settle();
    EXPECT_FALSE(store->isPreparing.get());
    EXPECT_FALSE(store->errorMessage.get());

    // A failed removal: the error, the name stays cleared.
    store->remove(settings);
    settle();
    fake->removals[1]->continuation->resume(std::make_exception_ptr(platform::FileError::from(platform::FileError::Operation::remove, folder, EIO)));
    settle();
    EXPECT_FALSE(store->isPreparing.get());
    EXPECT_TRUE(store->errorMessage.get());
    EXPECT_NE(store->errorMessage.get()->find("Panel Background"), std::string::npos);
    EXPECT_FALSE(store->imageName.get());
}

TEST_F(StoreTest, LateResultsAfterTheStoreIsGone) {
    makeStore();
    settings.backgroundImageEnabled = true;
    store->configure(settings);
    settle();
    // The store goes away while its preparation is suspended. The fixture still holds the
    // processor, and with it the continuation, so the result can arrive with no store to take it.
    store.reset();
    fake->prepares[0].succeed(renders());
    EXPECT_NO_FATAL_FAILURE(settle());
}

// The real processor under the store.
class RealStoreTest : public StoreTest {};

TEST_F(RealStoreTest, ImportPrepareAndRemoveOnDisk) {
    writeImage(temp / "drawing.png", drawing(900, 500));
    PanelArtworkStore real(folder);
    // Configured while disabled; the import turns the image on and prepares it, so one settle()
    // covers the whole path to the cache files.
    real.configure(settings);
    real.importImage(temp / "drawing.png", settings);
    settle();
    EXPECT_EQ(real.imageName.get(), "drawing.png");
    EXPECT_FALSE(real.isPreparing.get());
    ASSERT_TRUE(real.image(260));
    EXPECT_EQ(real.image(260)->width(), 416);
    // Three columns would call for 1210 pixels, but shrinkOnly never enlarges, so the 900-pixel
    // drawing keeps its width. One column is reduced to 416.
    EXPECT_EQ(real.image(756)->width(), 900);
    EXPECT_TRUE(fs::exists(folder / "Cache" / "v4-w240-soft20-blendnormal-sizeshrinkOnly-3.png"));

    real.remove(settings);
    settle();
    // Removal takes the whole folder: source, name and cache.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(real.imageName.get());
    EXPECT_FALSE(real.isPreparing.get());
}

TEST_F(RealStoreTest, ANameWithoutSourceFailsToPrepare) {
    fs::create_directories(folder);
    writeBytes(folder / "name.txt", "lost.png");
    PanelArtworkStore real(folder);
    // The name is accepted without looking for the source; its absence comes to light only when a
    // preparation tries to read it.
    EXPECT_EQ(real.imageName.get(), "lost.png");
    settings.backgroundImageEnabled = true;
    real.configure(settings);
    settle();
    EXPECT_FALSE(real.isPreparing.get());
    EXPECT_EQ(real.errorMessage.get(), Processor::ArtworkError::unreadable().description());
}

TEST_F(RealStoreTest, NoUserDataFolder) {
    EnvGuard env({"XDG_DATA_HOME", "HOME"});
    // The data folder is found through XDG_DATA_HOME, or else HOME, so both must be unset for the
    // lookup to fail. The store can still be constructed and reports the failure when asked to
    // import or remove.
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    PanelArtworkStore lost;
    EXPECT_FALSE(lost.directory());
    EXPECT_FALSE(lost.imageName.get());
    writeImage(temp / "drawing.png", drawing(100, 100));
    lost.importImage(temp / "drawing.png", settings);
    settle();
    ASSERT_TRUE(lost.errorMessage.get());
    EXPECT_EQ(*lost.errorMessage.get(), "The folder couldn\u2019t be found because no home folder is set.");
    EXPECT_FALSE(lost.imageName.get());
    // Cleared by hand, so that the message checked below can only come from the removal.
    lost.errorMessage = std::nullopt;
    lost.remove(settings);
    settle();
    EXPECT_TRUE(lost.errorMessage.get());
    EXPECT_FALSE(lost.isPreparing.get());
    EXPECT_TRUE(fs::exists(temp / "drawing.png"));
}

TEST_F(RealStoreTest, TheDefaultFolderIsUnderTheUsersData) {
    EnvGuard env({"XDG_DATA_HOME"});
    // Set before the store is constructed without a folder, which is when it has to find one
    // itself. HOME can stay as it is, since XDG_DATA_HOME takes precedence.
    setenv("XDG_DATA_HOME", temp.path().c_str(), 1);
    PanelArtworkStore store;
    EXPECT_EQ(store.directory(), temp / "Vantelle" / "Panel Background");
}

}  // namespace

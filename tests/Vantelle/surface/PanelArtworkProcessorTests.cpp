// The artwork processor on real folders: import, renders and their cache files, the render's
// pixels, bad files and failing disks, cancellation.
#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

#include "PanelArtworkFixtures.h"
#include "Vantelle/surface/PanelArtworkProcessor.h"

using namespace vantelle;
using namespace artworktest;
using platform::Image;
using platform::Task;
using Processor = PanelArtworkProcessor;

namespace {

// Announces each file step; throws at the one chosen.
class FailingProcessor : public Processor {
public:
    using Processor::FileStep;
    using Processor::Processor;
    // While this is empty it equals no step, so nothing fails.
    std::optional<FileStep> failAt;
    std::vector<FileStep> steps;
    std::function<void(FileStep)> onStep;

protected:
    // Runs before the step is carried out. The step is recorded first, then the hook runs, then
    // the chosen step throws a disk-full error carrying the path. A failing step is therefore
    // still in the list, but has not touched the disk.
    void willPerform(FileStep step, const fs::path& path) override {
        steps.push_back(step);
        if (onStep) onStep(step);
        if (failAt == step) throw platform::FileError::from(platform::FileError::Operation::write, path, ENOSPC);
    }
};

class ProcessorTest : public ::testing::Test {
protected:
    platform::VirtualRuntime runtime;
    TempFolder temp;
    // Only a path at this point. Nothing creates the folder until an import does, and tests rely
    // on that to show that a refused file writes nothing.
    fs::path folder = temp / "Panel Background";
    FailingProcessor processor{folder};

    // Nothing proceeds until the virtual runtime is driven, so it is drained before the result is
    // read. Reading the result rethrows whatever the task failed with, which is how the tests
    // below can expect exceptions from import and prepare.
    template <class T>
    T run(Task<T> task) {
        runtime.runUntilIdle();
        EXPECT_TRUE(task.isFinished());
        return task.result();
    }
    std::string import(const fs::path& file) { return run(processor.importImage(file)); }
    // The defaults belong to the key v4-w240-soft20-blendnormal-sizeshrinkOnly, which many tests
    // write out in full.
    Processor::Result prepare(double width = 240, double softening = 0.2, PanelImageBlendMode blend = PanelImageBlendMode::normal,
                              PanelImageSizingMode sizing = PanelImageSizingMode::shrinkOnly) {
        return run(processor.prepare(width, softening, blend, sizing));
    }
    // The drawing imported as the source (w × h).
    void importDrawing(int w = 1600, int h = 900, const std::string& name = "drawing.png") {
        writeImage(temp / name, drawing(w, h));
        import(temp / name);
    }
    // A missing cache folder gives an empty set, because iterating over a folder that does not
    // exist would throw. The set also makes comparisons independent of the order in which the disk
    // lists its entries.
    std::set<std::string> cacheFiles() const {
        std::set<std::string> names;
        if (fs::is_directory(folder / "Cache"))
            for (auto& e : fs::directory_iterator(folder / "Cache")) names.insert(e.path().filename().string());
        return names;
    }
    // Lists what lies next to the artwork folder, so that a working folder left behind by an
    // import would be noticed.
    std::vector<std::string> besideFolder() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(temp.path())) names.push_back(e.path().filename().string());
        return names;
    }
};

const char* unreadableText = "This image could not be prepared. Choose a supported image such as PNG, JPEG or HEIC.";

TEST(PanelArtworkProcessorRules, CacheKeysFileNamesAndPixelWidths) {
    EXPECT_EQ(Processor::cacheKey(240, 0.2, PanelImageBlendMode::normal, PanelImageSizingMode::shrinkOnly),
              "v4-w240-soft20-blendnormal-sizeshrinkOnly");
    EXPECT_EQ(Processor::cacheKey(239.5, 2, PanelImageBlendMode::ignoreLightBackground, PanelImageSizingMode::original),
              "v4-w240-soft90-blendignoreLightBackground-sizeoriginal");  // halves away from zero; 2 → 0.9
    EXPECT_EQ(Processor::cacheKey(240.4, 0, PanelImageBlendMode::normal, PanelImageSizingMode::stretch),
              "v4-w240-soft0-blendnormal-sizestretch");
    EXPECT_EQ(Processor::cacheFileName("v4-w240-soft20-blendnormal-sizeshrinkOnly", 3), "v4-w240-soft20-blendnormal-sizeshrinkOnly-3.png");
    // The scale is not a plain factor: each step adds 397 pixels, so scale 2 gives 813 and not 2 ×
    // 416 = 832.
    EXPECT_EQ(Processor::renderPixelWidth(240, 1), 416);
    EXPECT_EQ(Processor::renderPixelWidth(240, 2), 813);
    EXPECT_EQ(Processor::renderPixelWidth(240, 3), 1210);
}

TEST(PanelArtworkProcessorRules, FeatherWeight) {
    // Distances are measured over width − 1, so pixels 0 and 100 of 101 both count as edges. The
    // softening left out here is 0.2.
    EXPECT_EQ(Processor::feather(0, 50, 101, 101), 0);     // an edge
    EXPECT_EQ(Processor::feather(100, 50, 101, 101), 0);   // the far edge
    EXPECT_EQ(Processor::feather(50, 50, 101, 101), 1);    // the centre
    EXPECT_EQ(Processor::feather(20, 50, 101, 101), 1);    // a fifth of the way in
    EXPECT_NEAR(Processor::feather(10, 50, 101, 101), 0.5, 1e-12);  // half of that: t = 0.5
    // Without softening even a corner has full weight, with no division by the zero softening.
    EXPECT_EQ(Processor::feather(0, 0, 101, 101, 0), 1);   // no softening
    // The centre lies 0.5 from the nearest edge at most, so a softening above 0.5 leaves no pixel
    // at full weight.
    const double centre = Processor::feather(50, 50, 101, 101, 0.9);  // t = 0.5 / 0.9
    EXPECT_GT(centre, 0.5);
    EXPECT_LT(centre, 1);
    EXPECT_EQ(Processor::feather(0, 0, 1, 1), 0);  // a single pixel is its own edge
}

TEST(PanelArtworkProcessorRender, SizeLimits) {
    // The height follows from the whole pixel width: 900 × 416 / 1600 = 234. In the tall case the
    // limit of 4096 allows a width of 40.96, which is cut to 40, and 40 gives a height of 4000. In
    // the wide case 10 × 4096 / 8000 = 5.12 becomes 5.
    struct Case {
        int w, h;
        double pixelWidth;
        int W, H;
    } cases[] = {
        {1600, 900, 416, 416, 234},
        {300, 200, 416, 300, 200},      // never enlarged
        {100, 10000, 416, 40, 4000},    // the height keeps within 4096
        {8000, 10, 5000, 4096, 5},      // the width too
        {10, 10, 0, 1, 1},              // at least one pixel
    };
    for (const auto& c : cases) {
        // One flat colour with no softening and the normal blend, so that only the size is at
        // stake.
        Image source = Image::filled(c.w, c.h, {10, 20, 30, 255});
        Image out = Processor::render(source, c.pixelWidth, 0, PanelImageBlendMode::normal);
        EXPECT_EQ(out.width(), c.W) << c.w << "x" << c.h;
        EXPECT_EQ(out.height(), c.H) << c.w << "x" << c.h;
        EXPECT_EQ(out.pixelFormat(), platform::PixelFormat::rgba8Premultiplied);
    }
    EXPECT_THROW(Processor::render(Image(), 416, 0.2, PanelImageBlendMode::normal), Processor::ArtworkError);
}

TEST(PanelArtworkProcessorRender, LightBackgroundAndFeathering) {
    // The renders below ask for the source's own width of 400. Nothing is resampled, and pixels
    // can be compared exactly.
    const Image source = platform::fromQImage(drawing(400, 300));
    // Sharp, white kept: every pixel as drawn.
    Image plain = Processor::render(source, 400, 0, PanelImageBlendMode::normal);
    EXPECT_EQ(plain.pixel(0, 0), (platform::Pixel{255, 255, 255, 255}));
    EXPECT_EQ(plain.pixel(200, 150), (platform::Pixel{160, 20, 20, 255}));
    // White gone, the red keeps what its channels do not share.
    Image light = Processor::render(source, 400, 0, PanelImageBlendMode::ignoreLightBackground);
    EXPECT_EQ(light.pixel(5, 5), (platform::Pixel{0, 0, 0, 0}));
    // The share common to all channels, here 20, is taken out as white. That leaves 160 − 20 = 140
    // red, 0 green and 0 blue, with an alpha of 255 − 20 = 235. Pure white shares 255 and so
    // vanishes altogether.
    EXPECT_EQ(light.pixel(200, 150), (platform::Pixel{140, 0, 0, 235}));
    // Feathered: transparent at the very edge, the centre sharp, between them partly faded.
    Image soft = Processor::render(source, 400, 0.2, PanelImageBlendMode::normal);
    EXPECT_EQ(soft.pixel(0, 150).a, 0);
    EXPECT_EQ(soft.pixel(399, 150).a, 0);
    EXPECT_EQ(soft.pixel(200, 0).a, 0);
    EXPECT_EQ(soft.pixel(200, 150), (platform::Pixel{160, 20, 20, 255}));
    // Pixel 20 is 20 / 399, about 0.05, of the way in. That is a quarter of the softening of 0.2,
    // so it falls inside the fade.
    const auto between = soft.pixel(20, 150).a;
    EXPECT_GT(between, 0);
    EXPECT_LT(between, 255);
    // The weight applies twice to the sharp colour and once to the blurred one (white here).
    const double z = Processor::feather(20, 150, 400, 300, 0.2);
    // With weight z the alpha is z × z + (1 − z) × z = z, because both layers are opaque here. The
    // tolerance covers rounding to 8 bits.
    EXPECT_NEAR(between, z * 255, 1.0);
}

TEST(PanelArtworkProcessorRender, ChecksCancellationInEachPixelPass) {
    platform::VirtualRuntime runtime;
    const Image source = Image::filled(300, 300, {255, 255, 255, 255});
    struct Case {
        PanelImageBlendMode blend;
        double softening;
        bool cancels;
    } cases[] = {
        {PanelImageBlendMode::ignoreLightBackground, 0, true},  // the light-background pass
        {PanelImageBlendMode::normal, 0.2, true},               // the feathering
        {PanelImageBlendMode::normal, 0, false},                // neither runs
    };
    for (const auto& c : cases) {
        bool threw = false;
        // The render itself is synchronous and looks at the current task, so it needs a task to
        // run in. Cancelling that task first means the first check reached must throw. With the
        // normal blend and no softening no check is reached, and the render completes.
        auto task = platform::spawn([&]() -> Task<void> {
            platform::detail::currentTask()->cancel();
            try {
                Processor::render(source, 300, c.softening, c.blend);
            } catch (const platform::CancellationError&) {
                threw = true;
            }
            co_return;
        });
        runtime.runUntilIdle();
        EXPECT_EQ(threw, c.cancels) << int(c.blend) << " " << c.softening;
    }
}

TEST_F(ProcessorTest, ImportCapsTheSourceAndClearsTheCache) {
    // A leftover render from an earlier image. Cache names hold the settings but nothing about the
    // image, so a file that survived an import would be served for the wrong picture.
    fs::create_directories(folder / "Cache");
    writeBytes(folder / "Cache" / "old-1.png", "x");
    writeImage(temp / "photo.jpg", drawing(6000, 3000), "jpeg");

    EXPECT_EQ(import(temp / "photo.jpg"), "photo.jpg");
    // The longer side is held to 4096, and 3000 × 4096 / 6000 = 2048 keeps the proportions.
    EXPECT_EQ(pngSize(folder / "source.png"), QSize(4096, 2048));
    EXPECT_EQ(readBytes(folder / "name.txt"), "photo.jpg");
    EXPECT_FALSE(fs::exists(folder / "Cache"));
    // Nothing but the chosen photo and the finished folder may remain.
    for (const auto& name : besideFolder()) EXPECT_TRUE(name == "Panel Background" || name == "photo.jpg") << name;
}

TEST_F(ProcessorTest, ImportedFilesComeOutUprightRGBA) {
    struct Case {
        const char* what;
        std::string bytes;
        QSize size;
    };
    // The drawing in several pixel layouts. Whatever comes in, the stored source has to be 32 bits
    // deep with an alpha channel, so later steps meet a single layout.
    QImage grey = drawing(64, 32).convertToFormat(QImage::Format_Grayscale8);
    QImage palette = drawing(64, 32).convertToFormat(QImage::Format_Indexed8);
    QImage deep = drawing(64, 32).convertToFormat(QImage::Format_RGBA64);
    QImage alpha = drawing(64, 32);
    alpha.fill(QColor(0, 0, 255, 100));
    const Case cases[] = {
        {"grey", encoded(grey, "png"), {64, 32}},
        {"palette", encoded(palette, "png"), {64, 32}},
        {"16-bit", encoded(deep, "png"), {64, 32}},
        {"alpha", encoded(alpha, "png"), {64, 32}},
        // Stored landscape, tagged as turned a quarter: comes out portrait.
        {"rotated", encoded(drawing(64, 32), "jpeg", QImageIOHandler::TransformationRotate90), {32, 64}},
    };
    for (const auto& c : cases) {
        // The file has no extension, so its type must come from its content. Each import also
        // replaces the source of the case before.
        writeBytes(temp / "chosen", c.bytes);
        ASSERT_NO_THROW(import(temp / "chosen")) << c.what;
        const QSize size = pngSize(folder / "source.png");
        EXPECT_EQ(size, c.size) << c.what;
        QImage written(QString::fromStdString((folder / "source.png").string()));
        EXPECT_TRUE(written.hasAlphaChannel()) << c.what;
        EXPECT_EQ(written.depth(), 32) << c.what;
    }
    // Reads what the last case left behind, so the rotated picture has to stay at the end of the
    // table.
    QImage written(QString::fromStdString((folder / "source.png").string()));
    // The disc's top edge of the landscape picture now sits on the right.
    EXPECT_GT(qRed(written.pixel(16, 60)), 0);
}

TEST_F(ProcessorTest, BadFilesAreUnreadableAndWriteNothing) {
    const std::string png = encoded(drawing(40, 30), "png");
    // The oversized PNG carries a matching header checksum, so its declared 20000 × 20000 is not
    // masked by a checksum error. The HEIC text is built with an explicit length of 24 because it
    // begins with zero bytes and would otherwise end up empty.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"text", "not an image at all"},
        {"empty", ""},
        {"truncated", png.substr(0, png.size() / 2)},
        {"over the pixel guard", pngDeclaring(20000, 20000)},
        {"svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>"},
        // No HEIC reader here: unreadable, whatever the container says.
        {"heic", std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24) + std::string(64, '\x01')},
    };
    for (const auto& c : cases) {
        // All cases use a .png name, so the extension alone must not get a file accepted.
        writeBytes(temp / "chosen.png", c.bytes);
        try {
            import(temp / "chosen.png");
            ADD_FAILURE() << c.what;
        } catch (const Processor::ArtworkError& e) {
            EXPECT_EQ(e.description(), unreadableText) << c.what;
            EXPECT_EQ(e, Processor::ArtworkError::unreadable());
        }
        // Not even the empty folder may appear: the file has to be decoded before anything is
        // written.
        EXPECT_FALSE(fs::exists(folder)) << c.what;
    }
    // A path that cannot be read as an image is reported as unreadable artwork too, not as a file
    // error.
    EXPECT_THROW(import(temp / "missing.png"), Processor::ArtworkError);
    EXPECT_THROW(import(temp.path()), Processor::ArtworkError);  // a folder
}

TEST_F(ProcessorTest, NamesAreTextNeverPaths) {
    const std::string bad = std::string("caf\xE9 ") + std::string(200, 'n') + ".png";  // Latin-1 é
    writeImage(temp / bad, drawing(20, 20));
    // The byte E9 followed by a space is not valid UTF-8, so what is stored is the repaired text.
    // It serves as a label and need not lead back to the chosen file.
    const std::string name = import(temp / bad);
    EXPECT_TRUE(platform::files::isValidUTF8(name));
    EXPECT_EQ(name, platform::files::repairingUTF8(bad));
    EXPECT_EQ(readBytes(folder / "name.txt"), name);
    EXPECT_EQ(name.find('/'), std::string::npos);
}

TEST_F(ProcessorTest, AFailingImportStepLeavesThePreviousImage) {
    // Builds a complete earlier state of source, name and three renders, to be compared byte for
    // byte or by name after each failure.
    importDrawing(800, 400, "first.png");
    prepare();
    const std::string source = readBytes(folder / "source.png");
    const auto renders = cacheFiles();
    ASSERT_EQ(renders.size(), 3u);
    writeImage(temp / "second.png", drawing(300, 300));
    // The import steps fail one at a time, up to and including the swap. Since the old files
    // survive all of them, the new image has to be prepared apart from the old folder and take its
    // place last.
    for (auto step : {FailingProcessor::FileStep::createFolder, FailingProcessor::FileStep::writeSource,
                      FailingProcessor::FileStep::writeName, FailingProcessor::FileStep::swapIn}) {
        processor.failAt = step;
        try {
            import(temp / "second.png");
            ADD_FAILURE() << int(step);
        } catch (const platform::FileError& e) {
            EXPECT_NE(e.description().find("\u201C"), std::string::npos) << e.description();  // names the file
        }
        EXPECT_EQ(readBytes(folder / "source.png"), source) << int(step);
        EXPECT_EQ(readBytes(folder / "name.txt"), "first.png") << int(step);
        EXPECT_EQ(cacheFiles(), renders) << int(step);
        std::set<std::string> beside;
        for (const auto& n : besideFolder()) beside.insert(n);
        // The half-built replacement must be cleared away after a failure as well.
        EXPECT_EQ(beside, (std::set<std::string>{"Panel Background", "first.png", "second.png"})) << int(step);
    }
    // Without the fault the same file imports normally, so the failures above left nothing that
    // blocks a retry.
    processor.failAt.reset();
    EXPECT_EQ(import(temp / "second.png"), "second.png");
    EXPECT_EQ(pngSize(folder / "source.png"), QSize(300, 300));
    // The renders of the first image are gone, since their names would match the second image's
    // settings too.
    EXPECT_TRUE(cacheFiles().empty());
}

TEST_F(ProcessorTest, AFileInTheFoldersPlaceIsAnErrorNamingIt) {
    // A plain file where the folder belongs. The image itself is fine, so the error is a file
    // error, and the file in the way must keep its content.
    writeBytes(folder, "in the way");
    writeImage(temp / "chosen.png", drawing(20, 20));
    try {
        import(temp / "chosen.png");
        ADD_FAILURE();
    } catch (const platform::FileError& e) {
        EXPECT_NE(e.description().find("Panel Background"), std::string::npos) << e.description();
    }
    EXPECT_EQ(readBytes(folder), "in the way");
}

TEST_F(ProcessorTest, PrepareWritesOneKeysRendersAndDeletesTheRest) {
    importDrawing();
    fs::create_directories(folder / "Cache");
    // Seeds the cache with things that do not belong to the coming key: a render for another
    // width, a stray text file, a subfolder and links.
    writeBytes(folder / "Cache" / "v4-w200-soft20-blendnormal-sizeshrinkOnly-1.png", "old");
    writeBytes(folder / "Cache" / "notes.txt", "junk");
    fs::create_directories(folder / "Cache" / "folder");
    // A link to a file outside: removed, the file it points to kept.
    writeBytes(temp / "outside.txt", "keep me");
    fs::create_symlink(temp / "outside.txt", folder / "Cache" / "elsewhere");
    // A link under the current key's name is not read through, and is replaced by the render.
    writeImage(temp / "decoy.png", drawing(50, 50));
    fs::create_symlink(temp / "decoy.png", folder / "Cache" / "v4-w240-soft20-blendnormal-sizeshrinkOnly-2.png");

    auto result = prepare();
    const std::string key = "v4-w240-soft20-blendnormal-sizeshrinkOnly";
    EXPECT_EQ(cacheFiles(), (std::set<std::string>{key + "-1.png", key + "-2.png", key + "-3.png"}));
    EXPECT_EQ(pngSize(folder / "Cache" / (key + "-1.png")).width(), 416);
    EXPECT_EQ(pngSize(folder / "Cache" / (key + "-2.png")).width(), 813);
    EXPECT_EQ(pngSize(folder / "Cache" / (key + "-3.png")).width(), 1210);
    EXPECT_FALSE(fs::is_symlink(folder / "Cache" / (key + "-2.png")));
    EXPECT_EQ(readBytes(temp / "outside.txt"), "keep me");
    // Writing through the link would have changed this picture, so its size shows that the link
    // itself was replaced.
    EXPECT_EQ(pngSize(temp / "decoy.png"), QSize(50, 50));
    // The images are looked up by display scale, 1 to 3, and not by position from 0.
    ASSERT_EQ(result.images.size(), 3u);
    EXPECT_EQ(result.images[1].width(), 416);
    EXPECT_EQ(result.images[2].width(), 813);
    EXPECT_EQ(result.images[3].width(), 1210);
    // Integer division on purpose: 680.625 is cut to 680.
    EXPECT_EQ(result.images[3].height(), 1210 * 900 / 1600);

    // A small source keeps its own width.
    importDrawing(500, 250);
    result = prepare();
    // Scale 1 needs 416 pixels, which a source of 500 can supply. Scales 2 and 3 ask for 813 and
    // 1210 and are held to 500, as a render is never enlarged.
    EXPECT_EQ(result.images[1].width(), 416);
    EXPECT_EQ(result.images[2].width(), 500);
    EXPECT_EQ(result.images[3].width(), 500);
}

TEST_F(ProcessorTest, NativeRasterModesRenderOnce) {
    importDrawing(700, 350);
    // These modes may draw the picture at its natural size, so the render keeps all 700 pixels
    // instead of the 416 that scale 1 would get. One file with the suffix 0 serves the three
    // scales, and their images share one pixel buffer.
    for (auto mode : {PanelImageSizingMode::original, PanelImageSizingMode::enlargeOnly}) {
        auto result = prepare(240, 0.2, PanelImageBlendMode::normal, mode);
        const std::string key = Processor::cacheKey(240, 0.2, PanelImageBlendMode::normal, mode);
        // In the second round this also shows that the file of the first mode has been deleted.
        EXPECT_EQ(cacheFiles(), std::set<std::string>{key + "-0.png"});
        ASSERT_EQ(result.images.size(), 3u);
        EXPECT_EQ(result.images[1].width(), 700);
        EXPECT_TRUE(result.images[1].sharesPixelsWith(result.images[2]));
        EXPECT_TRUE(result.images[1].sharesPixelsWith(result.images[3]));
    }
}

TEST_F(ProcessorTest, ASecondPrepareLoadsTheFilesAndWritesNothing) {
    importDrawing();
    auto first = prepare();
    struct stat before{};
    ::stat((folder / "Cache" / "v4-w240-soft20-blendnormal-sizeshrinkOnly-3.png").c_str(), &before);
    fs::remove(folder / "source.png");  // not needed any more
    // Forgets the steps of the import and the first prepare, so the list speaks for the second
    // prepare alone.
    processor.steps.clear();
    auto second = prepare();
    EXPECT_TRUE(processor.steps.empty());
    struct stat after{};
    ::stat((folder / "Cache" / "v4-w240-soft20-blendnormal-sizeshrinkOnly-3.png").c_str(), &after);
    // The same inode means the file was left in place. A render written elsewhere and moved over
    // it would have a new one.
    EXPECT_EQ(before.st_ino, after.st_ino);
    ASSERT_EQ(second.images.size(), 3u);
    EXPECT_EQ(second.images[3].packedBytes(), first.images[3].packedBytes());
}

TEST_F(ProcessorTest, WidthsThatRoundAlikeShareTheFiles) {
    importDrawing();
    prepare(240);
    processor.steps.clear();
    auto result = prepare(240.4);  // the key's width is rounded; the files of 240 serve it
    // No step at all, not even listing the cache for a clean-up: when all files of a key load,
    // prepare stops there.
    EXPECT_TRUE(processor.steps.empty());
    EXPECT_EQ(result.images[1].width(), 416);
    // A new key renders at the unrounded width: (240.4 + 20) × 1.6 = 416.64 → 417.
    fs::remove_all(folder / "Cache");
    result = prepare(240.4);
    // The file name still says w240. The pixel width behind such a key thus depends on which of
    // the widths that round to it was rendered first.
    EXPECT_EQ(result.images[1].width(), 417);
}

TEST_F(ProcessorTest, SofteningZeroAndAboveTheCap) {
    importDrawing(600, 300);
    auto sharp = prepare(240, 0);
    EXPECT_EQ(sharp.images[1].pixel(0, 100).a, 255);  // no feathering
    auto capped = prepare(240, 2);
    EXPECT_EQ(cacheFiles().count("v4-w240-soft90-blendnormal-sizeshrinkOnly-1.png"), 1u);
    // The three files for softening 0 are gone, so a finished render clears the previous key.
    EXPECT_EQ(cacheFiles().size(), 3u);
    EXPECT_EQ(capped.images[1].pixel(0, 100).a, 0);
}

TEST_F(ProcessorTest, DamagedCacheFilesAreMadeAgain) {
    importDrawing(600, 300);
    prepare();
    const fs::path cache = folder / "Cache";
    const std::string key = "v4-w240-soft20-blendnormal-sizeshrinkOnly";
    // Only the render for scale 2 is damaged. Its width is 600 because the source is narrower than
    // the 813 asked for. A width of 4097 is one over the limit and must be refused even though the
    // PNG can be read.
    const struct {
        const char* what;
        std::function<void()> damage;
    } cases[] = {
        {"corrupt", [&] { writeBytes(cache / (key + "-2.png"), "garbage"); }},
        {"truncated", [&] {
             auto bytes = readBytes(cache / (key + "-2.png"));
             writeBytes(cache / (key + "-2.png"), bytes.substr(0, bytes.size() / 2));
         }},
        {"too large", [&] { writeImage(cache / (key + "-2.png"), QImage(4097, 2, QImage::Format_ARGB32)); }},
        {"missing", [&] { fs::remove(cache / (key + "-2.png")); }},
    };
    for (const auto& c : cases) {
        c.damage();
        // Repairs the damage, so the next case starts from a complete cache again.
        auto result = prepare();
        // The returned image and the file on disk are checked separately: a repair in memory alone
        // would leave the next prepare with the same damage.
        EXPECT_EQ(result.images[2].width(), 600) << c.what;
        EXPECT_EQ(pngSize(cache / (key + "-2.png")).width(), 600) << c.what;
    }
}

TEST_F(ProcessorTest, BadSourcesAreUnreadable) {
    // These sources bypass the import, which would have refused or shrunk them. The linked picture
    // is a good image, but a link in the source's place is refused all the same.
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"no source", [&] { fs::create_directories(folder); }},
        {"corrupt", [&] { writeBytes(folder / "source.png", "garbage"); }},
        {"over 4096", [&] { writeImage(folder / "source.png", QImage(4100, 10, QImage::Format_ARGB32)); }},
        {"a link", [&] {
             writeImage(temp / "elsewhere.png", drawing(30, 30));
             fs::create_symlink(temp / "elsewhere.png", folder / "source.png");
         }},
    };
    for (const auto& c : cases) {
        // Starts each case from nothing, so garbage or a link from one case cannot reach the next.
        // Removing the folder removes a link, not the file it points to.
        fs::remove_all(folder);
        fs::create_directories(folder);
        c.make();
        try {
            prepare();
            ADD_FAILURE() << c.what;
        } catch (const Processor::ArtworkError& e) {
            EXPECT_EQ(e.description(), unreadableText) << c.what;
        }
        // The source is checked before the cache folder is created, so a bad one leaves no trace.
        EXPECT_FALSE(fs::exists(folder / "Cache")) << c.what;
    }
}

TEST_F(ProcessorTest, FileSystemFailuresWhilePreparing) {
    importDrawing(600, 300);
    prepare();
    const auto renders = cacheFiles();
    // A failure in either step must leave the earlier key's renders alone, so old files may be
    // deleted only after the new ones have been written.
    for (auto step : {FailingProcessor::FileStep::createCache, FailingProcessor::FileStep::writeRender}) {
        processor.failAt = step;
        // Softening 0.3 gives the key soft30, which has no files yet. The default settings would
        // simply load the existing renders and never reach the failing step.
        EXPECT_THROW(prepare(240, 0.3), platform::FileError) << int(step);
        for (const auto& name : renders) EXPECT_TRUE(fs::exists(folder / "Cache" / name)) << name;
    }
    // Listing the cache is part of clearing out other keys. A failure there is passed on to the
    // caller too, and not swallowed as mere tidying.
    processor.failAt = FailingProcessor::FileStep::listCache;
    EXPECT_THROW(prepare(240, 0.3), platform::FileError);
    processor.failAt.reset();
    // A completed rendering leaves only its own key's files.
    prepare(240, 0.35);
    EXPECT_EQ(cacheFiles(), (std::set<std::string>{"v4-w240-soft35-blendnormal-sizeshrinkOnly-1.png",
                                                    "v4-w240-soft35-blendnormal-sizeshrinkOnly-2.png",
                                                    "v4-w240-soft35-blendnormal-sizeshrinkOnly-3.png"}));

    // A file in the cache folder's place.
    fs::remove_all(folder / "Cache");
    // Here the cache path is a plain file. Prepare must report it by name and must not delete it
    // to make room.
    writeBytes(folder / "Cache", "in the way");
    try {
        prepare(240, 0.4);
        ADD_FAILURE();
    } catch (const platform::FileError& e) {
        EXPECT_NE(e.description().find("Cache"), std::string::npos) << e.description();
    }
    EXPECT_EQ(readBytes(folder / "Cache"), "in the way");
}

TEST_F(ProcessorTest, ACancelledCallerEndsThePreparation) {
    importDrawing(600, 300);
    bool cancelled = false;
    auto caller = platform::spawn([&]() -> Task<void> {
        // Calling prepare only queues the work. The caller is cancelled before it waits, and the
        // cancellation has to reach the job through the await and come back as an exception.
        auto job = processor.prepare(240, 0.2, PanelImageBlendMode::normal, PanelImageSizingMode::shrinkOnly);
        platform::detail::currentTask()->cancel();  // before the processor's turn
        try {
            co_await job;
        } catch (const platform::CancellationError&) {
            cancelled = true;
        }
    });
    runtime.runUntilIdle();
    EXPECT_TRUE(cancelled);
    // Holds whether or not a cache folder exists, since the helper returns an empty set for both.
    EXPECT_TRUE(cacheFiles().empty());
}

TEST_F(ProcessorTest, ACancellationWhileWorkingEndsItAtTheNextCheck) {
    importDrawing(600, 300);
    // Filled in by the caller on its first turn, before it calls prepare, so the hook finds it set
    // when the step is announced.
    platform::detail::TaskStateBase* callerState = nullptr;
    processor.onStep = [&](FailingProcessor::FileStep step) {
        // The cache folder is created before the first render, so the request arrives when the job
        // has started but has no file to show yet.
        if (step == FailingProcessor::FileStep::createCache) callerState->cancel();  // while the work runs
    };
    bool cancelled = false;
    auto caller = platform::spawn([&]() -> Task<void> {
        callerState = platform::detail::currentTask();
        // This blend guarantees a pixel pass that checks for cancellation, and the softening adds
        // a second one. With neither, the render would run through.
        auto job = processor.prepare(240, 0.2, PanelImageBlendMode::ignoreLightBackground, PanelImageSizingMode::shrinkOnly);
        try {
            co_await job;
        } catch (const platform::CancellationError&) {
            cancelled = true;
        }
    });
    runtime.runUntilIdle();
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(cacheFiles().empty()) << "no render was finished";
}

TEST_F(ProcessorTest, RemoveDeletesTheFolder) {
    // Removing what is not there counts as success, so callers need not check first.
    EXPECT_NO_THROW(run(processor.remove()));  // nothing there
    importDrawing(100, 100);
    prepare();
    run(processor.remove());
    EXPECT_FALSE(fs::exists(folder));
    // Set before the import on purpose: importing does not announce this step, so the fault waits
    // for the removal.
    processor.failAt = FailingProcessor::FileStep::removeFolder;
    importDrawing(100, 100);
    EXPECT_THROW(run(processor.remove()), platform::FileError);
    // A failed removal leaves the image usable, because the error comes before anything is
    // deleted.
    EXPECT_TRUE(fs::exists(folder / "source.png"));
}

}  // namespace

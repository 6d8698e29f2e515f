// The display stream behind the panel on the simulated Mac: screen choice, reuse and rebuilds,
// the recorded filter and configuration, the content cache, failures and the caller's cancellation.
#include "BackdropWorld.h"

#include "platform/foundation/Log.h"
#include "platform/sim/ScriptDriver.h"
#include "platform/sim/Transcript.h"

using namespace backdroptest;

namespace {

using Capture = CaptureFixture;

TEST_F(Capture, TheScreenWithTheLargestOverlapIsCapturedTiesAndMissesTakeTheFirst) {
    struct Case {
        const char* what;
        Rect frame;
        std::uint32_t display;
    };
    for (const Case& c : {Case{"on the laptop", onLaptop, 1}, Case{"on the external screen", onExternal, 2},
                          Case{"mostly on the external screen", {1400, 100, 300, 100}, 2},
                          Case{"equal halves", {1412, 100, 200, 100}, 1}, Case{"on no screen", {-5000, -5000, 100, 100}, 1}}) {
        now(c.frame);
        EXPECT_EQ(capture->displayID(), c.display) << c.what;
    }
}

TEST_F(Capture, BadRectanglesScreensAndAMissingPermissionFailAsUnsupported) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (const Rect& r : {Rect(10, 10, 1, 1), Rect(10, 10, 1, 100), Rect(10, 10, 100, 1), Rect(10, 10, 0.5, 300),
                          Rect(std::nan(""), 10, 100, 100), Rect(10, 10, inf, 100), Rect::null()})
        EXPECT_EQ(failure(begin(r)), NSFeatureUnsupportedError) << r;
    EXPECT_TRUE(mac->recorder().streams.empty());

    mac->setScreenRecordingGranted(false);
    EXPECT_EQ(failure(begin(onLaptop)), NSFeatureUnsupportedError);
    EXPECT_EQ(mac->recorder().shareableContentLoads, 0);
    mac->setScreenRecordingGranted(true);

    for (auto fault : {&SimScreen::omitScreenNumber, &SimScreen::screenNumberAsText}) {
        World w = backdropWorld();
        w.screens[0].*fault = true;
        capture.reset();
        mac->uninstall();
        start(std::move(w));
        EXPECT_EQ(failure(begin(onLaptop)), NSFeatureUnsupportedError);
        EXPECT_FALSE(capture->hasStream());
    }
}

TEST_F(Capture, AStreamIsBuiltOnceAndItsNewestCompleteFrameHandedOut) {
    EXPECT_FALSE(now(onLaptop));  // started, no complete frame yet
    ASSERT_EQ(mac->recorder().streams.size(), 1u);
    const SCStreamConfiguration& config = lastStream().configuration;
    EXPECT_EQ(config.width, 1512);
    EXPECT_EQ(config.height, 982);
    EXPECT_EQ(config.sourceRect, Rect(0, 0, 1512, 982));
    EXPECT_FALSE(config.showsCursor);
    EXPECT_EQ(config.minimumFrameInterval, (CMTime{1, 5}));
    EXPECT_EQ(config.queueDepth, 3);
    EXPECT_EQ(config.pixelFormat, kCVPixelFormatType_32BGRA);
    EXPECT_EQ(capture->capturedScale(), 1);

    runtime.advance(0.2);
    auto first = now(onLaptop);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->frameID, 1u);
    EXPECT_EQ(first->scale, 1);
    EXPECT_EQ(first->screenFrame, laptop);
    EXPECT_EQ(first->pixelBuffer->width(), 1512);
    EXPECT_EQ(first->pixelBuffer->bytesPerRow() % 64, 0u);
    EXPECT_EQ(first->pixelBuffer->makeImage().pixel(300, 300), (Pixel{255, 0, 0, 255}));  // the red window, top-left origin

    runtime.advance(0.4);  // idle frames: the same frame again, at once
    auto again = now(Rect(300, 300, 100, 100));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->frameID, 1u);
    EXPECT_EQ(again->pixelBuffer, first->pixelBuffer);

    mac->moveWindow(201, {220, 120, 600, 400});
    runtime.advance(0.2);
    EXPECT_EQ(now(onLaptop)->frameID, 2u);
    EXPECT_EQ(mac->recorder().streams.size(), 1u);
    EXPECT_EQ(mac->recorder().shareableContentLoads, 1);
}

TEST_F(Capture, AWideScreenIsCapturedAtMostEighteenHundredPixelsWide) {
    const Sample s = running(onExternal);
    EXPECT_EQ(lastStream().configuration.width, 1800);
    EXPECT_EQ(lastStream().configuration.height, 1012);
    EXPECT_DOUBLE_EQ(s.scale, 0.46875);
    EXPECT_EQ(s.pixelBuffer->width(), 1800);
    EXPECT_EQ(s.pixelBuffer->height(), 1012);
    EXPECT_EQ(s.screenFrame, external);
}

TEST_F(Capture, CallersInQuickSuccessionShareOneStart) {
    mac->holdStreamStarts(true);
    auto a = begin(onLaptop);
    auto b = begin(Rect(600, 500, 200, 200));
    EXPECT_FALSE(a.isFinished() || b.isFinished());
    mac->releaseStreamStarts();
    runtime.runUntilIdle();
    EXPECT_EQ(failure(a), 0);
    EXPECT_EQ(failure(b), 0);
    ASSERT_EQ(mac->recorder().streams.size(), 1u);
    EXPECT_EQ(lastStream().starts, 1);
}

TEST_F(Capture, ANewScreenFrameBuildsANewStreamWhoseFrameIdsStartAgain) {
    running(onLaptop);
    mac->moveWindow(201, {230, 120, 600, 400});
    runtime.advance(0.2);
    EXPECT_EQ(now(onLaptop)->frameID, 2u);

    // A higher resolution, as the driver's `screen` command sets it; the stream is left running.
    Transcript transcript;
    ScriptDriver driver(*mac, runtime, transcript, ScriptDriver::Options{});
    driver.run(Script::parse("screen 1 frame 0 0 3024 1964\n", "resolution.script"));
    EXPECT_TRUE(mac->recorder().streams[0].running);
    EXPECT_FALSE(now(onLaptop));
    ASSERT_EQ(mac->recorder().streams.size(), 2u);
    EXPECT_EQ(mac->recorder().streams[0].stops, 1);
    runtime.advance(0.2);
    auto s = now(onLaptop);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->frameID, 1u);
    EXPECT_EQ(s->screenFrame, Rect(0, 0, 3024, 1964));
    EXPECT_DOUBLE_EQ(s->scale, 1800.0 / 3024);
    EXPECT_EQ(s->pixelBuffer->width(), 1800);
}

TEST_F(Capture, TheFilterKeepsTheDockOutAndOnceThePanelIsVisibleTheProgramToo) {
    platform::Logger::setProgramSubsystem("com.quenmora.Vantelle");  // as the program names itself from its bundle
    now(onLaptop);
    {
        const SCContentFilter& f = lastStream().filter;
        ASSERT_EQ(f.excludedApplications.size(), 1u);
        EXPECT_EQ(f.excludedApplications[0].bundleIdentifier, "com.apple.dock");
        EXPECT_TRUE(f.exceptingWindows.empty());
        EXPECT_EQ(f.display->displayID, 1u);
        EXPECT_FALSE(capture->excludesOwnApplication());
    }

    // The panel and the settings window appear; the panel is one of the preview panels.
    OwnWindowState panel{"", {150, 100, 700, 330}, WindowLevel::popUpMenu, 1, true};
    OwnWindowState settings{"Settings", {700, 300, 500, 400}, WindowLevel::normal, 1, true};
    const std::uint32_t panelNumber = mac->addOwnWindow(panel, {});
    const std::uint32_t settingsNumber = mac->addOwnWindow(settings, {});
    previewPanels = {std::int64_t(panelNumber), -1, std::int64_t(1) << 40};  // numbers that do not fit are ignored

    capture->prepareForVisiblePanel();
    EXPECT_FALSE(capture->hasStream());
    EXPECT_FALSE(capture->hasContent());
    now(onLaptop);
    ASSERT_EQ(mac->recorder().streams.size(), 2u);
    EXPECT_EQ(mac->recorder().shareableContentLoads, 2);
    {
        const SCContentFilter& f = lastStream().filter;
        ASSERT_EQ(f.excludedApplications.size(), 2u);
        EXPECT_TRUE(std::any_of(f.excludedApplications.begin(), f.excludedApplications.end(),
                                [](const SCRunningApplication& a) { return a.processID == 4242; }));
        ASSERT_EQ(f.exceptingWindows.size(), 1u);  // the settings window stays in the picture
        EXPECT_EQ(f.exceptingWindows[0].windowID, settingsNumber);
        EXPECT_TRUE(capture->excludesOwnApplication());
    }
    // Now that the program is excluded, a visible panel changes nothing.
    capture->prepareForVisiblePanel();
    EXPECT_TRUE(capture->hasStream());
    EXPECT_TRUE(capture->hasContent());

    // One log line per capture object, at the first stream, counting the Dock alone.
    auto lines = logs.records("BackdropFilter");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Dock background filtering: excluded 1 Dock application(s)");
    EXPECT_EQ(lines[0].level, LogLevel::notice);
    EXPECT_EQ(lines[0].subsystem, "com.quenmora.Vantelle");
}

TEST(PreviewBackgroundCaptureRules, ExclusionsAndExceptions) {
    EXPECT_TRUE(PreviewBackgroundCapture::excludesFromBackground("com.apple.dock", 10, 4242));
    EXPECT_TRUE(PreviewBackgroundCapture::excludesFromBackground("COM.Apple.Dock", 10, 4242));
    EXPECT_TRUE(PreviewBackgroundCapture::excludesFromBackground("", 4242, 4242));
    EXPECT_FALSE(PreviewBackgroundCapture::excludesFromBackground("com.apple.dock.extra", 10, 4242));
    struct Case {
        std::int32_t owner;
        bool isPreview, ownExcluded, exception;
    };
    for (const Case& c : {Case{4242, false, true, true}, Case{4242, true, true, false}, Case{4242, true, false, true},
                          Case{4242, false, false, false}, Case{10, false, true, false}, Case{10, true, false, false}})
        EXPECT_EQ(PreviewBackgroundCapture::isWindowException(c.owner, 4242, c.isPreview, c.ownExcluded), c.exception)
            << c.owner << c.isPreview << c.ownExcluded;
}

// The content list is fetched only to build a stream, and kept for 5 s of the monotonic clock
// (exactly 5 s is still fresh; the wall clock does not count).
TEST_F(Capture, TheContentListIsReusedForFiveSeconds) {
    now(onLaptop);
    EXPECT_EQ(mac->recorder().shareableContentLoads, 1);
    runtime.jumpWall(3600);
    runtime.advance(5.0);
    now(onExternal);
    EXPECT_EQ(mac->recorder().shareableContentLoads, 1);
    runtime.advance(0.001);
    now(onLaptop);
    EXPECT_EQ(mac->recorder().shareableContentLoads, 2);
    now(onLaptop);  // reused stream: no fetch
    EXPECT_EQ(mac->recorder().shareableContentLoads, 2);
}

TEST_F(Capture, FailuresAndWhatTheyLeave) {
    // The content fetch fails: that error, and the old stream is already gone.
    now(onLaptop);
    runtime.advance(6);
    mac->world().timing.shareableContentFails = true;
    EXPECT_EQ(failure(begin(onExternal)), -3805);
    EXPECT_FALSE(capture->hasStream());
    mac->world().timing.shareableContentFails = false;

    // The output cannot be added: that error, nothing stored.
    mac->world().timing.streamAddOutputFails = true;
    EXPECT_EQ(failure(begin(onLaptop)), -3802);
    EXPECT_FALSE(capture->hasStream());
    mac->world().timing.streamAddOutputFails = false;

    // The start fails: the stream is dropped.
    mac->world().timing.streamStartFails = true;
    EXPECT_EQ(failure(begin(onLaptop)), -3802);
    EXPECT_FALSE(capture->hasStream());
    mac->world().timing.streamStartFails = false;

    // A running stream stops with an error: the next capture reports it and drops the stream,
    // and the one after builds a new stream.
    mac->world().timing.streamFailAfter = 1.0;
    running(onLaptop);
    runtime.advance(1.0);
    EXPECT_EQ(failure(begin(onLaptop)), -3821);
    EXPECT_FALSE(capture->hasStream());
    const std::size_t built = mac->recorder().streams.size();
    now(onLaptop);
    EXPECT_EQ(mac->recorder().streams.size(), built + 1);
}

TEST_F(Capture, ACancelledCallerEndsWithCancellationAndKeepsTheStream) {
    mac->holdStreamStarts(true);
    auto caller = [](PreviewBackgroundCapture& c) -> Task<std::optional<Sample>> { co_return co_await c.capture(onLaptop); }(*capture);
    runtime.runUntilIdle();
    caller.cancel();
    runtime.runUntilIdle();
    mac->releaseStreamStarts();
    runtime.runUntilIdle();
    EXPECT_EQ(failure(caller), -1);
    EXPECT_TRUE(capture->hasStream());
    runtime.advance(0.2);
    EXPECT_TRUE(now(onLaptop));
    EXPECT_EQ(mac->recorder().streams.size(), 1u);
}

// Someone else's stop() while a caller waits for the start: an ordinary failure for that caller,
// so that a retrying loop retries.
TEST_F(Capture, AStopByAnotherIsAnOrdinaryFailureForAWaitingCaller) {
    mac->holdStreamStarts(true);
    auto waiting = begin(onLaptop);
    capture->stop();
    mac->releaseStreamStarts();
    runtime.runUntilIdle();
    EXPECT_EQ(failure(waiting), NSFeatureUnsupportedError);
    EXPECT_FALSE(capture->hasStream());
    EXPECT_EQ(lastStream().stops, 2);  // by stop(), and again by the start-up once its start completed
    EXPECT_FALSE(lastStream().running);
}

// A start that fails only stops the stream it belonged to: a stream built meanwhile for another
// screen survives the callers of the failed one.
TEST_F(Capture, AFailedStartLeavesAStreamBuiltMeanwhileAlone) {
    mac->world().timing.streamStartLatency = 0.5;
    auto a = begin(onLaptop);
    auto b = begin(onLaptop);
    runtime.advance(0.1);
    mac->world().timing.streamStartLatency = 0;
    auto c = begin(onExternal);
    EXPECT_EQ(failure(c), 0);
    mac->world().timing.streamStartFails = true;  // the laptop's start, still under way, fails
    runtime.advance(0.4);
    EXPECT_EQ(failure(a), -3802);
    EXPECT_EQ(failure(b), -3802);
    EXPECT_TRUE(capture->hasStream());
    EXPECT_EQ(capture->displayID(), 2u);
    ASSERT_EQ(mac->recorder().streams.size(), 2u);
    EXPECT_TRUE(mac->recorder().streams[1].running);
    EXPECT_EQ(mac->recorder().streams[1].stops, 0);
    mac->world().timing.streamStartFails = false;
    runtime.advance(0.2);
    EXPECT_TRUE(now(onExternal));
}

}  // namespace

namespace {

// The stream output keeps complete frames that carry a picture and drops everything else.
TEST(PreviewBackgroundStreamOutput, KeepsTheNewestCompleteFrameAndDropsTheRest) {
    struct NoStream final : SCStream {
        void addStreamOutput(std::shared_ptr<SCStreamOutput>, SCStreamOutputType, Executor*) override {}
        void startCapture(SCCompletion) override {}
        void stopCapture(SCCompletion) override {}
    } stream;
    auto picture = PixelBuffer::create(4, 4);
    auto attachments = [](Value status) { return Array{Value(Dictionary{{SCStreamFrameInfoStatus, std::move(status)}})}; };
    auto sample = [&](std::optional<Array> a, std::shared_ptr<PixelBuffer> image = nullptr, bool valid = true) {
        CMSampleBuffer s;
        s.isValid = valid;
        s.attachments = std::move(a);
        s.imageBuffer = image ? image : picture;
        return s;
    };
    struct Case {
        const char* what;
        CMSampleBuffer sample;
        SCStreamOutputType type;
    };
    CMSampleBuffer noImage = sample(attachments(Value(std::int64_t(0))));
    noImage.imageBuffer = nullptr;
    const std::vector<Case> dropped{
        {"audio", sample(attachments(Value(std::int64_t(0)))), SCStreamOutputType::audio},
        {"invalid", sample(attachments(Value(std::int64_t(0))), nullptr, false), SCStreamOutputType::screen},
        {"no attachments", sample(std::nullopt), SCStreamOutputType::screen},
        {"empty attachments", sample(Array{}), SCStreamOutputType::screen},
        {"not dictionaries", sample(Array{Value(std::int64_t(0))}), SCStreamOutputType::screen},
        {"no status", sample(Array{Value(Dictionary{})}), SCStreamOutputType::screen},
        {"a real status", sample(attachments(Value(0.0))), SCStreamOutputType::screen},
        {"a text status", sample(attachments(Value("0"))), SCStreamOutputType::screen},
        {"started", sample(attachments(Value(std::int64_t(4)))), SCStreamOutputType::screen},
        {"idle", sample(attachments(Value(std::int64_t(1)))), SCStreamOutputType::screen},
        {"complete without a picture", noImage, SCStreamOutputType::screen},
    };
    vantelle::PreviewBackgroundStreamOutput output;
    for (const Case& c : dropped) {
        output.didOutputSampleBuffer(stream, c.sample, c.type);
        EXPECT_FALSE(output.snapshot()) << c.what;
    }
    output.didOutputSampleBuffer(stream, sample(attachments(Value(std::int64_t(0)))), SCStreamOutputType::screen);
    auto second = PixelBuffer::create(4, 4);
    output.didOutputSampleBuffer(stream, sample(attachments(Value(std::int64_t(0))), second), SCStreamOutputType::screen);
    ASSERT_TRUE(output.snapshot());
    EXPECT_EQ(output.snapshot()->id, 2u);
    EXPECT_EQ(output.snapshot()->pixelBuffer, second);  // only the newest is kept
    output.didStopWithError(stream, std::make_exception_ptr(DomainError(SCStreamErrorDomain, -3821)));
    EXPECT_THROW(output.snapshot(), DomainError);
}

}  // namespace

namespace {

// The capture may go while its calls wait for the content list or a start: they end quietly.
TEST_F(Capture, ACaptureGoneWhileItsCallsWaitLeavesNothingBehind) {
    mac->holdShareableContent(true);
    auto fetching = begin(onLaptop);
    capture.reset();
    mac->releaseShareableContent();
    runtime.runUntilIdle();
    ASSERT_TRUE(fetching.isFinished());
    EXPECT_FALSE(fetching.result());

    mac->holdShareableContent(false);
    capture = std::make_unique<PreviewBackgroundCapture>();
    mac->holdStreamStarts(true);
    auto starting = begin(onLaptop);
    ASSERT_EQ(mac->recorder().streams.size(), 1u);
    capture.reset();
    mac->releaseStreamStarts();
    runtime.advance(1.0);
    ASSERT_TRUE(starting.isFinished());
    EXPECT_FALSE(starting.result());
    EXPECT_FALSE(lastStream().running);  // the start-up, cancelled with its capture, stopped it again
}

}  // namespace

// Screen capture: window screenshots with real pixels, the shareable content with latencies and
// holds, and display streams delivering frames on the program's serial queue.
#include <thread>

#include "Fixture.h"

#include "platform/async/SerialExecutor.h"
#include "platform/system/SystemError.h"

namespace platform::sim::testing {
namespace {

class Capture : public MacTest {
protected:
    // Filled in by the completion callback. The done flag tells a capture still under way from one
    // that ended without an image.
    struct Shot {
        std::optional<Image> image;
        std::exception_ptr error;
        bool done = false;
    };
    // Starts a capture and returns before it has finished; the caller has to run the runtime
    // forward before reading the result. The callback holds its own reference to the Shot, so a
    // late completion never writes into freed memory.
    std::shared_ptr<Shot> screenshot(std::uint32_t number, int width, int height) {
        auto shot = std::make_shared<Shot>();
        SCWindow window;
        window.windowID = number;
        SCStreamConfiguration config;
        config.width = width;
        config.height = height;
        config.showsCursor = false;
        mac->screenCapture().captureImage(SCContentFilter::desktopIndependentWindow(window), config, [shot](auto image, auto error) {
            shot->image = std::move(image);
            shot->error = error;
            shot->done = true;
        });
        return shot;
    }
    // The code can be read only by throwing the exception again. Other exception types give 0. The
    // pointer must not be null, as rethrowing a null one is undefined.
    static long code(std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const DomainError& d) {
            return d.code();
        } catch (...) {
            return 0;
        }
    }
};

TEST_F(Capture, AWindowScreenshotHasThatWindowsPixelsAtTheAskedSize) {
    struct Case {
        std::uint32_t window;
        Pixel colour;
    };
    // Each window has a colour of its own, so a picture taken from the wrong window or from the
    // composed desktop shows up in a single pixel.
    for (const Case& c : {Case{editorFront, {255, 0, 0, 255}}, Case{browserWindow, {0, 255, 0, 255}}, Case{editorBack, {0, 0, 255, 255}}}) {
        auto shot = screenshot(c.window, 200, 100);
        EXPECT_FALSE(shot->done);  // never inside the call
        runtime.runUntilIdle();
        ASSERT_TRUE(shot->image) << c.window;
        EXPECT_EQ(shot->image->width(), 200);
        EXPECT_EQ(shot->image->height(), 100);
        // A covered window is captured whole: its own pixels, not what lies above it.
        EXPECT_EQ(shot->image->pixel(100, 50), c.colour) << c.window;
    }
}

TEST_F(Capture, AStandInForTheRendererDrawsScreenshots) {
    // Puts the window number into the red channel, so the pixel shows both that this function drew
    // the picture and which window it was given.
    mac->windowRenderer = [](const SimWindow& w, Size size) {
        return Image::filled(int(size.width), int(size.height), {std::uint8_t(w.number % 256), 1, 2, 255});
    };
    auto shot = screenshot(editorFront, 8, 8);
    runtime.runUntilIdle();
    EXPECT_EQ(shot->image->pixel(0, 0), (Pixel{std::uint8_t(editorFront % 256), 1, 2, 255}));
}

TEST_F(Capture, ScreenshotsTakeTheirLatencyAndAreCountedInFlight) {
    mac->world().timing.screenshotLatency = 0.3;
    // The window's own latency takes the place of the general one. So b is due at 0.1 seconds, and
    // a and c at 0.3.
    mac->world().window(editorBack)->captureLatency = 0.1;
    auto a = screenshot(editorFront, 10, 10);
    auto b = screenshot(editorBack, 10, 10);
    auto c = screenshot(browserWindow, 10, 10);
    // Captures count as in flight from the call on, before the clock has moved.
    EXPECT_EQ(mac->recorder().screenshotsInFlight, 3);
    runtime.advance(0.1);
    EXPECT_TRUE(b->done);
    EXPECT_FALSE(a->done);
    EXPECT_EQ(mac->recorder().screenshotsInFlight, 2);
    // The clock now stands at 0.3, when the other two are due.
    runtime.advance(0.2);
    EXPECT_TRUE(a->done && c->done);
    EXPECT_EQ(mac->recorder().screenshotsInFlight, 0);
    // The peak stays at 3 after the running count has gone back to 0.
    EXPECT_EQ(mac->recorder().maxScreenshotsInFlight, 3);
    EXPECT_EQ(mac->recorder().screenshots, 3);
}

TEST_F(Capture, FailedScreenshotsReportAnError) {
    mac->world().window(editorFront)->captureFails = true;
    auto failing = screenshot(editorFront, 10, 10);
    auto gone = screenshot(editorBack, 10, 10);
    // The window still exists when the capture is asked for and is gone when it completes, so the
    // error must come from a check at completion.
    mac->closeWindow(editorBack);  // before the capture completes
    runtime.runUntilIdle();
    EXPECT_FALSE(failing->image);
    EXPECT_TRUE(failing->error);
    EXPECT_FALSE(gone->image);
    EXPECT_EQ(code(gone->error), -3815);
}

TEST_F(Capture, ShareableContentFollowsTheOnScreenOptionAndItsHold) {
    mac->world().timing.shareableContentLatency = 0.5;
    mac->holdShareableContent(true);
    std::optional<SCShareableContent> all, onScreen;
    // The two requests differ in the second flag, which limits the list to windows on screen.
    mac->screenCapture().getShareableContent(false, false, [&](auto c, auto) { all = std::move(c); });
    mac->screenCapture().getShareableContent(false, true, [&](auto c, auto) { onScreen = std::move(c); });
    // Loads are counted when asked for, even while they are held.
    EXPECT_EQ(mac->recorder().shareableContentLoads, 2);
    runtime.advance(1.0);
    EXPECT_FALSE(all);  // held
    // The latency starts at the release, not at the request: after 1.0 seconds on hold, 0.49 more
    // bring nothing and the last 0.01 completes the 0.5.
    mac->releaseShareableContent();
    runtime.advance(0.49);
    EXPECT_FALSE(all);
    runtime.advance(0.01);
    ASSERT_TRUE(all && onScreen);
    auto has = [](const SCShareableContent& c, std::uint32_t id) {
        return std::any_of(c.windows.begin(), c.windows.end(), [&](const SCWindow& w) { return w.windowID == id; });
    };
    // A window on another Space separates the two answers: it is in the full list and missing from
    // the one limited to the screen.
    EXPECT_TRUE(has(*all, otherSpaceWindow));
    EXPECT_FALSE(has(*onScreen, otherSpaceWindow));
    EXPECT_TRUE(has(*onScreen, editorFront));
    auto front = std::find_if(all->windows.begin(), all->windows.end(), [](const SCWindow& w) { return w.windowID == editorFront; });
    EXPECT_EQ(front->owningApplication->bundleIdentifier, "com.example.editor");
    EXPECT_EQ(front->frame, Rect(100, 100, 600, 400));
    bool dock = std::any_of(all->applications.begin(), all->applications.end(),
                            [](const SCRunningApplication& a) { return a.bundleIdentifier == "com.apple.dock"; });
    EXPECT_TRUE(dock);
}

// Keeps each sample together with a note of whether it arrived on the expected queue; the two
// lists grow in step, so an index means the same sample in both.
class RecordingOutput final : public SCStreamOutput {
public:
    void didOutputSampleBuffer(SCStream&, const CMSampleBuffer& sample, SCStreamOutputType) override {
        // Without a queue set this records false, so the queue has to be assigned before the first
        // sample arrives.
        onQueue.push_back(queue && queue->isCurrent());
        samples.push_back(sample);
    }
    // The status is a number in the first attachment dictionary. The sample must carry one, as
    // nothing here checks for its absence.
    static SCFrameStatus status(const CMSampleBuffer& s) {
        return SCFrameStatus(*s.attachments->front().find(SCStreamFrameInfoStatus)->int64());
    }
    // Not owned; it points at the fixture's queue.
    SerialExecutor* queue = nullptr;
    std::vector<CMSampleBuffer> samples;
    std::vector<bool> onQueue;
};

// The error stays null until a stream stops with one.
class StoppedDelegate final : public SCStreamDelegate {
public:
    void didStopWithError(SCStream&, std::exception_ptr e) override { error = e; }
    std::exception_ptr error;
};

// Sets up streams whose frames go to one shared output and one shared delegate. A test that makes
// several streams therefore finds the samples of all of them in the same list.
class Stream : public Capture {
protected:
    std::shared_ptr<SCStream> makeStream(std::vector<SCRunningApplication> excluded, std::vector<SCWindow> exceptions = {}) {
        SCDisplay display;
        display.displayID = 1;
        SCStreamConfiguration config;
        // A tenth of the display's points in each direction, so pixel (20, 20) shows the point
        // (200, 200).
        config.width = 144;
        config.height = 90;
        // One fifth of a second between frames, which is the step the tests advance the clock by.
        config.minimumFrameInterval = {1, 5};
        config.queueDepth = 3;
        config.showsCursor = false;
        auto stream = mac->screenCapture().makeStream(SCContentFilter::forDisplay(display, excluded, exceptions), config, delegate);
        output->queue = &queue;
        // The output is attached before the caller can start the stream, so the first sample is
        // not missed.
        stream->addStreamOutput(output, SCStreamOutputType::screen, &queue);
        return stream;
    }
    SerialExecutor queue{"Vantelle.BackgroundFrames"};
    std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>();
    std::shared_ptr<StoppedDelegate> delegate = std::make_shared<StoppedDelegate>();
};

TEST_F(Stream, FramesArriveOnTheQueueAtMostFiveASecondWithTheirStatus) {
    auto stream = makeStream({});
    // Two layers: the outer optional tells whether the callback ran, and the inner pointer is null
    // if the start succeeded.
    std::optional<std::exception_ptr> started;
    stream->startCapture([&](std::exception_ptr e) { started = e; });
    runtime.runUntilIdle();
    ASSERT_TRUE(started);
    EXPECT_FALSE(*started);
    // Right after the start: a started sample without a picture, and the first picture at once,
    // as a display's next refresh brings it.
    ASSERT_EQ(output->samples.size(), 2u);
    EXPECT_EQ(RecordingOutput::status(output->samples[0]), SCFrameStatus::started);
    EXPECT_FALSE(output->samples[0].imageBuffer);
    EXPECT_TRUE(output->onQueue[1]);
    const CMSampleBuffer first = output->samples[1];  // a copy: the list grows
    EXPECT_EQ(RecordingOutput::status(first), SCFrameStatus::complete);
    ASSERT_TRUE(first.imageBuffer);
    EXPECT_EQ(first.imageBuffer->width(), 144);
    EXPECT_EQ(first.imageBuffer->bytesPerRow(), 576u);  // 144 × 4, a multiple of 64 already
    const Image picture = first.imageBuffer->makeImage();
    EXPECT_EQ(picture.pixel(20, 20), (Pixel{255, 0, 0, 255}));  // the editor's front window at (200, 200) points

    runtime.advance(0.1);  // later frames keep to the interval
    // Only 0.1 of the 0.2 second interval has passed, so no third sample is due yet.
    EXPECT_EQ(output->samples.size(), 2u);
    runtime.advance(0.1);  // nothing changed: an idle frame without pixels
    ASSERT_EQ(output->samples.size(), 3u);
    EXPECT_EQ(RecordingOutput::status(output->samples[2]), SCFrameStatus::idle);
    EXPECT_FALSE(output->samples[2].imageBuffer);

    // Changing the window order changes the picture, so the next frame is complete again instead
    // of idle.
    mac->raiseWindow(editorBack);
    runtime.advance(0.2);
    EXPECT_EQ(RecordingOutput::status(output->samples[3]), SCFrameStatus::complete);
    EXPECT_NE(output->samples[3].imageBuffer, first.imageBuffer);  // a new buffer per complete frame

    stream->stopCapture({});
    // Five intervals pass after the stop; a timer still running would add samples to the four.
    runtime.advance(1.0);
    EXPECT_EQ(output->samples.size(), 4u);
    EXPECT_EQ(mac->recorder().streams.at(0).configuration.minimumFrameInterval, (CMTime{1, 5}));
}

TEST_F(Stream, ExcludedApplicationsLeaveThePictureExceptTheirExceptionWindows) {
    auto editor = SCRunningApplication{"com.example.editor", "Editor", editorPID};
    SCWindow back;
    back.windowID = editorBack;
    // The whole editor application is left out, and its back window is then let in again by the
    // exception list.
    auto stream = makeStream({editor}, {back});
    stream->startCapture({});
    runtime.runUntilIdle();
    ASSERT_EQ(output->samples.size(), 2u);
    const Image frame = output->samples[1].imageBuffer->makeImage();
    // The front window's content at (150, 150) is gone: the wallpaper shows there, as on the
    // display drawn without windows.
    DesktopRenderRequest bare = mac->desktopRequest(1, 0.1);
    bare.windows.clear();
    // The wallpaper's colour is not written down here: the same display is drawn at the same scale
    // of 0.1 without windows, and the two pixels are compared.
    EXPECT_EQ(frame.pixel(15, 15), mac->renderDesktop(bare).pixel(15, 15));
    EXPECT_EQ(frame.pixel(25, 55), (Pixel{0, 0, 255, 255}));  // the excepted back window stays, at (250, 550)
}

TEST_F(Stream, AHeldStartWaitsForItsRelease) {
    mac->holdStreamStarts(true);
    auto stream = makeStream({});
    bool started = false;
    stream->startCapture([&](std::exception_ptr) { started = true; });
    // Ten frame intervals go by, and the held start neither calls back nor delivers a sample.
    runtime.advance(2.0);
    EXPECT_FALSE(started);
    EXPECT_TRUE(output->samples.empty());
    mac->releaseStreamStarts();
    runtime.runUntilIdle();
    EXPECT_TRUE(started);
}

TEST_F(Stream, StartAddOutputAndStopFailuresAndAStopWithError) {
    mac->world().timing.streamAddOutputFails = true;
    // The exception comes out of makeStream itself, because it attaches the output before it
    // returns.
    EXPECT_THROW(makeStream({}), DomainError);
    // The flag stays set until cleared, so it has to be reset or the next makeStream would throw
    // as well.
    mac->world().timing.streamAddOutputFails = false;
    mac->world().timing.streamStartFails = true;
    auto stream = makeStream({});
    std::exception_ptr error;
    stream->startCapture([&](std::exception_ptr e) { error = e; });
    runtime.runUntilIdle();
    EXPECT_TRUE(error);

    mac->world().timing.streamStartFails = false;
    auto running = makeStream({});
    running->startCapture({});
    runtime.runUntilIdle();
    // Reaches the stream that is already running. The error arrives through the delegate, not
    // through the start callback, and needs another run of the runtime to be delivered.
    mac->failStreams(std::make_exception_ptr(DomainError(SCStreamErrorDomain, -3821)));
    runtime.runUntilIdle();
    EXPECT_EQ(code(delegate->error), -3821);
    runtime.advance(1.0);
    // The stream that failed to start shares this output, so the count also shows that it
    // delivered nothing.
    EXPECT_EQ(output->samples.size(), 2u);  // the started sample and the first picture only
}

}  // namespace
}  // namespace platform::sim::testing

namespace platform::sim::testing {
namespace {

// The program stops its stream from the sample queue; on a real queue thread the timer must still
// end on the main thread, and no frame follows.
TEST_F(Stream, AStopFromAnotherThreadEndsTheFrames) {
    auto stream = makeStream({});
    stream->startCapture({});
    runtime.advance(0.2);
    ASSERT_EQ(output->samples.size(), 3u);  // started, the first picture, an idle frame
    // Joining at once means the stop call has returned before the clock moves on, so the test
    // thread and the other one never use the stream at the same time.
    std::thread([&] { stream->stopCapture({}); }).join();
    runtime.advance(1.0);
    // One second would have room for five more frames; the count must stay where it was.
    EXPECT_EQ(output->samples.size(), 3u);
}

}  // namespace
}  // namespace platform::sim::testing

#pragma once
// Stand-ins the panel's interaction tests drive: window operations that record what they were
// asked, a capture and a renderer that hand out held samples and fail on command, and a media
// provider whose reads and commands suspend until released or fail.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vantelle/media/MediaPreviewProvider.h"
#include "Vantelle/panel/WindowPeekActions.h"
#include "Vantelle/surface/PreviewBackgroundCapture.h"
#include "Vantelle/surface/PreviewBackgroundRenderer.h"
#include "platform/async/Error.h"
#include "platform/async/Patterns.h"

namespace paneltest {

// What the controller asked of the window operations, one line each ("activate 3130").
struct PeekLog {
    std::vector<std::string> calls;
    // What the capture operation hands back; an empty optional plays the case where there is
    // nothing to restore later. The ids differ from the one in `application`, so a restore line in
    // the log shows which snapshot came back.
    std::optional<vantelle::WindowActions::FocusSnapshot> foreground{vantelle::WindowActions::FocusSnapshot{302, {}}};
    std::optional<vantelle::WindowActions::FocusSnapshot> application{vantelle::WindowActions::FocusSnapshot{301, {}}};

    // The closures hold `this`, so the log must outlive the returned actions and stay at the same
    // address. Both snapshots are read at call time, so changing them after this call still takes
    // effect.
    vantelle::WindowPeekActions actions() {
        using Snapshot = vantelle::WindowActions::FocusSnapshot;
        return vantelle::WindowPeekActions{
            .captureForeground = [this] { return foreground; },
            .captureApplication = [this](std::int32_t) { return application; },
            .activate = [this](const vantelle::WindowRecord& w) {
                calls.push_back("activate " + std::to_string(w.id()));
                return true;
            },
            .select = [this](const vantelle::WindowRecord& w) {
                calls.push_back("select " + std::to_string(w.id()));
                return true;
            },
            .restoreApplication = [this](const Snapshot& s) {
                calls.push_back("restoreApplication " + std::to_string(s.processIdentifier));
            },
            .restoreForeground = [this](const Snapshot& s) {
                calls.push_back("restoreForeground " + std::to_string(s.processIdentifier));
                return true;
            },
            .setMinimized = [this](bool minimized, const vantelle::WindowRecord& w) {
                // Minimizing window 3130 logs "minimize 3130", and bringing it back logs
                // "unminimize 3130".
                calls.push_back(std::string(minimized ? "minimize " : "unminimize ") + std::to_string(w.id()));
            },
        };
    }
    // Empties the log as it returns it, so successive checks each see just the calls made since
    // the previous one.
    std::vector<std::string> take() { return std::exchange(calls, {}); }
};

// Answers captures from a queue of results (a sample, none, or an error); when the queue is
// empty it answers with `standing`.
class FakeCapture final : public vantelle::PreviewBackgroundCapture {
public:
    // An error wins over a sample. With both left empty the capture succeeds but has no picture.
    struct Result {
        std::optional<Sample> sample;
        std::exception_ptr error;
    };
    std::deque<Result> queued;
    std::optional<Sample> standing;
    std::vector<platform::Rect> frames;
    int stops = 0, visiblePreparations = 0;

    platform::Task<std::optional<Sample>> capture(platform::Rect frame) override {
        // Recorded before the outcome is chosen, so failed and empty captures count here too.
        frames.push_back(frame);
        Result r{standing, nullptr};
        if (!queued.empty()) {
            // A queued result replaces `standing` completely: one with no sample answers none even
            // while `standing` holds a picture. `standing` itself is never used up.
            r = queued.front();
            queued.pop_front();
        }
        if (r.error) std::rethrow_exception(r.error);
        co_return r.sample;
    }
    void stop() override { ++stops; }
    void prepareForVisiblePanel() override { ++visiblePreparations; }

    // A whole display at scale 1 whose grey at each point (AppKit coordinates) `paint` gives.
    static Sample painted(platform::Rect screenFrame, const std::function<std::uint8_t(double x, double y)>& paint) {
        auto buffer = platform::PixelBuffer::create(int(screenFrame.width()), int(screenFrame.height()));
        for (int y = 0; y < buffer->height(); ++y) {
            // Rows are stepped by the buffer's own stride, which may be wider than four bytes per
            // pixel.
            std::uint8_t* row = buffer->mutableBytes() + std::size_t(y) * buffer->bytesPerRow();
            for (int x = 0; x < buffer->width(); ++x) {
                // Buffer rows run downwards while AppKit's y runs upwards, so y is counted from
                // maxY; the half point samples the pixel's centre. In a frame {0, 0, 1440, 900},
                // pixel (0, 0) asks for (0.5, 899.5) and the bottom row asks for y = 0.5.
                const std::uint8_t grey = paint(screenFrame.minX() + x + 0.5, screenFrame.maxY() - y - 0.5);
                row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = grey;
                row[4 * x + 3] = 255;
            }
        }
        return Sample{buffer, 1, 1, screenFrame};
    }

    // A whole display at scale 1 in one grey level.
    static Sample display(platform::Rect screenFrame, std::uint8_t grey, std::uint64_t frameID = 1) {
        // Takes a frame number so that two samples of the same display can be told apart; painted
        // samples always carry 1.
        auto buffer = platform::PixelBuffer::create(int(screenFrame.width()), int(screenFrame.height()));
        for (int y = 0; y < buffer->height(); ++y) {
            std::uint8_t* row = buffer->mutableBytes() + std::size_t(y) * buffer->bytesPerRow();
            for (int x = 0; x < buffer->width(); ++x) {
                row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = grey;
                row[4 * x + 3] = 255;
            }
        }
        return Sample{buffer, frameID, 1, screenFrame};
    }
};

// Renders without blurring: the region (or the whole frame) in the frame's grey, or nothing when
// told so; counts calls and remembers the radius and force.
class FakeRenderer final : public vantelle::PreviewBackgroundRenderer {
public:
    int renders = 0, initialRenders = 0;
    // Filled by both kinds of render, whereas `forces` grows only in `render`, so the two lists
    // need not line up by index.
    std::vector<double> radii;
    std::vector<bool> forces;
    bool yieldsNothing = false;
    bool copies = false;  // the frame itself instead of one grey

    static platform::Image picture(platform::PixelBuffer& buffer, int width, int height) {
        // One corner pixel stands for the whole frame. That is exact for a frame in one grey; a
        // painted one loses its pattern unless `copies` is set.
        const std::uint8_t grey = buffer.mutableBytes()[0];
        // A region narrower than a pixel truncates to 0, so at least one pixel is kept.
        return platform::Image::filled(std::max(width, 1), std::max(height, 1), {grey, grey, grey, 255});
    }

    platform::Task<std::optional<vantelle::PreviewBackdropImage>> render(std::shared_ptr<platform::PixelBuffer> buffer,
                                                                         double radius, platform::Rect, bool force) override {
        ++renders;
        radii.push_back(radius);
        forces.push_back(force);
        if (yieldsNothing) co_return std::nullopt;
        const platform::Rect whole(0, 0, buffer->width(), buffer->height());
        if (copies) co_return vantelle::PreviewBackdropImage{buffer->makeImage(), whole};
        co_return vantelle::PreviewBackdropImage{picture(*buffer, buffer->width(), buffer->height()), whole};
    }
    platform::Task<std::optional<vantelle::PreviewBackdropImage>> renderInitialRegion(
        std::shared_ptr<platform::PixelBuffer> buffer, double radius, platform::Rect region) override {
        ++initialRenders;
        radii.push_back(radius);
        if (yieldsNothing) co_return std::nullopt;
        // On a 100 by 100 buffer, the region {90, 0, 40, 20} becomes {90, 0, 10, 20}, and the
        // clipped rectangle is returned with the picture. A region wholly outside gives nothing.
        // `copies` plays no part here.
        const platform::Rect clipped = region.intersection({0, 0, double(buffer->width()), double(buffer->height())});
        if (clipped.isNull()) co_return std::nullopt;
        co_return vantelle::PreviewBackdropImage{picture(*buffer, int(clipped.width()), int(clipped.height())), clipped};
    }
};

struct TestError final : platform::Error {
    explicit TestError(std::string text) : platform::Error(std::move(text)) {}
};

// A player whose reads and commands answer at once from `state`, or fail with `failNext`, or
// suspend until `release()` when `holds` is set.
class FakeProvider final : public vantelle::MediaPreviewProvider {
public:
    std::string bundle;
    // Must be set before a read gets as far as answering, since it is dereferenced unchecked.
    std::optional<vantelle::MediaPreviewState> state;
    std::deque<std::exception_ptr> failNext;  // one per call, in order; null answers normally
    // Looked at only when a call arrives; clearing it does not wake calls already suspended, which
    // need `release()`.
    bool holds = false;
    std::vector<std::string> calls;
    std::function<void()> artworkCallback;
    int finished = 0;
    std::vector<platform::Continuation<void>> held;

    explicit FakeProvider(std::string bundleIdentifier) : bundle(std::move(bundleIdentifier)) {}

    const std::string& bundleIdentifier() const override { return bundle; }
    std::function<void()> artworkDidChange() const override { return artworkCallback; }
    void setArtworkDidChange(std::function<void()> callback) override { artworkCallback = std::move(callback); }
    void finishPresentation() override { ++finished; }
    vantelle::MediaPreviewState resolveArtwork(const vantelle::MediaPreviewState& s) override { return s; }

    platform::Task<vantelle::MediaPreviewState> currentState() override {
        // Logged before the wait, so a suspended read already counts. The state is fetched after
        // it, so a held read returns whatever is set at release.
        calls.push_back("read");
        co_await answer();
        co_return *state;
    }
    platform::Task<void> playPause() override { return command("playPause"); }
    platform::Task<void> next() override { return command("next"); }
    platform::Task<void> previous() override { return command("previous"); }
    // The position is logged with six decimals: 42 becomes "seek 42.000000".
    platform::Task<void> seek(double position) override { return command("seek " + std::to_string(position)); }
    platform::Task<void> changeVolume(double) override { return command("volume"); }

    // Lets every suspended call go on.
    void release() {
        // The list is emptied first because a resumed call may lead to another that suspends and
        // appends to `held` during the loop. Such a call waits for the next release.
        auto waiting = std::exchange(held, {});
        for (auto& c : waiting) c.resume();
    }

private:
    // The name is taken by value so that it lives in the coroutine's own frame.
    platform::Task<void> command(std::string name) {
        calls.push_back(std::move(name));
        co_await answer();
    }
    platform::Task<void> answer() {
        if (holds) {
            auto wait = platform::withContinuation<void>([this](platform::Continuation<void> c) { held.push_back(c); });
            co_await wait;
        }
        // Reached after any wait, so an error queued while a call is suspended hits that call if
        // it is the next to get here.
        if (!failNext.empty()) {
            auto error = failNext.front();
            failNext.pop_front();
            if (error) std::rethrow_exception(error);
        }
    }
};

inline vantelle::MediaPreviewState playerState(const std::string& bundle, double position, double duration,
                                               bool artwork = false) {
    std::optional<platform::SizedImage> picture;
    if (artwork) picture = platform::SizedImage{platform::Image::filled(4, 4, {200, 10, 10, 255}), {}};
    // Any bundle other than Music's is titled "Spotify".
    return vantelle::MediaPreviewState(bundle, bundle == "com.apple.Music" ? "Music" : "Spotify", "Song", "Artist",
                                       "Album", position, duration, 0.5,
                                       vantelle::MediaPreviewState::PlaybackState::playing, picture, std::nullopt,
                                       std::nullopt);
}

}  // namespace paneltest

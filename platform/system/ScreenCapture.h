#pragma once
// Screen capture (ScreenCaptureKit): the shareable content, single-window screenshots and display
// streams. Completions arrive on a queue of the system's choosing, never synchronously inside the
// call; a stream delivers its frames on the serial queue given with its output.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/MainQueue.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PixelBuffer.h"
#include "platform/system/Values.h"

namespace platform {

struct SCRunningApplication {
    std::string bundleIdentifier;
    std::string applicationName;
    std::int32_t processID = 0;
    friend bool operator==(const SCRunningApplication&, const SCRunningApplication&) = default;
};

struct SCWindow {
    std::uint32_t windowID = 0;
    Rect frame;  // global, top-left origin of the primary display, points
    std::optional<std::string> title;
    std::optional<SCRunningApplication> owningApplication;
    int windowLayer = 0;
    bool isOnScreen = false;
    bool isActive = false;
    friend bool operator==(const SCWindow&, const SCWindow&) = default;
};

struct SCDisplay {
    std::uint32_t displayID = 0;
    int width = 0;   // points
    int height = 0;
    Rect frame;      // global, top-left origin
    friend bool operator==(const SCDisplay&, const SCDisplay&) = default;
};

struct SCShareableContent {
    std::vector<SCWindow> windows;
    std::vector<SCDisplay> displays;
    std::vector<SCRunningApplication> applications;
};

struct SCContentFilter {
    enum class Kind { desktopIndependentWindow, displayExcludingApplications };
    Kind kind = Kind::desktopIndependentWindow;
    std::optional<SCWindow> window;
    std::optional<SCDisplay> display;
    std::vector<SCRunningApplication> excludedApplications;
    std::vector<SCWindow> exceptingWindows;

    static SCContentFilter desktopIndependentWindow(SCWindow window);
    static SCContentFilter forDisplay(SCDisplay display, std::vector<SCRunningApplication> excludingApplications,
                                   std::vector<SCWindow> exceptingWindows);
};

struct CMTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;  // 0: invalid (kCMTimeInvalid)
    double seconds() const { return timescale == 0 ? 0 : double(value) / timescale; }
    friend bool operator==(const CMTime&, const CMTime&) = default;
};

// Four-character pixel format codes.
inline constexpr std::uint32_t kCVPixelFormatType_32BGRA = 0x42475241;  // 'BGRA'

struct SCStreamConfiguration {
    int width = 0;   // pixels; 0: the source's size
    int height = 0;
    Rect sourceRect = Rect::null();  // points within the display; null: the whole display
    bool showsCursor = true;
    bool scalesToFit = true;
    CMTime minimumFrameInterval{};   // invalid: as fast as the content changes
    int queueDepth = 8;
    std::uint32_t pixelFormat = kCVPixelFormatType_32BGRA;
    bool capturesAudio = false;
    friend bool operator==(const SCStreamConfiguration&, const SCStreamConfiguration&) = default;
};

// SCFrameStatus API values.
enum class SCFrameStatus : std::int64_t { complete = 0, idle = 1, blank = 2, suspended = 3, started = 4, stopped = 5 };
enum class SCStreamOutputType : int { screen = 0, audio = 1, microphone = 2 };

// The key of the frame status in a sample's attachment dictionary (SCStreamFrameInfo.status).
inline constexpr const char* SCStreamFrameInfoStatus = "SCStreamUpdateFrameStatus";
inline constexpr const char* SCStreamFrameInfoDisplayTime = "SCStreamUpdateFrameDisplayTime";
inline constexpr const char* SCStreamFrameInfoScaleFactor = "SCStreamUpdateFrameScaleFactor";

// One delivered sample (CMSampleBuffer): validity, the attachments array (absent when there is
// none; the program reads it without creating it) and the BGRA image buffer, shared by reference
// (null when the sample has none).
struct CMSampleBuffer {
    bool isValid = true;
    std::optional<Array> attachments;
    std::shared_ptr<PixelBuffer> imageBuffer;
};

class SCStream;

class SCStreamOutput {
public:
    virtual ~SCStreamOutput() = default;
    // On the sample handler queue.
    virtual void didOutputSampleBuffer(SCStream& stream, const CMSampleBuffer& sample, SCStreamOutputType type) = 0;
};

class SCStreamDelegate {
public:
    virtual ~SCStreamDelegate() = default;
    virtual void didStopWithError(SCStream& stream, std::exception_ptr error) = 0;
};

using SCCompletion = std::function<void(std::exception_ptr error)>;

class SCStream {
public:
    virtual ~SCStream() = default;
    // Throws when the output cannot be added. The stream keeps the output.
    virtual void addStreamOutput(std::shared_ptr<SCStreamOutput> output, SCStreamOutputType type,
                                 Executor* sampleHandlerQueue) = 0;
    virtual void startCapture(SCCompletion completion) = 0;
    virtual void stopCapture(SCCompletion completion) = 0;
};

class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    // Fails (error set, content absent) when Screen Recording is not granted.
    virtual void getShareableContent(bool excludingDesktopWindows, bool onScreenWindowsOnly,
                                     std::function<void(std::optional<SCShareableContent>, std::exception_ptr)> completion) = 0;
    // SCScreenshotManager.captureImage; the capture runs to its end once asked.
    virtual void captureImage(const SCContentFilter& filter, const SCStreamConfiguration& configuration,
                              std::function<void(std::optional<Image>, std::exception_ptr)> completion) = 0;
    // The delegate is held weakly.
    virtual std::shared_ptr<SCStream> makeStream(const SCContentFilter& filter, const SCStreamConfiguration& configuration,
                                                 std::weak_ptr<SCStreamDelegate> delegate) = 0;
};

}  // namespace platform

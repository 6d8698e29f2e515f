#pragma once
// One listed window of an application, as the window catalog produces it and the panel shows it.
// Identity and metadata are fixed at creation; the thumbnail and its phase are published and
// change while pictures arrive. Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Vantelle/core/SettingEnumerations.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/observe/Published.h"
#include "platform/system/Accessibility.h"

namespace vantelle {

class WindowRecord : public platform::ObservableObject {
public:
    enum class ThumbnailPhase { pending, ready, unavailable };

    // What a record is created from, in the order of the record's fields. Designated
    // initializers keep call sites readable: WindowRecord::make({.id = 7, .title = "Notes"}).
    struct Parameters {
        std::uint32_t id = 0;
        std::int32_t ownerPID = 0;
        std::string ownerName;
        std::string title;
        platform::Rect frame;
        bool isOnScreen = false;
        bool isMinimized = false;
        bool isFrontmost = false;
        std::uint64_t observedCreationOrder = 0;
        std::optional<platform::AXElement> axElement;
        std::optional<platform::Image> thumbnail;
        WindowPrivacyMode presentationMode = WindowPrivacyMode::preview;
        bool allowsThumbnailCapture = true;
        bool isOnOtherSpace = false;
    };

    // Shown for a window whose title is empty.
    static constexpr std::string_view untitledTitle = "Untitled Window";
    // Minimized windows that only accessibility knows get 0xFFFFFFFF minus their index in the
    // application's window list. They name a position, not a window, so caches must not keep them
    // across listings; ids from here upwards count as such.
    static constexpr std::uint32_t firstSyntheticID = 0xFFFFEFFF;
    static constexpr std::uint32_t syntheticID(std::size_t accessibilityIndex) {
        return 0xFFFFFFFFu - std::uint32_t(accessibilityIndex);
    }
    static constexpr bool isSyntheticID(std::uint32_t id) { return id >= firstSyntheticID; }

    explicit WindowRecord(Parameters parameters);
    static std::shared_ptr<WindowRecord> make(Parameters parameters);

    WindowRecord(const WindowRecord&) = delete;
    WindowRecord& operator=(const WindowRecord&) = delete;

    std::uint32_t id() const { return id_; }
    std::int32_t ownerPID() const { return ownerPID_; }
    const std::string& ownerName() const { return ownerName_; }
    const std::string& title() const { return title_; }
    // Accessibility coordinates (top-left origin).
    const platform::Rect& frame() const { return frame_; }
    bool isOnScreen() const { return isOnScreen_; }
    bool isMinimized() const { return isMinimized_; }
    WindowPrivacyMode presentationMode() const { return presentationMode_; }
    // Never true unless the presentation mode is preview.
    bool allowsThumbnailCapture() const { return allowsThumbnailCapture_; }
    bool isFrontmost() const { return isFrontmost_; }
    std::uint64_t observedCreationOrder() const { return observedCreationOrder_; }
    // Absent for windows seen only on another Space.
    const std::optional<platform::AXElement>& axElement() const { return axElement_; }
    bool isOnOtherSpace() const { return isOnOtherSpace_; }

    // A pending record that may show pictures takes the image and becomes ready; false otherwise.
    bool finishThumbnailCapture(const platform::Image& image);
    // The same for a pending record; a ready one takes the newer image and stays ready; an
    // unavailable one is left alone. False when nothing changed.
    bool refreshThumbnail(const platform::Image& image);

    // Set by the thumbnail pipeline; every assignment is announced to observers.
    platform::Published<std::optional<platform::Image>> thumbnail;
    platform::Published<ThumbnailPhase> thumbnailPhase;

private:
    std::uint32_t id_;
    std::int32_t ownerPID_;
    std::string ownerName_;
    std::string title_;
    platform::Rect frame_;
    bool isOnScreen_;
    bool isMinimized_;
    WindowPrivacyMode presentationMode_;
    bool allowsThumbnailCapture_;
    bool isFrontmost_;
    std::uint64_t observedCreationOrder_;
    std::optional<platform::AXElement> axElement_;
    bool isOnOtherSpace_;
};

using WindowRecords = std::vector<std::shared_ptr<WindowRecord>>;

std::string_view name(WindowRecord::ThumbnailPhase phase);

}  // namespace vantelle

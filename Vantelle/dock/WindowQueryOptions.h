#pragma once
// What a window listing includes and how it is ordered, built from the settings by the hover
// pipeline and the warm-up, with the rules that decide a window's privacy mode and inclusion and
// the restriction to the Dock's display.
#include "Vantelle/core/SettingEnumerations.h"
#include "Vantelle/dock/WindowDisplayInfo.h"
#include "Vantelle/dock/WindowRecord.h"
#include "platform/graphics/Geometry.h"

namespace vantelle {

struct WindowQueryOptions {
    static constexpr int defaultThumbnailPixelWidth = 1040;

    bool includeMinimized = false;
    WindowSortOrder sortOrder = WindowSortOrder::creationAscending;
    int thumbnailPixelWidth = defaultThumbnailPixelWidth;
    WindowPrivacyMode minimizedMode = WindowPrivacyMode::preview;
    WindowPrivacyMode privateBrowserMode = WindowPrivacyMode::preview;
    // When false, only windows on the Dock item's display are listed.
    bool includeOtherDisplays = false;
    bool includeOtherSpaces = false;

    // Minimized windows take the minimized mode (hide when they are not included); a private
    // browser window takes the private mode when that is stricter.
    WindowPrivacyMode mode(bool isMinimized, bool isPrivateBrowser) const;
    // Minimized windows when they are included and not hidden; others when on screen, or on
    // another Space while other Spaces are included.
    bool includesWindow(bool isOnScreen, bool isMinimized, bool isOnOtherSpace) const;

    // Keeps the records whose best-overlapping display is the anchor's, and those whose frame is
    // invalid or overlaps no display. Without an anchor display every record stays.
    static WindowRecords restrictedToDisplay(const WindowRecords& records, const platform::Rect& anchorAXFrame,
                                             const std::vector<WindowDisplayInfo>& displays);

    friend bool operator==(const WindowQueryOptions&, const WindowQueryOptions&) = default;
};

}  // namespace vantelle

/*
 * Applies the listing options to single windows and to whole lists. mode() and includesWindow()
 * decide from flags alone, while restrictedToDisplay() compares best-overlapping displays and
 * returns a new list that shares the records and keeps their order.
 */
#include "Vantelle/dock/WindowQueryOptions.h"

namespace vantelle {

WindowPrivacyMode WindowQueryOptions::mode(bool isMinimized, bool isPrivateBrowser) const {
    WindowPrivacyMode base = WindowPrivacyMode::preview;
    if (isMinimized) base = includeMinimized ? minimizedMode : WindowPrivacyMode::hide;
    // The private mode can only tighten the result: a minimized window that is already hidden
    // stays hidden when private windows may be previewed.
    if (isPrivateBrowser && restriction(base) < restriction(privateBrowserMode)) return privateBrowserMode;
    return base;
}

bool WindowQueryOptions::includesWindow(bool isOnScreen, bool isMinimized, bool isOnOtherSpace) const {
    if (isMinimized) return includeMinimized && minimizedMode != WindowPrivacyMode::hide;
    return isOnScreen || (isOnOtherSpace && includeOtherSpaces);
}

WindowRecords WindowQueryOptions::restrictedToDisplay(const WindowRecords& records, const platform::Rect& anchorAXFrame,
                                                      const std::vector<WindowDisplayInfo>& displays) {
    const auto anchor = WindowDisplayInfo::matching(anchorAXFrame, displays);
    if (!anchor) return records;
    WindowRecords kept;
    kept.reserve(records.size());
    for (const auto& record : records) {
        // matching() gives nothing for an invalid frame or one that overlaps no display.
        const auto display = WindowDisplayInfo::matching(record->frame(), displays);
        // Both matches come from the same list, so comparing numbers is enough.
        if (display && display->number != anchor->number) continue;
        kept.push_back(record);
    }
    return kept;
}

}  // namespace vantelle

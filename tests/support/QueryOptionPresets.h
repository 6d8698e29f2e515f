#pragma once
// The window-listing options the tests share.
#include "Vantelle/dock/WindowQueryOptions.h"

namespace vantelletest {

// Everything shown as a preview, minimized windows included (unless asked otherwise), every
// display, this Space only.
inline vantelle::WindowQueryOptions previewEverythingHere(bool includeMinimized = true) {
    vantelle::WindowQueryOptions o;
    o.includeMinimized = includeMinimized;
    o.sortOrder = vantelle::WindowSortOrder::creationAscending;
    o.minimizedMode = vantelle::WindowPrivacyMode::preview;
    o.privateBrowserMode = vantelle::WindowPrivacyMode::preview;
    o.includeOtherDisplays = true;
    o.includeOtherSpaces = false;
    return o;
}

// The same with other Spaces too, captured at `pixelWidth`.
inline vantelle::WindowQueryOptions previewEverywhere(int pixelWidth = 480) {
    vantelle::WindowQueryOptions o = previewEverythingHere();
    o.includeOtherSpaces = true;
    o.thumbnailPixelWidth = pixelWidth;
    return o;
}

}  // namespace vantelletest

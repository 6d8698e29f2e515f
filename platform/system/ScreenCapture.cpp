/*
 * Builds the two kinds of capture filter, setting `kind` together with the fields that belong to
 * it.
 */
#include "platform/system/ScreenCapture.h"

namespace platform {

// Leaves `display` absent and both lists empty; readers must go by `kind` before they touch the
// optional fields.
SCContentFilter SCContentFilter::desktopIndependentWindow(SCWindow window) {
    SCContentFilter f;
    f.kind = Kind::desktopIndependentWindow;
    f.window = std::move(window);
    return f;
}

SCContentFilter SCContentFilter::forDisplay(SCDisplay display, std::vector<SCRunningApplication> excludingApplications,
                                         std::vector<SCWindow> exceptingWindows) {
    SCContentFilter f;
    f.kind = Kind::displayExcludingApplications;
    f.display = std::move(display);
    f.excludedApplications = std::move(excludingApplications);
    f.exceptingWindows = std::move(exceptingWindows);
    return f;
}

}  // namespace platform

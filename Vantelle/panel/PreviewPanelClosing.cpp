// Closing windows from the panel and the display badges. The panel presses the window's own close
// button and watches briefly: a window that goes loses its card and the panel shrinks in place; one
// that asks for confirmation, or stays, is brought forward with the panel hidden.
#include "Vantelle/panel/PreviewPanelController.h"
#include "platform/system/System.h"

namespace vantelle {

namespace {

constexpr double closePollInterval = 0.02;
constexpr int closePolls = 12;
constexpr double hoverResync = 0.2, reducedMotionHoverResync = 0.06;

}  // namespace

void PreviewPanelController::close(const std::shared_ptr<WindowRecord>& window) {
    if (!window) return;
    if (!WindowActions::close(*window)) {
        hide(true);
        WindowActions::activate(*window);
        return;
    }
    // Holds the controller until the polls end; acts only on the presentation it started in.
    pollClosedWindow(shared_from_this(), window, presentationGeneration_);
}

platform::Task<void> PreviewPanelController::pollClosedWindow(std::shared_ptr<PreviewPanelController> self,
                                                              std::shared_ptr<WindowRecord> window,
                                                              std::uint64_t generation) {
    for (int attempt = 0;; ++attempt) {
        try {
            co_await platform::sleep(platform::seconds(closePollInterval));
        } catch (const platform::CancellationError&) {
        }
        // Another presentation is up: this grid is gone and so is the reason to act.
        if (self->presentationGeneration_ != generation) co_return;
        if (!WindowActions::exists(*window)) {
            self->removeClosedWindow(window);
            co_return;
        }
        if (WindowActions::hasCloseConfirmation(*window) || attempt == closePolls - 1) {
            self->hide(true);
            WindowActions::activate(*window);
            co_return;
        }
    }
}

void PreviewPanelController::removeClosedWindow(const std::shared_ptr<WindowRecord>& window) {
    const std::uint32_t id = window->id();
    if (peekedWindowID.get() == id) restoreWindowPeek(false);
    const bool reduced = reduceMotion();
    const auto without = [id](const WindowRecords& list) {
        WindowRecords kept;
        for (const auto& w : list)
            if (w->id() != id) kept.push_back(w);
        return kept;
    };
    typeSearchSource = without(typeSearchSource.get());
    windowsAnimation = reduced ? CardAnimation{PanelAnimationTiming::linear, 0.05}
                               : CardAnimation{PanelAnimationTiming::easeInEaseOut, 0.18};
    windows = without(windows.get());
    windowsAnimation.reset();
    if (hoveredWindowID.get() == id) hoveredWindowID = std::nullopt;

    if (windows->empty() || !panel) {
        hide(false);
        return;
    }
    const auto metrics = windowLayout(int(windows->size()), activeAnchorAXFrame);
    apply(metrics);
    const platform::Point o = origin(metrics.panelSize, activeAnchorAXFrame);
    cancelSlide();
    panel->setFrame({o, metrics.panelSize}, true);
    resyncHoverLater(reduced ? reducedMotionHoverResync : hoverResync);
}

void PreviewPanelController::refreshWindowDisplays() {
    if (showsDisplayIndicator.get() && !windows->empty()) {
        const auto displays = WindowDisplayInfo::current(screens());
        if (!displays.empty()) {
            std::map<std::uint32_t, WindowDisplayInfo> matched;
            for (const auto& window : windows.get())
                if (auto display = WindowDisplayInfo::matching(window->frame(), displays))
                    matched.emplace(window->id(), *display);
            windowDisplays = std::move(matched);
            return;
        }
    }
    if (!windowDisplays->empty()) windowDisplays.set({});
}

}  // namespace vantelle

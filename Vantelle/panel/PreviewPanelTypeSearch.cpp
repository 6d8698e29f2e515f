// Type search: while a grid of several windows (or an agenda) shows, typed keys filter the cards
// by title without a click. The panel takes the keyboard for that and gives it back on hide.
#include "Vantelle/panel/PreviewPanelController.h"
#include "Vantelle/panel/TypeSearch.h"
#include "platform/foundation/Text.h"
#include "platform/system/System.h"

namespace vantelle {

namespace {

// After a re-layout, the card now under the pointer becomes the hovered one.
constexpr double hoverResyncDelay = 0.2;

// The parameters are copied into the coroutine's frame, and the weak pointer does not keep the
// controller alive during the sleep. A cancelled sleep ends without touching the controller.
platform::Task<void> resyncHover(std::weak_ptr<PreviewPanelController> weak, double seconds) {
    try {
        co_await platform::sleep(platform::seconds(seconds));
    } catch (const platform::CancellationError&) {
        co_return;
    }
    if (auto self = weak.lock()) self->syncWindowHoverWithPointer();
}

}  // namespace

// The minimum of two is tested on typeSearchSource, not on the filtered windows, so narrowing the
// grid does not end the search: five windows filtered down to one still count as five. An agenda
// has no such minimum, and an error message rules the search out for both.
bool PreviewPanelController::typeSearchApplies() const {
    if (!typeSearchEnabled.get() || errorMessage->has_value()) return false;
    const bool content = contentKind.get() == ContentKind::agenda ||
                         (contentKind.get() == ContentKind::windows && typeSearchSource->size() >= 2);
    return content && isPresenting();
}

// Brings the capture in line with typeSearchApplies(): starts it when that holds, ends it
// otherwise. Both handles are tested before registering, so repeated calls add no second monitor
// or observer.
void PreviewPanelController::beginTypeSearchCaptureIfNeeded() {
    auto& workspace = platform::system().workspace();
    if (typeSearchApplies() && panel) {
        if (!panel->isKeyWindow()) panel->makeKey();
        std::weak_ptr<PreviewPanelController> weak = weak_from_this();
        if (!typeSearchKeyMonitor) {
            typeSearchKeyMonitor = workspace.addLocalMonitor(
                platform::eventMask(platform::EventType::keyDown),
                [weak](const platform::Event& event) -> std::optional<platform::Event> {
                    auto self = weak.lock();
                    if (!self || !self->panel) return event;
                    // The second test also takes events that carry no window number, as long as
                    // the panel is key.
                    const bool forPanel = (event.windowNumber && *event.windowNumber == self->panel->windowNumber()) ||
                                          self->panel->isKeyWindow();
                    if (forPanel && self->handleTypeSearchKey(event)) return std::nullopt;
                    return event;
                });
        }
        if (!typeSearchActivationObserver) {
            typeSearchActivationObserver = platform::system().workspaceCenter().addObserver(
                platform::notification::workspaceDidActivateApplication, nullptr, [weak](const platform::Notification&) {
                    auto self = weak.lock();
                    if (!self || !self->typeSearchApplies() || !self->panel) return;
                    // Taking the keyboard back waits for a later turn of the main queue, so
                    // controller and panel are looked up again: either may be gone by then.
                    platform::MainQueue::shared().post([weak] {
                        auto again = weak.lock();
                        if (again && again->panel && !again->panel->isKeyWindow()) again->panel->makeKey();
                    });
                });
        }
        return;
    }
    // Read before endTypeSearchCapture() clears the handle. Focus goes back only if the capture
    // was running, the panel still has the keyboard and no window is peeked.
    const bool hadMonitor = bool(typeSearchKeyMonitor);
    endTypeSearchCapture();
    if (hadMonitor && panel && panel->isKeyWindow() && !peekedWindow && windowPeekSnapshot)
        restoreKeyboardFocus(*windowPeekSnapshot);
}

void PreviewPanelController::endTypeSearchCapture() {
    if (typeSearchKeyMonitor) {
        platform::system().workspace().removeMonitor(typeSearchKeyMonitor);
        typeSearchKeyMonitor = {};
    }
    if (typeSearchActivationObserver) {
        platform::system().workspaceCenter().removeObserver(typeSearchActivationObserver);
        typeSearchActivationObserver = {};
    }
}

// Returns true for the keys it consumes, among them arrows and Tab, which change nothing but are
// kept from travelling on. Command and control combinations pass through; shift and option are not
// tested, since they can be part of typing.
bool PreviewPanelController::handleTypeSearchKey(const platform::Event& event) {
    if (!typeSearchApplies()) return false;
    if (event.modifierFlags & (platform::ModifierFlag::command | platform::ModifierFlag::control)) return false;
    namespace key = platform::keycode;
    const std::string& query = typeSearchQuery.get();
    switch (event.keyCode) {
        case key::tab:
        case key::leftArrow:
        case key::rightArrow:
        case key::downArrow:
        case key::upArrow:
            return true;
        case key::deleteKey:
        case key::forwardDelete:
            if (!query.empty()) updateTypeSearch(platform::droppingLastCharacter(query));
            return true;
        case key::escape:
            // Escape works in two steps: with a query it clears that, and with none it hides the
            // panel.
            if (query.empty())
                hide(true);
            else
                updateTypeSearch("");
            return true;
        case key::returnKey:
        case key::keypadEnter:
            updateTypeSearch("");
            return true;
        default: {
            const std::string typed = platform::filteringTypedCharacters(event.characters);
            if (!typed.empty()) updateTypeSearch(query + typed);
            return true;
        }
    }
}

void PreviewPanelController::updateTypeSearch(const std::string& query) {
    if (query == typeSearchQuery.get()) return;
    typeSearchQuery = query;
    if (contentKind.get() != ContentKind::windows || !presentedDockTarget) return;
    if (typeSearchSource->empty()) return;
    // Filters the full source, not the cards now shown, so deleting a character can bring windows
    // back and an empty query restores them all.
    WindowRecords filtered = TypeSearch::filter(typeSearchSource.get(), query);
    const auto& current = windows.get();
    // Compared by id and in order; with the same cards, layout and peek stay as they are.
    const bool same = filtered.size() == current.size() &&
                      std::equal(filtered.begin(), filtered.end(), current.begin(),
                                 [](const auto& a, const auto& b) { return a->id() == b->id(); });
    if (same) return;
    // The peek is undone before its card can drop out of the list.
    restoreWindowPeek(false);
    windows = std::move(filtered);
    refreshWindowDisplays();
    const DockTarget target = *presentedDockTarget;
    // With no match the layout still makes room for one card.
    const auto metrics = windowLayout(std::max(int(windows->size()), 1), target.anchorFrame);
    apply(metrics);
    present(metrics.panelSize, target);
    resyncHoverLater(hoverResyncDelay);
}

void PreviewPanelController::resyncHoverLater(double delay) { resyncHover(weak_from_this(), delay); }

// Leaves the work to restoreForeground when no application is in front, the workspace reports
// itself active, or the front application is not the snapshot's. Otherwise only the keyboard has
// to go back: the snapshot's focused window, if it has one, is made main and focused, and then its
// application is activated.
void PreviewPanelController::restoreKeyboardFocus(const WindowActions::FocusSnapshot& snapshot) {
    auto& workspace = platform::system().workspace();
    const auto frontmost = workspace.frontmostApplication();
    if (!frontmost || workspace.isActive() || frontmost->processIdentifier != snapshot.processIdentifier) {
        if (peekActions.restoreForeground) peekActions.restoreForeground(snapshot);
        return;
    }
    // The snapshot's application is in front but the non-activating panel held the keyboard.
    if (!workspace.runningApplication(snapshot.processIdentifier)) return;
    if (snapshot.focusedWindow) {
        auto& ax = platform::system().accessibility();
        ax.setAttributeValue(*snapshot.focusedWindow, "AXMain", platform::AXValue(true));
        ax.setAttributeValue(*snapshot.focusedWindow, "AXFocused", platform::AXValue(true));
    }
    workspace.activate(snapshot.processIdentifier, std::nullopt, 0);
}

}  // namespace vantelle

#include "Vantelle/dock/DockObserver.h"

#include <limits>

#include "Vantelle/dock/AXUtilities.h"
#include "Vantelle/dock/ScreenCoordinates.h"
#include "platform/async/Clocks.h"
#include "platform/system/System.h"

namespace vantelle {

using platform::AXElement;
using platform::Point;

namespace {
constexpr double never = -std::numeric_limits<double>::infinity();

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The item's "AXURL" as AXUtilities::url reads it, but a URL object keeps its text as the Dock
// gave it: the bundle is known to the system under that text, and re-encoding it (a space in an
// application's name, say) could miss it.
std::optional<std::string> bundleURLText(const AXElement& item) {
    if (auto v = AXUtilities::value(item, platform::ax::url))
        if (const auto* u = std::get_if<platform::AXURL>(&*v); u && platform::URL::parse(u->absoluteString))
            return u->absoluteString;
    if (auto text = AXUtilities::string(item, platform::ax::url))
        if (auto parsed = platform::URL::parse(*text)) return parsed->absoluteString();
    return std::nullopt;
}
}  // namespace

bool DockPollingPolicy::needsHitTest(Point pointer, std::optional<Point> previousPointer, double elapsed) {
    if (!previousPointer) return true;
    if (elapsed >= restInterval) return true;
    return pointer.x != previousPointer->x || pointer.y != previousPointer->y;
}

DockObserver::DockObserver(Callback onTargetChanged)
    : onTargetChanged_(std::move(onTargetChanged)), lastHitTestTime_(never) {}

DockObserver::~DockObserver() { timer_.invalidate(); }

void DockObserver::start() {
    if (timer_) return;
    auto weak = lifetime_.weak();
    timer_ = platform::MainQueue::shared().scheduledTimer(
        platform::seconds(pollInterval), platform::seconds(pollTolerance), true, [weak](platform::Timer&) {
            platform::MainQueue::shared().assertMainThread();
            if (auto* self = weak.get()) self->poll();
        });
    poll();
}

void DockObserver::stop() {
    timer_.invalidate();
    timer_ = {};
    lastTarget_.reset();
    lastQueriedPointer_.reset();
    lastHitTestTime_ = never;
    currentTarget_.reset();
    if (onTargetChanged_) onTargetChanged_(std::nullopt);
}

void DockObserver::poll() {
    if (!AXUtilities::isTrusted()) {
        update(std::nullopt);
        return;
    }
    Point pointer = platform::system().workspace().mouseLocation();
    double now = platform::systemUptime();
    if (!DockPollingPolicy::needsHitTest(pointer, lastQueriedPointer_, now - lastHitTestTime_)) return;
    lastQueriedPointer_ = pointer;
    lastHitTestTime_ = now;
    update(hitTest(pointer));
}

bool DockObserver::isDockItem(const std::string& role, const std::optional<std::string>& subrole) {
    return contains(role, "DockItem") || (subrole && contains(*subrole, "DockItem"));
}

std::optional<DockTarget> DockObserver::hitTest(Point pointer) const {
    auto hit = AXUtilities::element(ScreenCoordinates::appKitToAX(pointer));
    if (!hit) return std::nullopt;
    auto app = AXUtilities::runningApplication(*hit);
    if (!app || app->bundleIdentifier != dockBundleIdentifier) return std::nullopt;
    auto item = AXUtilities::ancestor(*hit, isDockItem);
    if (!item) return std::nullopt;
    return makeTarget(*item);
}

std::optional<DockTarget> DockObserver::makeTarget(const AXElement& item) {
    namespace ax = platform::ax;
    auto titleText = AXUtilities::string(item, ax::title);
    if (!titleText) titleText = AXUtilities::string(item, ax::description);
    std::string title = titleText.value_or("Dock Item");
    std::string role = AXUtilities::string(item, ax::role).value_or("");
    std::string subrole = AXUtilities::string(item, ax::subrole).value_or("");
    auto position = AXUtilities::point(item, ax::position);
    auto size = AXUtilities::size(item, ax::size);
    if (!position || !size) return std::nullopt;

    std::optional<std::string> bundleIdentifier;
    std::optional<std::int32_t> processIdentifier;
    if (auto url = bundleURLText(item)) {
        auto& workspace = platform::system().workspace();
        bundleIdentifier = workspace.bundleIdentifier(*url);
        if (bundleIdentifier) {
            auto running = workspace.runningApplications(*bundleIdentifier);
            if (!running.empty()) processIdentifier = running.front().processIdentifier;
        }
    }

    DockTarget::Kind kind;
    if (contains(subrole, "Application") || contains(role, "Application"))
        kind = DockTarget::Kind::application;
    else if (contains(subrole, "Minimized"))
        kind = DockTarget::Kind::minimizedWindow;
    else if (contains(subrole, "Trash"))
        kind = DockTarget::Kind::trash;
    else if (contains(subrole, "Folder"))
        kind = DockTarget::Kind::folder;
    else
        kind = bundleIdentifier ? DockTarget::Kind::application : DockTarget::Kind::unknown;

    std::string identity = bundleIdentifier ? *bundleIdentifier : title + "-" + subrole;
    return DockTarget{std::move(identity), std::move(title), std::move(bundleIdentifier), processIdentifier,
                      platform::Rect(*position, *size), kind};
}

void DockObserver::update(const std::optional<DockTarget>& target) {
    if (target == lastTarget_) return;
    lastTarget_ = target;
    currentTarget_ = target;
    if (onTargetChanged_) onTargetChanged_(target);
}

}  // namespace vantelle

#include "Vantelle/dock/AXUtilities.h"

#include <deque>
#include <mutex>

#include "platform/system/System.h"

namespace vantelle::AXUtilities {

using platform::AXElement;
using platform::AXError;
using platform::AXValue;

namespace {

platform::Accessibility& ax() { return platform::system().accessibility(); }

template <class T>
std::optional<T> as(const std::optional<AXValue>& v) {
    if (!v) return std::nullopt;
    if (const T* p = std::get_if<T>(&*v)) return *p;
    return std::nullopt;
}

void shortenTimeout(const AXElement& element) { ax().setMessagingTimeout(element, defaultMessagingTimeout); }

// Created once per installed machine. The time-out set on it is the process-wide default; it is
// set again on every use because a machine installed later may sit at the address of the one
// before it (tests install one each), and setting it is local to this process.
AXElement systemWide() {
    static std::mutex mutex;
    static platform::System* owner = nullptr;
    static AXElement element;
    std::lock_guard lock(mutex);
    platform::System* machine = &platform::system();
    if (owner != machine || element.isNull()) {
        element = machine->accessibility().createSystemWide();
        owner = machine;
    }
    machine->accessibility().setMessagingTimeout(element, defaultMessagingTimeout);
    return element;
}

}  // namespace

std::optional<AXValue> value(const AXElement& element, std::string_view attribute) {
    std::optional<AXValue> result;
    if (ax().copyAttributeValue(element, attribute, result) != AXError::success) return std::nullopt;
    return result;
}

std::optional<std::string> string(const AXElement& element, std::string_view attribute) {
    return as<std::string>(value(element, attribute));
}

std::optional<platform::URL> url(const AXElement& element, std::string_view attribute) {
    if (auto u = as<platform::AXURL>(value(element, attribute)))
        if (auto parsed = platform::URL::parse(u->absoluteString)) return parsed;
    if (auto text = string(element, attribute)) return platform::URL::parse(*text);
    return std::nullopt;
}

std::optional<bool> boolean(const AXElement& element, std::string_view attribute) {
    return as<bool>(value(element, attribute));
}

std::optional<double> number(const AXElement& element, std::string_view attribute) {
    return as<double>(value(element, attribute));
}

std::vector<AXElement> elements(const AXElement& element, std::string_view attribute) {
    auto list = as<std::vector<AXElement>>(value(element, attribute));
    return list ? std::move(*list) : std::vector<AXElement>{};
}

std::optional<AXElement> element(const AXElement& element, std::string_view attribute) {
    auto e = as<AXElement>(value(element, attribute));
    if (e && e->isNull()) return std::nullopt;
    return e;
}

std::optional<platform::Point> point(const AXElement& element, std::string_view attribute) {
    return as<platform::Point>(value(element, attribute));
}

std::optional<platform::Size> size(const AXElement& element, std::string_view attribute) {
    return as<platform::Size>(value(element, attribute));
}

std::optional<platform::Rect> frame(const AXElement& element) {
    auto position = point(element, platform::ax::position);
    if (!position) return std::nullopt;
    auto extent = size(element, platform::ax::size);
    if (!extent) return std::nullopt;
    return platform::Rect(*position, *extent);
}

void setPoint(platform::Point point, const AXElement& element, std::string_view attribute) {
    ax().setAttributeValue(element, attribute, AXValue(point));
}

void setSize(platform::Size size, const AXElement& element, std::string_view attribute) {
    ax().setAttributeValue(element, attribute, AXValue(size));
}

bool perform(std::string_view action, const AXElement& element) {
    return ax().performAction(element, action) == AXError::success;
}

std::optional<AXElement> parent(const AXElement& of) {
    auto p = element(of, platform::ax::parent);
    if (p) shortenTimeout(*p);
    return p;
}

std::optional<AXElement> ancestor(const AXElement& of, const RolePredicate& matching) {
    AXElement current = of;
    int remaining = ancestorLimit;
    while (true) {
        std::string role = string(current, platform::ax::role).value_or("");
        if (matching(role, string(current, platform::ax::subrole))) return current;
        auto next = parent(current);
        if (--remaining == 0 || !next) return std::nullopt;
        current = *next;
    }
}

std::vector<AXElement> descendants(const AXElement& root, std::size_t limit) {
    std::vector<AXElement> result;
    auto first = elements(root, platform::ax::children);
    std::deque<AXElement> queue(first.begin(), first.end());
    while (!queue.empty()) {
        if (result.size() >= limit) break;
        AXElement next = std::move(queue.front());
        queue.pop_front();
        for (auto& child : elements(next, platform::ax::children)) queue.push_back(std::move(child));
        result.push_back(std::move(next));
    }
    return result;
}

std::optional<AXElement> element(platform::Point at) {
    AXElement found;
    AXError error = ax().copyElementAtPosition(systemWide(), float(at.x), float(at.y), found);
    if (error != AXError::success || found.isNull()) return std::nullopt;
    shortenTimeout(found);
    return found;
}

std::optional<platform::RunningApplication> runningApplication(const AXElement& element) {
    std::int32_t pid = 0;
    if (ax().getPid(element, pid) != AXError::success) return std::nullopt;
    return platform::system().workspace().runningApplication(pid);
}

bool isTrusted() { return ax().isProcessTrusted(); }

void requestTrust() { ax().isProcessTrustedWithOptions(true); }

}  // namespace vantelle::AXUtilities

#pragma once
// Typed access to other processes' user interface through the accessibility interface. Reads
// give an absent value (or an empty list) on any error, on a missing value and on a value of
// another kind; writes ignore their result. Nothing here throws or logs. Main thread only: every
// call into another process blocks until it answers or its messaging time-out expires.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/URL.h"
#include "platform/graphics/Geometry.h"
#include "platform/system/Accessibility.h"
#include "platform/system/Workspace.h"

namespace vantelle::AXUtilities {

// Set on the system-wide element, on hit-test results and on every element reached walking up,
// so that a hung application cannot stall the main thread for the system's default time-out.
inline constexpr float defaultMessagingTimeout = 0.25f;
// The start element and up to 11 ancestors.
inline constexpr int ancestorLimit = 12;
inline constexpr std::size_t defaultDescendantLimit = 600;

// Readers.
std::optional<platform::AXValue> value(const platform::AXElement& element, std::string_view attribute);
std::optional<std::string> string(const platform::AXElement& element, std::string_view attribute);
// A URL value; failing that, text parsed as a URL.
std::optional<platform::URL> url(const platform::AXElement& element, std::string_view attribute);
// A Boolean value (the interface keeps Booleans and numbers apart).
std::optional<bool> boolean(const platform::AXElement& element, std::string_view attribute);
std::optional<double> number(const platform::AXElement& element, std::string_view attribute);
// Empty when absent or not a list of elements.
std::vector<platform::AXElement> elements(const platform::AXElement& element, std::string_view attribute);
std::optional<platform::AXElement> element(const platform::AXElement& element, std::string_view attribute);
std::optional<platform::Point> point(const platform::AXElement& element, std::string_view attribute);
std::optional<platform::Size> size(const platform::AXElement& element, std::string_view attribute);
// "AXPosition" and "AXSize" together; absent unless both are there.
std::optional<platform::Rect> frame(const platform::AXElement& element);

// Writers and actions.
void setPoint(platform::Point point, const platform::AXElement& element, std::string_view attribute = "AXPosition");
void setSize(platform::Size size, const platform::AXElement& element, std::string_view attribute = "AXSize");
// True exactly when the action reports success.
bool perform(std::string_view action, const platform::AXElement& element);

// Structure and hit testing.
// The predicate gets the role ("" when absent) and the subrole (absent allowed).
using RolePredicate = std::function<bool(const std::string& role, const std::optional<std::string>& subrole)>;
// "AXParent", given the short time-out.
std::optional<platform::AXElement> parent(const platform::AXElement& element);
// The first of the element and its ancestors (at most ancestorLimit elements) that matches.
std::optional<platform::AXElement> ancestor(const platform::AXElement& element, const RolePredicate& matching);
// Breadth first, the root excluded, at most `limit` elements.
std::vector<platform::AXElement> descendants(const platform::AXElement& root, std::size_t limit = defaultDescendantLimit);
// The deepest element at a point in accessibility coordinates, given the short time-out.
std::optional<platform::AXElement> element(platform::Point at);
// The running application the element belongs to.
std::optional<platform::RunningApplication> runningApplication(const platform::AXElement& element);

// Permission.
bool isTrusted();
// Shows the system's permission prompt; the answer comes later through isTrusted().
void requestTrust();

}  // namespace vantelle::AXUtilities

#pragma once
// Matching typed text against window titles (and agenda event texts).
#include <string>
#include <string_view>
#include <vector>

#include "Vantelle/dock/WindowRecord.h"
#include "platform/graphics/Color.h"

namespace vantelle::TypeSearch {

// Without leading and trailing white space and newlines.
std::string normalized(std::string_view text);
// Containment of the normalised query ignoring case, diacritics and width; false for an empty one.
bool matches(std::string_view text, std::string_view query);
bool matches(const std::vector<std::string>& texts, std::string_view query);
// The windows whose title matches, in order; all of them for an empty query.
WindowRecords filter(const WindowRecords& windows, std::string_view query);

inline constexpr platform::Color highlight = platform::Color::sRGB(0.45, 0.72, 1.0, 1);
inline constexpr platform::Color timelineHighlight = platform::Color::sRGB(0.16, 0.45, 0.98, 1);

}  // namespace vantelle::TypeSearch

/*
 * Decides which windows stay in the grid for a typed query, with both filter and the list overload
 * resting on the single-text matches.
 */
#include "Vantelle/panel/TypeSearch.h"

#include "platform/foundation/Text.h"

namespace vantelle::TypeSearch {

std::string normalized(std::string_view text) { return platform::trimmingWhitespaceAndNewlines(text); }

bool matches(std::string_view text, std::string_view query) {
    const std::string q = normalized(query);
    return !q.empty() && platform::containsIgnoringCaseDiacriticsAndWidth(text, q);
}

bool matches(const std::vector<std::string>& texts, std::string_view query) {
    for (const auto& text : texts)
        if (matches(text, query)) return true;
    return false;
}

WindowRecords filter(const WindowRecords& windows, std::string_view query) {
    // A query of spaces alone also counts as empty. Without this test matches() would reject every
    // window and the grid would be empty.
    if (normalized(query).empty()) return windows;
    WindowRecords kept;
    for (const auto& window : windows)
        if (matches(window->title(), query)) kept.push_back(window);
    return kept;
}

}  // namespace vantelle::TypeSearch

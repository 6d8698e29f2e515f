#include "Vantelle/dock/PrivateBrowserWindowDetection.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Vantelle/dock/AXUtilities.h"
#include "platform/foundation/Text.h"

namespace vantelle::PrivateBrowserWindowDetection {

namespace {

// Texts are compared in NFC, where canonical equivalence is plain byte equality for the suffixes
// used here (each begins with a character that starts a new grapheme).
const std::vector<std::string>& normalizedLabels() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> l;
        for (auto label : labels) l.push_back(platform::nfc(label));
        return l;
    }();
    return list;
}

bool endsWith(std::string_view text, std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    const std::size_t n = a.size() + b.size() + c.size();
    if (text.size() < n) return false;
    std::string_view tail = text.substr(text.size() - n);
    return tail.substr(0, a.size()) == a && tail.substr(a.size(), b.size()) == b && tail.substr(a.size() + b.size()) == c;
}

bool isEdge(std::string_view bundleIdentifier) { return bundleIdentifier.starts_with("com.microsoft.edgemac"); }

bool edgeIsPrivate(std::string_view t, std::string_view d) {
    if (t == "inprivate") return true;
    for (std::string_view suffix : {" (inprivate)", " - inprivate", " - inprivate - microsoft edge", " — inprivate"})
        if (t.ends_with(suffix)) return true;
    return d == "inprivate" || d.ends_with(", inprivate");
}

bool labelled(std::string_view t, std::string_view d, std::string_view label) {
    return d == label || endsWith(d, ", ", label) || endsWith(t, "(", label, ")") || endsWith(t, "（", label, "）") ||
           endsWith(t, ", ", label) || endsWith(t, "，", label) || endsWith(t, " — ", label) || endsWith(t, " – ", label) ||
           endsWith(t, " - ", label) || t == label;
}

}  // namespace

bool isBrowser(std::optional<std::string_view> bundleIdentifier) {
    if (!bundleIdentifier) return false;
    return std::find(browsers.begin(), browsers.end(), *bundleIdentifier) != browsers.end();
}

std::string normalized(std::string_view text) {
    return platform::nfc(platform::lowercased(platform::trimmingWhitespaceAndNewlines(text)));
}

bool hasPrivateLabel(std::optional<std::string_view> bundleIdentifier, std::string_view title,
                     std::string_view description) {
    if (!isBrowser(bundleIdentifier)) return false;
    const std::string t = normalized(title);
    const std::string d = normalized(description);
    if (isEdge(*bundleIdentifier)) return edgeIsPrivate(t, d);
    for (const auto& label : normalizedLabels())
        if (labelled(t, d, label)) return true;
    return false;
}

bool isPrivateWindow(std::optional<std::string_view> bundleIdentifier, std::string_view title,
                     const platform::AXElement& element) {
    if (!isBrowser(bundleIdentifier)) return false;
    const std::string description = AXUtilities::string(element, platform::ax::description).value_or("");
    return hasPrivateLabel(bundleIdentifier, title, description);
}

std::string comparisonTitle(std::string_view title) {
    std::string t = normalized(title);
    // Each form is tried once per label, against the title as shortened so far.
    static constexpr std::pair<std::string_view, std::string_view> forms[] = {
        {" (", ")"}, {"（", "）"}, {", ", ""}, {"，", ""}, {" — ", ""}, {" – ", ""}, {" - ", ""},
    };
    auto strip = [&t](std::string_view label) {
        for (const auto& [before, after] : forms)
            if (endsWith(t, before, label, after)) t.erase(t.size() - before.size() - label.size() - after.size());
    };
    for (const auto& label : normalizedLabels()) strip(label);
    strip("inprivate");

    static constexpr std::string_view joined = " - inprivate - ";
    std::string out;
    out.reserve(t.size());
    std::size_t from = 0;
    for (std::size_t at = t.find(joined); at != std::string::npos; at = t.find(joined, from)) {
        out.append(t, from, at - from);
        out += " - ";
        from = at + joined.size();
    }
    out.append(t, from);
    return out;
}

}  // namespace vantelle::PrivateBrowserWindowDetection

#pragma once
// The calendar applications whose Dock icon shows an agenda.
#include <optional>
#include <string>
#include <string_view>

#include "Vantelle/core/RawEnum.h"

namespace vantelle {

enum class AgendaApplication { calendar, outlook };

template <>
struct RawEnumTraits<AgendaApplication> {
    static constexpr std::array<RawEnumCase<AgendaApplication>, 2> cases{{
        {AgendaApplication::calendar, "calendar", "Calendar"},
        {AgendaApplication::outlook, "outlook", "Outlook"},
    }};
};

constexpr std::string_view title(AgendaApplication app) { return label(app); }

constexpr std::string_view bundleIdentifier(AgendaApplication app) {
    return app == AgendaApplication::calendar ? "com.apple.iCal" : "com.microsoft.Outlook";
}

// The application for a Dock item's bundle identifier (exact comparison).
inline std::optional<AgendaApplication> matching(const std::optional<std::string>& bundleId) {
    if (!bundleId) return std::nullopt;
    for (auto app : allCases<AgendaApplication>())
        if (bundleIdentifier(app) == *bundleId) return app;
    return std::nullopt;
}

}  // namespace vantelle

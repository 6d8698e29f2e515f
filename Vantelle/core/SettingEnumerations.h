#pragma once
// The value types the settings hold.
#include "Vantelle/core/RawEnum.h"

namespace vantelle {

enum class WindowSortOrder { creationAscending, creationDescending, title };
enum class WindowPrivacyMode { preview, titleOnly, hide };
enum class AgendaDisplayMode { list, timeline };
enum class OutlookAgendaSource { system, microsoft };

// The state of the login-item registration; never stored.
enum class LoginItemState { off, on, blockedBySystem };

template <>
struct RawEnumTraits<WindowSortOrder> {
    static constexpr std::array<RawEnumCase<WindowSortOrder>, 3> cases{{
        {WindowSortOrder::creationAscending, "creationAscending", "Creation time (oldest first)"},
        {WindowSortOrder::creationDescending, "creationDescending", "Creation time (newest first)"},
        {WindowSortOrder::title, "title", "Window title"},
    }};
};

template <>
struct RawEnumTraits<WindowPrivacyMode> {
    static constexpr std::array<RawEnumCase<WindowPrivacyMode>, 3> cases{{
        {WindowPrivacyMode::preview, "preview", "Preview"},
        {WindowPrivacyMode::titleOnly, "titleOnly", "Title only"},
        {WindowPrivacyMode::hide, "hide", "Hide"},
    }};
};

template <>
struct RawEnumTraits<AgendaDisplayMode> {
    static constexpr std::array<RawEnumCase<AgendaDisplayMode>, 2> cases{{
        {AgendaDisplayMode::list, "list", "List"},
        {AgendaDisplayMode::timeline, "timeline", "Timeline"},
    }};
};

template <>
struct RawEnumTraits<OutlookAgendaSource> {
    static constexpr std::array<RawEnumCase<OutlookAgendaSource>, 2> cases{{
        {OutlookAgendaSource::system, "system", "Apple Calendar"},
        {OutlookAgendaSource::microsoft, "microsoft", "Microsoft account"},
    }};
};

// Privacy modes ordered from least to most restrictive.
constexpr int restriction(WindowPrivacyMode mode) {
    switch (mode) {
        case WindowPrivacyMode::preview: return 0;
        case WindowPrivacyMode::titleOnly: return 1;
        case WindowPrivacyMode::hide: return 2;
    }
    return 0;
}

// The more restrictive of two modes; the second when both are equal.
constexpr WindowPrivacyMode stricter(WindowPrivacyMode a, WindowPrivacyMode b) {
    return restriction(a) > restriction(b) ? a : b;
}

// The glass surface exists from macOS 26 on.
struct LiquidGlassSupport {
    static bool isAvailable();
};

}  // namespace vantelle

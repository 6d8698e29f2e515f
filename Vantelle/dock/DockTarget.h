#pragma once
// The Dock item under the pointer, as the Dock observer publishes it.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/graphics/Geometry.h"

namespace vantelle {

struct DockTarget {
    enum class Kind { application, minimizedWindow, folder, trash, unknown };

    // The bundle identifier; without one, the title, "-" and the subrole.
    std::string identity;
    std::string title;
    std::optional<std::string> bundleIdentifier;
    // The first running application with that bundle identifier.
    std::optional<std::int32_t> processIdentifier;
    // The icon's frame in accessibility coordinates (top-left origin).
    platform::Rect anchorFrame;
    Kind kind = Kind::unknown;

    // Every field counts: the same icon magnified or moved is another target.
    friend bool operator==(const DockTarget&, const DockTarget&) = default;
};

constexpr std::string_view name(DockTarget::Kind kind) {
    switch (kind) {
        case DockTarget::Kind::application: return "application";
        case DockTarget::Kind::minimizedWindow: return "minimizedWindow";
        case DockTarget::Kind::folder: return "folder";
        case DockTarget::Kind::trash: return "trash";
        case DockTarget::Kind::unknown: return "unknown";
    }
    return "unknown";
}

inline std::ostream& operator<<(std::ostream& out, DockTarget::Kind kind) { return out << name(kind); }

inline std::ostream& operator<<(std::ostream& out, const DockTarget& t) {
    const auto& f = t.anchorFrame;
    out << "DockTarget{" << t.identity << ", \"" << t.title << "\", " << t.kind << ", bundle "
        << t.bundleIdentifier.value_or("-") << ", pid ";
    if (t.processIdentifier)
        out << *t.processIdentifier;
    else
        out << "-";
    return out << ", (" << f.origin.x << ", " << f.origin.y << ", " << f.size.width << ", " << f.size.height << ")}";
}

}  // namespace vantelle

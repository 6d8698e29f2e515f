#pragma once
// The panes of the settings window, in toolbar order, and the pane the window opens on.
#include <memory>
#include <string_view>

#include "Vantelle/core/RawEnum.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/observe/Published.h"

namespace vantelle {

enum class SettingsPane { general, previews, integrations, background, about };

template <>
struct RawEnumTraits<SettingsPane> {
    static constexpr std::array<RawEnumCase<SettingsPane>, 5> cases{{
        {SettingsPane::general, "general", "General"},
        {SettingsPane::previews, "previews", "Previews"},
        {SettingsPane::integrations, "integrations", "Integrations"},
        {SettingsPane::background, "background", "Background"},
        {SettingsPane::about, "about", "About"},
    }};
};

namespace settingsPane {
inline constexpr const char* selectionKey = "selectedSettingsPane";

inline std::string_view label(SettingsPane pane) { return vantelle::label(pane); }
// The symbol name of the pane's toolbar item.
std::string_view icon(SettingsPane pane);
// The stored pane; general when the key is missing or holds anything else.
SettingsPane restored(const platform::UserDefaults& defaults = *platform::UserDefaults::standard());
}  // namespace settingsPane

}  // namespace vantelle

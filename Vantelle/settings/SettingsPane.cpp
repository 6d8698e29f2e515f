#include "Vantelle/settings/SettingsPane.h"

namespace vantelle::settingsPane {

std::string_view icon(SettingsPane pane) {
    switch (pane) {
        case SettingsPane::general: return "gearshape";
        case SettingsPane::previews: return "rectangle.stack";
        case SettingsPane::integrations: return "puzzlepiece.extension";
        case SettingsPane::background: return "photo";
        case SettingsPane::about: return "info.circle";
    }
    return "gearshape";
}

SettingsPane restored(const platform::UserDefaults& defaults) {
    const auto stored = defaults.stringForKey(selectionKey);
    if (!stored) return SettingsPane::general;
    return fromRawValue<SettingsPane>(*stored).value_or(SettingsPane::general);
}

}  // namespace vantelle::settingsPane

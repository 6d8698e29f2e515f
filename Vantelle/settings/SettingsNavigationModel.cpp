/*
 * Publishes a newly selected pane and then stores it in the user defaults.
 */
#include "Vantelle/settings/SettingsNavigationModel.h"

#include <string>

namespace vantelle {

SettingsNavigationModel::SettingsNavigationModel(SettingsPane selection, std::shared_ptr<platform::UserDefaults> defaults)
    : defaults_(std::move(defaults)), selection_(this, selection) {}

void SettingsNavigationModel::setSelection(SettingsPane pane) {
    selection_.set(pane);
    // With null defaults the selection still changes but is not stored. The constructor's initial
    // pane is not written either.
    if (defaults_) defaults_->set(settingsPane::selectionKey, platform::PlistValue(std::string(rawValue(pane))));
}

}  // namespace vantelle

#pragma once
// The settings window's selected pane, remembered across launches.
#include <memory>

#include "Vantelle/settings/SettingsPane.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/observe/Published.h"

namespace vantelle {

// The selected pane; every assignment stores its raw value.
class SettingsNavigationModel : public platform::ObservableObject {
public:
    explicit SettingsNavigationModel(SettingsPane selection,
                                     std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::standard());
    SettingsNavigationModel(const SettingsNavigationModel&) = delete;
    SettingsNavigationModel& operator=(const SettingsNavigationModel&) = delete;

    SettingsPane selection() const { return selection_.get(); }
    void setSelection(SettingsPane pane);
    platform::Publisher<SettingsPane> selectionPublisher() const { return selection_.publisher(); }

private:
    std::shared_ptr<platform::UserDefaults> defaults_;
    platform::Published<SettingsPane> selection_;
};

}  // namespace vantelle

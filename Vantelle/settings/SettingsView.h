#pragma once
// The root view of the settings window. For now it shows the selected pane's name.
#include <QWidget>

#include "platform/observe/Published.h"

namespace vantelle {

class AppRuntime;
class AppSettings;
class SettingsNavigationModel;

class SettingsView : public QWidget {
public:
    // The runtime and the settings are what the panes work on.
    SettingsView(SettingsNavigationModel& navigation, AppRuntime& runtime, AppSettings& settings);

    // The text on show, for tests.
    QString shownPaneName() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsNavigationModel& navigation_;
    platform::Subscription selection_;
};

}  // namespace vantelle

#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "platform/ui is for views and composition roots: a logic library may not include it"
#endif
// The appearance views draw in: light or dark, increased contrast, Reduce Motion and Reduce
// Transparency. The settings come from the machine (platform::system().displayOptions()) and
// change with its notifications; a process-wide override stands in where no machine is
// installed (plain view tests) or a test wants a given look.
//
// System colours resolve under the current drawing appearance: the one a DrawingAppearanceScope
// set (performAsCurrentDrawingAppearance), else the settings' light or dark with their contrast.
// Main thread only.
#include <functional>
#include <optional>

#include <QColor>

#include "platform/graphics/Color.h"
#include "platform/observe/Published.h"

namespace platform {

struct AppearanceSettings {
    bool dark = false;
    bool increasedContrast = false;
    bool reduceMotion = false;
    bool reduceTransparency = false;

    Appearance appearance() const { return {dark, increasedContrast}; }
    friend bool operator==(const AppearanceSettings&, const AppearanceSettings&) = default;
};

class SystemAppearance {
public:
    // The override when set, else the installed machine's display options, else light defaults.
    static AppearanceSettings current();
    // Replaces what the machine says until cleared with nullopt; observers hear of the change.
    static void setOverride(std::optional<AppearanceSettings> settings);
    static std::optional<AppearanceSettings> override();

    // Calls `onChange` with the new settings whenever they change: an override set or cleared,
    // or the machine's theme or display-options notification (delivered on the main queue).
    [[nodiscard]] static Subscription observe(std::function<void(const AppearanceSettings&)> onChange);
    // Re-reads the settings and tells observers when they differ from what they last heard.
    static void refresh();
};

// performAsCurrentDrawingAppearance: while it lives, colours resolve under `appearance`.
class DrawingAppearanceScope {
public:
    explicit DrawingAppearanceScope(Appearance appearance);
    ~DrawingAppearanceScope();
    DrawingAppearanceScope(const DrawingAppearanceScope&) = delete;
    DrawingAppearanceScope& operator=(const DrawingAppearanceScope&) = delete;

private:
    std::optional<Appearance> previous_;
};

Appearance currentDrawingAppearance();

// A system colour under the current drawing appearance, or under a given one.
Color systemColor(SystemColor color);
Color systemColor(SystemColor color, Appearance appearance);
QColor systemQColor(SystemColor color);

// The window background in device RGB under the appearance; white when the conversion fails.
Color windowBackgroundDeviceRGB(Appearance appearance);

}  // namespace platform

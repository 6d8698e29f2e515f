#include "Vantelle/core/SettingEnumerations.h"

#include "platform/foundation/ProcessInfo.h"

namespace vantelle {

bool LiquidGlassSupport::isAvailable() {
    return platform::ProcessInfo::processInfo().isOperatingSystemAtLeast({26, 0, 0});
}

}  // namespace vantelle

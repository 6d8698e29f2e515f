#pragma once
// How the user has set up the machine: appearance and accessibility display options, the OS
// version, locale, region and time zone, and the own process. Changes are announced on the
// centers as on the real system: display options on the workspace center
// (NSWorkspaceAccessibilityDisplayOptionsDidChangeNotification), the appearance on the distributed
// center (AppleInterfaceThemeChangedNotification), locale and time zone on the default center.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/ProcessInfo.h"  // OperatingSystemVersion

namespace platform {

enum class AppearanceName { aqua, darkAqua };

class DisplayOptions {
public:
    virtual ~DisplayOptions() = default;
    virtual AppearanceName appearance() = 0;
    virtual bool shouldIncreaseContrast() = 0;
    virtual bool shouldReduceMotion() = 0;
    virtual bool shouldReduceTransparency() = 0;
};

class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    virtual OperatingSystemVersion operatingSystemVersion() = 0;
    virtual std::string localeIdentifier() = 0;    // e.g. "en_US"
    virtual std::string regionCode() = 0;          // e.g. "US"; may be empty or longer than two letters
    virtual std::string timeZoneIdentifier() = 0;  // IANA, e.g. "Europe/Berlin"
    virtual std::int32_t processIdentifier() = 0;  // the own process
    virtual std::vector<std::string> arguments() = 0;
};

}  // namespace platform

#pragma once
// The private window-server and SkyLight functions, each looked up at run time and possibly
// absent. A lookup gives an empty function when the symbol is missing; the program looks each up
// once and keeps the answer.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/system/Values.h"

namespace platform {

// An 8-byte process serial number, zeroed before GetProcessForPID fills it.
struct ProcessSerialNumber {
    std::uint32_t highLongOfPSN = 0;
    std::uint32_t lowLongOfPSN = 0;
    friend bool operator==(const ProcessSerialNumber&, const ProcessSerialNumber&) = default;
};

inline constexpr std::size_t kSLPSEventRecordSize = 248;
using SLPSEventRecord = std::array<std::uint8_t, kSLPSEventRecordSize>;

using CGSConnectionID = std::int32_t;
// Keys of CGSCopyManagedDisplaySpaces' answer.
inline constexpr const char* kCGSCurrentSpaceKey = "Current Space";
inline constexpr const char* kCGSManagedSpaceIDKey = "ManagedSpaceID";
inline constexpr const char* kCGSSpaceID64Key = "id64";
inline constexpr const char* kCGSDisplayIdentifierKey = "Display Identifier";
inline constexpr const char* kCGSSpacesKey = "Spaces";

using CGSMainConnectionIDFunction = std::function<CGSConnectionID()>;
using CGSCopyManagedDisplaySpacesFunction = std::function<std::optional<Array>(CGSConnectionID)>;
// (connection, selector mask, window numbers) → Space ids; absent for no answer.
using CGSCopySpacesForWindowsFunction = std::function<std::optional<Array>(CGSConnectionID, int, const Array&)>;
using GetProcessForPIDFunction = std::function<std::int32_t(std::int32_t pid, ProcessSerialNumber* psn)>;
using SLPSSetFrontProcessWithOptionsFunction =
    std::function<std::int32_t(const ProcessSerialNumber* psn, std::uint32_t windowID, std::uint32_t options)>;
using SLPSPostEventRecordToFunction = std::function<std::int32_t(const ProcessSerialNumber* psn, const std::uint8_t* record)>;

inline constexpr const char* kSkyLightFrameworkPath = "/System/Library/PrivateFrameworks/SkyLight.framework/SkyLight";

class SpaceFunctions {
public:
    virtual ~SpaceFunctions() = default;

    // The default symbol scope (dlsym with RTLD_DEFAULT).
    virtual CGSMainConnectionIDFunction lookupCGSMainConnectionID() = 0;
    virtual CGSCopyManagedDisplaySpacesFunction lookupCGSCopyManagedDisplaySpaces() = 0;
    virtual CGSCopySpacesForWindowsFunction lookupCGSCopySpacesForWindows() = 0;
    virtual GetProcessForPIDFunction lookupGetProcessForPID() = 0;

    // dlopen of a framework by its path; false when it cannot be opened. The SkyLight lookups
    // give empty functions until it has been opened.
    virtual bool openFramework(std::string_view path) = 0;
    virtual SLPSSetFrontProcessWithOptionsFunction lookupSLPSSetFrontProcessWithOptions() = 0;
    virtual SLPSPostEventRecordToFunction lookupSLPSPostEventRecordTo() = 0;
};

}  // namespace platform

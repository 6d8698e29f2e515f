#pragma once
// Running AppleScript (NSAppleScript) and reading its replies (NSAppleEventDescriptor). A script is
// compiled and run in one synchronous call on the calling thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/Values.h"

namespace platform {

class AppleEventDescriptor {
public:
    enum class Kind { null, list, text, int32, real, boolean, data, missingValue };

    AppleEventDescriptor() = default;
    static AppleEventDescriptor list(std::vector<AppleEventDescriptor> items);
    static AppleEventDescriptor text(std::string s);
    static AppleEventDescriptor int32(std::int32_t v);
    static AppleEventDescriptor real(double v);
    static AppleEventDescriptor boolean(bool v);
    static AppleEventDescriptor data(Data bytes);
    static AppleEventDescriptor missingValue();

    Kind kind() const { return kind_; }
    // A reply that is not a list has no items.
    std::int64_t numberOfItems() const;
    // 1-based; absent outside 1…numberOfItems.
    std::optional<AppleEventDescriptor> descriptorAtIndex(std::int64_t index) const;
    // Coercions as the Apple Event Manager makes them: numbers give text; text holding a number
    // gives the number; missing value gives no text and empty data.
    std::optional<std::string> stringValue() const;
    std::int32_t int32Value() const;
    double doubleValue() const;
    bool booleanValue() const;
    Data dataValue() const;
    // The raw bytes of a data descriptor without copying them (null for other kinds). Copies of
    // a descriptor share its bytes, so reading a large artwork item costs one copy at most.
    const Data* rawData() const { return kind_ == Kind::data ? data_.get() : nullptr; }

private:
    Kind kind_ = Kind::null;
    std::vector<AppleEventDescriptor> items_;
    std::string text_;
    double number_ = 0;
    std::shared_ptr<const Data> data_;
};

inline constexpr const char* NSAppleScriptErrorMessage = "NSAppleScriptErrorMessage";
inline constexpr const char* NSAppleScriptErrorNumber = "NSAppleScriptErrorNumber";
inline constexpr const char* NSAppleScriptErrorBriefMessage = "NSAppleScriptErrorBriefMessage";

struct AppleScriptResult {
    std::optional<AppleEventDescriptor> reply;  // set on success
    std::optional<Dictionary> error;            // set on failure
};

class AppleScript {
public:
    virtual ~AppleScript() = default;
    virtual AppleScriptResult executeAndReturnError() = 0;
};

class AppleScriptHost {
public:
    virtual ~AppleScriptHost() = default;
    // NSAppleScript(source:); null when the script cannot be made.
    virtual std::shared_ptr<AppleScript> makeScript(const std::string& source) = 0;
};

}  // namespace platform

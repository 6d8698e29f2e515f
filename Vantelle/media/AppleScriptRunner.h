#pragma once
// The only way the system runs AppleScript: one script at a time, in submission order, on the
// script thread, each bounded by a time-out block added here. A call never ends early: when the
// calling task is cancelled it still resumes only after its script has finished, so callers test
// for cancellation afterwards.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/Error.h"
#include "platform/async/Task.h"
#include "platform/system/AppleScript.h"

namespace vantelle {

class AppleScriptRunnerError final : public platform::Error {
public:
    enum class Kind { execution, unexpectedResult };

    // The message is the system's own text and is shown as it stands.
    static AppleScriptRunnerError execution(std::string message) {
        return {Kind::execution, std::move(message)};
    }
    static AppleScriptRunnerError unexpectedResult() {
        return {Kind::unexpectedResult, "The application returned an unexpected automation response."};
    }
    Kind kind() const { return kind_; }

private:
    AppleScriptRunnerError(Kind kind, std::string description) : Error(std::move(description)), kind_(kind) {}
    Kind kind_;
};

struct AppleScriptRunner {
    // Wraps the source in a time-out block and runs it on the shared executor. Fails with
    // AppleScriptRunnerError::execution.
    static platform::Task<platform::AppleEventDescriptor> execute(std::string source, int timeoutSeconds = 5);
    // "with timeout of N seconds\n" + source + "\nend timeout", N clamped to 1…30; a source that
    // already has a time-out block ("with timeout of", any case) is returned unchanged.
    static std::string timedSource(std::string_view source, int timeoutSeconds);
    // The text as an AppleScript string literal.
    static std::string stringLiteral(std::string_view text);
};

// Reading a reply, 1-based as AppleScript lists are; a missing item gives the default, and a
// reply that is not a list has no items.
std::vector<platform::AppleEventDescriptor> listItems(const platform::AppleEventDescriptor& reply);
std::string stringAt(const platform::AppleEventDescriptor& reply, std::int64_t index, std::string_view fallback);
std::int64_t integerAt(const platform::AppleEventDescriptor& reply, std::int64_t index);
double doubleAt(const platform::AppleEventDescriptor& reply, std::int64_t index);
bool booleanAt(const platform::AppleEventDescriptor& reply, std::int64_t index);

}  // namespace vantelle

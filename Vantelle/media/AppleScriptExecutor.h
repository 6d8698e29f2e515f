#pragma once
// The script thread "Vantelle.AppleScript" (user-initiated): requests are served one at a time in
// the order they arrive; each compiles its source anew and runs it to its end. It is a thread of
// its own under every runtime, so a script's time passes on it alone. A request posted before the
// thread runs waits in its queue, so no first use blocks anyone.
#include <string>

#include "platform/async/SerialExecutor.h"
#include "platform/async/Task.h"
#include "platform/system/AppleScript.h"

namespace vantelle {

class AppleScriptExecutor final {
public:
    // Made on first use, kept for the life of the process.
    static AppleScriptExecutor& shared();

    // Runs the complete source as it is (no time-out added); the reply or
    // AppleScriptRunnerError::execution. Cancelling the caller neither removes the request nor
    // ends the wait.
    platform::Task<platform::AppleEventDescriptor> execute(std::string source);

    platform::SerialExecutor& thread() { return thread_; }

    // Compiles and runs one source on the calling thread with the installed machine's host.
    static platform::AppleEventDescriptor run(const std::string& source);

private:
    AppleScriptExecutor();
    platform::SerialExecutor thread_;
};

}  // namespace vantelle

#include "Vantelle/media/AppleScriptExecutor.h"

#include <cmath>
#include <sstream>

#include "Vantelle/media/AppleScriptRunner.h"
#include "platform/system/System.h"

namespace vantelle {

namespace {

// The error dictionary as text, for an error that carries no message of its own.
void describe(std::ostringstream& out, const platform::Value& v) {
    using K = platform::Value::Kind;
    switch (v.kind()) {
        case K::null: out << "<null>"; break;
        case K::boolean: out << (*v.boolean() ? "1" : "0"); break;
        case K::integer: out << *v.int64(); break;
        case K::real: out << *v.number(); break;
        case K::string: out << '"' << *v.string() << '"'; break;
        case K::data: out << "{length = " << v.data()->size() << "}"; break;
        case K::array: {
            out << '(';
            bool first = true;
            for (const auto& item : *v.array()) {
                if (!first) out << ", ";
                first = false;
                describe(out, item);
            }
            out << ')';
            break;
        }
        case K::dictionary: {
            out << '{';
            bool first = true;
            for (const auto& [key, item] : *v.dictionary()) {
                if (!first) out << "; ";
                first = false;
                out << key << " = ";
                describe(out, item);
            }
            out << '}';
            break;
        }
    }
}

}  // namespace

AppleScriptExecutor& AppleScriptExecutor::shared() {
    static AppleScriptExecutor* executor = new AppleScriptExecutor();  // never torn down
    return *executor;
}

AppleScriptExecutor::AppleScriptExecutor()
    : thread_("Vantelle.AppleScript", platform::TaskPriority::userInitiated, platform::SerialThread::dedicated) {}

platform::AppleEventDescriptor AppleScriptExecutor::run(const std::string& source) {
    auto script = platform::system().appleScript().makeScript(source);
    if (!script) throw AppleScriptRunnerError::execution("Unable to compile AppleScript.");
    platform::AppleScriptResult result = script->executeAndReturnError();
    if (result.error) {
        auto it = result.error->find(platform::NSAppleScriptErrorMessage);
        if (it != result.error->end() && it->second.string()) throw AppleScriptRunnerError::execution(*it->second.string());
        std::ostringstream out;
        describe(out, platform::Value(*result.error));
        throw AppleScriptRunnerError::execution(out.str());
    }
    // A script that ends without a value replies with a null descriptor.
    if (!result.reply) return {};
    return std::move(*result.reply);
}

platform::Task<platform::AppleEventDescriptor> AppleScriptExecutor::execute(std::string source) {
    // The request travels whole to the script thread; only the resumption comes back.
    auto request = thread_.perform([source = std::move(source)] { return run(source); });
    co_return co_await request;
}

}  // namespace vantelle

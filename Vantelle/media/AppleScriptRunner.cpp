#include "Vantelle/media/AppleScriptRunner.h"

#include <algorithm>

#include "Vantelle/media/AppleScriptExecutor.h"
#include "platform/foundation/Text.h"

namespace vantelle {

using platform::AppleEventDescriptor;

platform::Task<AppleEventDescriptor> AppleScriptRunner::execute(std::string source, int timeoutSeconds) {
    auto run = AppleScriptExecutor::shared().execute(timedSource(source, timeoutSeconds));
    co_return co_await run;
}

std::string AppleScriptRunner::timedSource(std::string_view source, int timeoutSeconds) {
    if (platform::localizedCaseInsensitiveContains(source, "with timeout of")) return std::string(source);
    const int seconds = std::clamp(timeoutSeconds, 1, 30);
    std::string out = "with timeout of " + std::to_string(seconds) + " seconds\n";
    out.reserve(out.size() + source.size() + 13);
    out += source;
    out += "\nend timeout";
    return out;
}

std::string AppleScriptRunner::stringLiteral(std::string_view text) {
    // One pass gives the same result as the four replacements in turn (backslash first, so later
    // escapes are not escaped again).
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out += c;
        }
    }
    out += '"';
    return out;
}

std::vector<AppleEventDescriptor> listItems(const AppleEventDescriptor& reply) {
    std::vector<AppleEventDescriptor> items;
    const std::int64_t count = reply.numberOfItems();
    if (count < 1) return items;
    items.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 1; i <= count; ++i) {
        if (auto item = reply.descriptorAtIndex(i)) items.push_back(std::move(*item));
    }
    return items;
}

std::string stringAt(const AppleEventDescriptor& reply, std::int64_t index, std::string_view fallback) {
    if (auto item = reply.descriptorAtIndex(index)) {
        if (auto text = item->stringValue()) return std::move(*text);
    }
    return std::string(fallback);
}

std::int64_t integerAt(const AppleEventDescriptor& reply, std::int64_t index) {
    auto item = reply.descriptorAtIndex(index);
    return item ? std::int64_t(item->int32Value()) : 0;
}

double doubleAt(const AppleEventDescriptor& reply, std::int64_t index) {
    auto item = reply.descriptorAtIndex(index);
    return item ? item->doubleValue() : 0;
}

bool booleanAt(const AppleEventDescriptor& reply, std::int64_t index) {
    auto item = reply.descriptorAtIndex(index);
    return item ? item->booleanValue() : false;
}

}  // namespace vantelle

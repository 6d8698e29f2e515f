// Response heads as servers send them, line by line as libcurl hands them over: fields never
// hold a line break, names are never empty, and the head never holds more than its cap.
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/foundation/HTTPTypes.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr std::size_t cap = 4096;
    HTTPResponseHeadReader head(cap);
    std::size_t sinceStatus = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        text.remove_prefix(line.size());
        sinceStatus = line.starts_with("HTTP/") ? line.size() : sinceStatus + line.size();
        const bool accepted = head.addLine(line);
        FUZZ_CHECK(accepted == (sinceStatus <= cap));
        if (!accepted) break;
    }
    std::size_t held = 0;
    for (const auto& [name, value] : head.fields()) {
        FUZZ_CHECK(!name.empty());
        FUZZ_CHECK(name.find_first_of("\n:") == std::string::npos);
        FUZZ_CHECK(value.find('\n') == std::string::npos);
        held += name.size() + value.size();
    }
    FUZZ_CHECK(held <= cap);
    HTTPHeaders headers;
    for (const auto& [name, value] : head.fields()) headers.add(name, value);
    if (!head.fields().empty()) FUZZ_CHECK(headers.value(head.fields().front().first).has_value());
    return 0;
}

// HTTP dates (Retry-After, Date) and ISO 8601 instants as servers send them: parsing never
// crashes, and a parsed date is a finite instant.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/foundation/DateFormatting.h"
#include "platform/foundation/ISO8601.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto date = parseHTTPDate(text)) FUZZ_CHECK(std::isfinite(date->timeIntervalSince1970));
    if (auto date = parseISO8601(text)) FUZZ_CHECK(std::isfinite(date->timeIntervalSince1970));
    return 0;
}

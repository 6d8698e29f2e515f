// URLs as the program reads them from outside (artwork URLs, Graph next links, Dock items): a
// URL that parses prints text that parses to the same parts, in the lenient and the strict mode,
// and percent-encoding decodes back to what was encoded.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/URL.h"

using namespace platform;

namespace {

bool sameParts(const URL& a, const URL& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port() && a.user() == b.user() &&
           a.password() == b.password() && a.percentEncodedPath() == b.percentEncodedPath() && a.query() == b.query() &&
           a.fragment() == b.fragment() && a.hasAuthority() == b.hasAuthority();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto url = URL::parse(text)) {
        auto again = URL::parse(url->absoluteString());
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(sameParts(*url, *again));
        FUZZ_CHECK(again->absoluteString() == url->absoluteString());
        (void)url->lastPathComponent();
        (void)url->deletingLastPathComponent();
    }
    if (auto strict = URL::parseStrict(text)) {
        // Strict text is taken exactly as written.
        FUZZ_CHECK(strict->absoluteString() == text);
        auto again = URL::parseStrict(strict->absoluteString());
        FUZZ_CHECK(again.has_value() && sameParts(*strict, *again));
        if (strict->scheme() == "http" || strict->scheme() == "https") FUZZ_CHECK(strict->hasAuthority() && strict->host());
    }

    FUZZ_CHECK(percentDecode(percentEncodePathSegment(text)) == std::string(text));
    FUZZ_CHECK(percentDecode(percentEncodeQueryComponent(text)) == std::string(text));
    FUZZ_CHECK(percentDecode(percentEncodePath(text)) == std::string(text));
    (void)percentDecode(text);
    return 0;
}

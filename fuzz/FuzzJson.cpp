// JSON through the key-path decoder, as the catalogue and Graph answers are read: any input
// either decodes or fails with a DecodingError naming where; nothing else escapes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/foundation/Json.h"

using namespace platform;

namespace {

struct Place {
    std::optional<std::string> displayName;
    static Place decode(const JsonValue& v) { return {optional<std::string>(v, "displayName")}; }
};

// The braces in decode fill the fields by position and are evaluated left to right, so the calls
// must stay in the order the fields are declared; a field added in the middle needs its call at
// the same place.
struct Entry {
    std::string id;
    std::optional<std::string> title;
    std::optional<double> score;
    std::optional<std::int64_t> count;
    std::optional<bool> flag;
    std::optional<URL> link;
    std::optional<Place> place;
    std::optional<std::vector<std::string>> tags;
    static Entry decode(const JsonValue& v) {
        return {required<std::string>(v, "id"),         optional<std::string>(v, "title"),
                optional<double>(v, "score"),           optional<std::int64_t>(v, "count"),
                optional<bool>(v, "flag"),              optional<URL>(v, "link"),
                optional<Place>(v, "place"),            optional<std::vector<std::string>>(v, "tags")};
    }
};

struct Page {
    std::vector<Entry> value;
    std::optional<std::string> next;
    static Page decode(const JsonValue& v) {
        return {required<std::vector<Entry>>(v, "value"), optional<std::string>(v, "@odata.nextLink")};
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Only DecodingError is caught below, so an exception of another type leaves the entry point
    // and stops the fuzzer as a crash.
    try {
        const Page page = decodeJson<Page>(text);
        for (const Entry& e : page.value) FUZZ_CHECK(e.id.size() <= size);
    } catch (const DecodingError& e) {
        FUZZ_CHECK(!e.description().empty());
    }
    return 0;
}

/*
 * Turns nlohmann JSON values into checked C++ values, or into the exception a derived reader makes
 * in error(). A typed read passes its node through expect() before it converts. Because fail()
 * never returns, the code after a check may rely on it.
 */
#include "platform/sim/StrictJson.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::sim {

using nlohmann::json;

// One pass over the input, so a "~" written as part of an escape is not escaped again: "a/b~c"
// gives "a~1b~0c".
std::string escapePointerToken(const std::string& key) {
    std::string out;
    for (char c : key) {
        if (c == '~') {
            out += "~0";
        } else if (c == '/') {
            out += "~1";
        } else {
            out += c;
        }
    }
    return out;
}

const char* jsonKindName(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "an integer";
        case json::value_t::number_float: return "a number";
        case json::value_t::string: return "a string";
        case json::value_t::array: return "an array";
        case json::value_t::object: return "an object";
        default: return "a value of another kind";
    }
}

void StrictJsonReader::expect(const JsonNode& n, bool ok, const char* wanted) const {
    if (ok) return;
    if (style_.sayFound) fail(n, std::string("expected ") + wanted + ", found " + jsonKindName(n.j));
    fail(n, std::string("expected ") + wanted);
}

// The type check comes first because items() also walks arrays and plain values. An empty
// `allowed` refuses every key.
void StrictJsonReader::object(const JsonNode& n, std::initializer_list<const char*> allowed) const {
    expect(n, n.j.is_object(), "an object");
    for (auto& item : n.j.items()) {
        const std::string& key = item.key();
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; }))
            fail(n.keyPointer(key), "unknown key \"" + key + "\"");
    }
}

// Asking has() first gives the reader's own error instead of nlohmann's out_of_range. A member
// that is null counts as present.
JsonNode StrictJsonReader::required(const JsonNode& n, const char* key) const {
    if (!n.has(key)) fail(n, std::string("missing required key \"") + key + "\"");
    return n.child(key);
}

bool StrictJsonReader::boolean(const JsonNode& n) const {
    expect(n, n.j.is_boolean(), "a boolean");
    return n.j.get<bool>();
}

std::string StrictJsonReader::string(const JsonNode& n) const {
    expect(n, n.j.is_string(), "a string");
    return n.j.get<std::string>();
}

double StrictJsonReader::number(const JsonNode& n) const {
    expect(n, n.j.is_number(), "a number");
    const double v = n.j.get<double>();
    // Later comparisons with a NaN are all false, so a caller's range test would let it pass.
    if (!std::isfinite(v)) fail(n, "bad value: not a finite number");
    return v;
}

std::int64_t StrictJsonReader::integer(const JsonNode& n) const {
    expect(n, n.j.is_number_integer(), "an integer");
    return n.j.get<std::int64_t>();
}

std::int64_t StrictJsonReader::integer(const JsonNode& n, std::int64_t min, std::int64_t max) const {
    expect(n, n.j.is_number_integer(), "an integer");
    // is_number_integer() also holds for unsigned values. Without this test 18446744073709551615
    // would convert to -1 and pass a range such as -5…5.
    if (n.j.is_number_unsigned() && n.j.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        fail(n, "bad value: out of range");
    const std::int64_t v = n.j.get<std::int64_t>();
    if (v < min || v > max) fail(n, "bad value: " + std::to_string(v) + " is outside " + std::to_string(min) + "…" + std::to_string(max));
    return v;
}

std::uint64_t StrictJsonReader::unsignedInteger(const JsonNode& n, std::uint64_t min, std::uint64_t max) const {
    expect(n, n.j.is_number_integer(), "an integer");
    // Converted directly, -1 would become 18446744073709551615 and pass when `max` is that large.
    // A non-negative value stored as signed goes on to the range check.
    if (!n.j.is_number_unsigned() && n.j.get<std::int64_t>() < 0) fail(n, "bad value: negative");
    const std::uint64_t v = n.j.get<std::uint64_t>();
    if (v < min || v > max) fail(n, "bad value: " + std::to_string(v) + " is outside " + std::to_string(min) + "…" + std::to_string(max));
    return v;
}

}  // namespace platform::sim

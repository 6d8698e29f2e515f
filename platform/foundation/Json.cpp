/*
 * Parses JSON text and reads typed values from it, reporting failures as a DecodingError that
 * names the path to the offending value. parseJson() checks the nesting depth and then builds the
 * document; JsonValue steps into it by key or index, extending the path at each step; the decoders
 * check the JSON type before converting. The views point into the parsed document, which must
 * therefore outlive them.
 */
#include "platform/foundation/Json.h"

#include <cmath>
#include <limits>

namespace platform {

namespace {
constexpr int kMaximumDepth = 512;

std::string message(const std::string& path, const std::string& problem) {
    return path.empty() ? problem : path + ": " + problem;
}

// Nesting depth outside strings, so a hostile document cannot exhaust the stack of code that
// walks it recursively.
bool nestsTooDeep(std::string_view text) {
    int depth = 0;
    // Brackets inside strings do not nest, and an escaped quote does not end a string, so both
    // states are tracked: "[[" as a string value adds no depth.
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Depth 512 passes and the 513th open bracket is refused.
            if (++depth > kMaximumDepth) return true;
        } else if (c == ']' || c == '}') {
            // Stray closing brackets may take the depth below zero; rejecting them is left to the
            // parser.
            --depth;
        }
    }
    return false;
}
}  // namespace

DecodingError::DecodingError(std::string path, std::string problem)
    : Error(message(path, problem)), path_(std::move(path)), problem_(std::move(problem)) {}

std::string JsonValue::childPath(std::string_view key) const {
    // The root has an empty path, so its children get no leading dot: "user", then "user.name".
    if (path_.empty()) return std::string(key);
    std::string p;
    p.reserve(path_.size() + 1 + key.size());
    p += path_;
    p += '.';
    p += key;
    return p;
}

JsonValue JsonValue::operator[](std::string_view key) const {
    expectObject();
    auto found = value_->find(key);
    // Only an absent key throws here; a key holding null yields a view of that null. member()
    // instead treats absent and null alike.
    if (found == value_->end()) throw DecodingError(childPath(key), "missing required key");
    return JsonValue(&*found, childPath(key));
}

std::optional<JsonValue> JsonValue::member(std::string_view key) const {
    expectObject();
    auto found = value_->find(key);
    if (found == value_->end() || found->is_null()) return std::nullopt;
    return JsonValue(&*found, childPath(key));
}

std::vector<JsonValue> JsonValue::elements() const {
    expectArray();
    std::vector<JsonValue> out;
    out.reserve(value_->size());
    std::size_t index = 0;
    // Each element's path carries its index, so an error in the first entry of "items" is reported
    // at "items[0]".
    for (const auto& element : *value_) out.push_back(JsonValue(&element, path_ + "[" + std::to_string(index++) + "]"));
    return out;
}

void JsonValue::expectObject() const {
    if (!value_->is_object()) fail("expected an object");
}

void JsonValue::expectArray() const {
    if (!value_->is_array()) fail("expected an array");
}

void JsonValue::fail(std::string problem) const { throw DecodingError(path_, std::move(problem)); }

nlohmann::json parseJson(std::string_view text) {
    // Runs before the parser, so a document that is too deep is never built.
    if (nestsTooDeep(text)) throw DecodingError("", "the data nests too deeply");
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
        // The position only: the parser's own message quotes the input, which may be private.
        throw DecodingError("", "the data is not valid JSON (at byte " + std::to_string(e.byte) + ")");
    } catch (const nlohmann::json::exception&) {
        throw DecodingError("", "the data is not valid JSON");
    }
}

std::string JsonDecoder<std::string>::decode(const JsonValue& v) {
    if (!v.json().is_string()) v.fail("expected a string");
    // The type check must come first: on another type get_ref would throw the library's own
    // exception, without a path.
    return v.json().get_ref<const std::string&>();
}

bool JsonDecoder<bool>::decode(const JsonValue& v) {
    if (!v.json().is_boolean()) v.fail("expected a boolean");
    return v.json().get<bool>();
}

double JsonDecoder<double>::decode(const JsonValue& v) {
    // Integers are accepted too, and those beyond 2^53 may be rounded.
    if (!v.json().is_number()) v.fail("expected a number");
    return v.json().get<double>();
}

std::int64_t JsonDecoder<std::int64_t>::decode(const JsonValue& v) {
    const auto& j = v.json();
    // Tested first because is_number_integer() is also true for unsigned values. Otherwise
    // 9223372036854775808 would wrap to a negative number instead of being refused.
    if (j.is_number_unsigned()) {
        auto u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) v.fail("expected an integer in range");
        return static_cast<std::int64_t>(u);
    }
    if (j.is_number_integer()) return j.get<std::int64_t>();
    if (j.is_number_float()) {
        // 3.0 reads as 3; 3.5 is not an integer.
        double d = j.get<double>();
        // The upper bound is exclusive because 2^63 is one past the largest int64, while -2^63
        // itself fits. Without the range test the cast would be undefined.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
    }
    // fail() throws, so no return value is needed on this path.
    v.fail("expected an integer");
}

int JsonDecoder<int>::decode(const JsonValue& v) {
    std::int64_t wide = JsonDecoder<std::int64_t>::decode(v);
    // Checked while still 64 bits wide: 3000000000 passes the wider decoder but is refused here
    // rather than cut down to another number.
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) v.fail("expected an integer in range");
    return static_cast<int>(wide);
}

URL JsonDecoder<URL>::decode(const JsonValue& v) {
    if (!v.json().is_string()) v.fail("expected a URL string");
    auto url = URL::parse(v.json().get_ref<const std::string&>());
    if (!url) v.fail("expected a URL");
    return *url;
}

}  // namespace platform

#pragma once
// Strict, typed JSON decoding over nlohmann/json. Keys are used as written, unknown keys are
// ignored, null counts as absent for optional values, and a missing required key or a value of
// the wrong type fails the whole document with a DecodingError that names the key path:
// "results[3].trackName: expected a string".
//
// A record decodes itself with a static member:
//
//     struct GraphDate {
//         std::string dateTime, timeZone;
//         static GraphDate decode(const JsonValue& v) {
//             return {required<std::string>(v, "dateTime"), required<std::string>(v, "timeZone")};
//         }
//     };
//     auto page = decodeJson<std::vector<GraphDate>>(body);
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/async/Error.h"
#include "platform/foundation/URL.h"

namespace platform {

class DecodingError final : public Error {
public:
    // An empty path means the document itself.
    DecodingError(std::string path, std::string problem);
    const std::string& path() const { return path_; }
    const std::string& problem() const { return problem_; }

private:
    std::string path_;
    std::string problem_;
};

// A value inside a document together with its key path. Holds a reference into the document,
// which must outlive it.
class JsonValue {
public:
    explicit JsonValue(const nlohmann::json& root) : value_(&root) {}

    const nlohmann::json& json() const { return *value_; }
    const std::string& path() const { return path_; }
    bool isNull() const { return value_->is_null(); }

    // The member; fails when this is not an object or the key is missing (null is returned).
    JsonValue operator[](std::string_view key) const;
    // The member, or none when it is missing or null; fails when this is not an object.
    std::optional<JsonValue> member(std::string_view key) const;
    // The elements; fails when this is not an array.
    std::vector<JsonValue> elements() const;

    void expectObject() const;
    void expectArray() const;
    [[noreturn]] void fail(std::string problem) const;

private:
    JsonValue(const nlohmann::json* value, std::string path) : value_(value), path_(std::move(path)) {}
    std::string childPath(std::string_view key) const;

    const nlohmann::json* value_;
    std::string path_;
};

// How a type reads itself from a value. Records give a static `T decode(const JsonValue&)`;
// strings, booleans, numbers, URLs, optionals and vectors are built in.
template <class T, class = void>
struct JsonDecoder {
    static T decode(const JsonValue& v) { return T::decode(v); }
};

template <class T>
T decode(const JsonValue& value) {
    return JsonDecoder<T>::decode(value);
}

// The member `key` of an object, decoded; missing or null fails.
template <class T>
T required(const JsonValue& object, std::string_view key) {
    return decode<T>(object[key]);
}

// The member `key` of an object, decoded, or none when it is missing or null.
template <class T>
std::optional<T> optional(const JsonValue& object, std::string_view key) {
    auto member = object.member(key);
    if (!member) return std::nullopt;
    return decode<T>(*member);
}

// The text as JSON. Text that is not JSON, or nests deeper than 512 levels, fails.
nlohmann::json parseJson(std::string_view text);

template <class T>
T decodeJson(std::string_view text) {
    nlohmann::json document = parseJson(text);
    return decode<T>(JsonValue(document));
}

// --- Built-in decoders ------------------------------------------------------------------------

template <>
struct JsonDecoder<std::string> {
    static std::string decode(const JsonValue& v);
};
template <>
struct JsonDecoder<bool> {
    static bool decode(const JsonValue& v);
};
template <>
struct JsonDecoder<double> {
    static double decode(const JsonValue& v);
};
template <>
struct JsonDecoder<std::int64_t> {
    static std::int64_t decode(const JsonValue& v);
};
template <>
struct JsonDecoder<int> {
    static int decode(const JsonValue& v);
};
template <>
struct JsonDecoder<URL> {
    static URL decode(const JsonValue& v);
};

template <class T>
struct JsonDecoder<std::vector<T>> {
    static std::vector<T> decode(const JsonValue& v) {
        std::vector<T> out;
        auto elements = v.elements();
        out.reserve(elements.size());
        for (const auto& e : elements) out.push_back(platform::decode<T>(e));
        return out;
    }
};

// An element that may be null ([1, null, 2]).
template <class T>
struct JsonDecoder<std::optional<T>> {
    static std::optional<T> decode(const JsonValue& v) {
        if (v.isNull()) return std::nullopt;
        return platform::decode<T>(v);
    }
};

}  // namespace platform

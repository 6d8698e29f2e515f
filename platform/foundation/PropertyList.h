#pragma once
// Property-list values and their XML and binary file forms (through libplist).
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/async/Clocks.h"
#include "platform/async/Error.h"

namespace platform {

// One property-list value: a boolean, integer, real, string, data, date, array or dictionary.
// A value keeps its kind: a stored true is a boolean, not the integer 1.
class PlistValue {
public:
    using Array = std::vector<PlistValue>;
    using Dictionary = std::map<std::string, PlistValue>;
    using Data = std::vector<std::uint8_t>;
    enum class Kind { boolean, integer, real, string, data, date, array, dictionary };

    PlistValue() : storage_(false) {}
    PlistValue(bool v) : storage_(v) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    PlistValue(T v) : storage_(saturate(v)) {}
    PlistValue(double v) : storage_(v) {}
    PlistValue(float v) : storage_(static_cast<double>(v)) {}
    PlistValue(std::string v) : storage_(std::move(v)) {}
    PlistValue(std::string_view v) : storage_(std::string(v)) {}
    PlistValue(const char* v) : storage_(std::string(v)) {}
    PlistValue(Data v) : storage_(std::move(v)) {}
    PlistValue(Date v) : storage_(v) {}
    PlistValue(Array v) : storage_(std::move(v)) {}
    PlistValue(Dictionary v) : storage_(std::move(v)) {}
    PlistValue(const std::vector<std::string>& strings);

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool isBool() const { return kind() == Kind::boolean; }
    bool isInteger() const { return kind() == Kind::integer; }
    bool isReal() const { return kind() == Kind::real; }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isString() const { return kind() == Kind::string; }
    bool isData() const { return kind() == Kind::data; }
    bool isDate() const { return kind() == Kind::date; }
    bool isArray() const { return kind() == Kind::array; }
    bool isDictionary() const { return kind() == Kind::dictionary; }

    // The value when it is of that kind, else nullptr.
    const bool* ifBool() const { return std::get_if<bool>(&storage_); }
    const std::int64_t* ifInteger() const { return std::get_if<std::int64_t>(&storage_); }
    const double* ifReal() const { return std::get_if<double>(&storage_); }
    const std::string* ifString() const { return std::get_if<std::string>(&storage_); }
    const Data* ifData() const { return std::get_if<Data>(&storage_); }
    const Date* ifDate() const { return std::get_if<Date>(&storage_); }
    const Array* ifArray() const { return std::get_if<Array>(&storage_); }
    const Dictionary* ifDictionary() const { return std::get_if<Dictionary>(&storage_); }

    // An array whose elements are all strings (an empty array included), else nothing.
    std::optional<std::vector<std::string>> stringList() const;

    // Equal kind and equal contents; a NaN real equals a NaN real, so rewriting it is no change.
    friend bool operator==(const PlistValue& a, const PlistValue& b);

    // A short text for logs and test output, e.g. `true`, `12`, `"abc"`, `[1, 2]`.
    std::string debugDescription() const;

private:
    template <std::integral T>
    static std::int64_t saturate(T v) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            constexpr auto top = static_cast<std::uint64_t>(INT64_MAX);
            return v > top ? INT64_MAX : static_cast<std::int64_t>(v);
        } else {
            return static_cast<std::int64_t>(v);
        }
    }
    std::variant<bool, std::int64_t, double, std::string, Data, Date, Array, Dictionary> storage_;
};

const char* toString(PlistValue::Kind kind);

enum class PropertyListFormat { xml, binary };

// Raised when bytes are not a readable property list; description() says why.
class PropertyListError final : public Error {
public:
    using Error::Error;
};

struct PropertyListLimits {
    std::size_t maxBytes = 16 * 1024 * 1024;  // a settings or Info.plist file is a few kilobytes
    int maxDepth = 256;                       // nested arrays and dictionaries
};

// Reads an XML or binary property list (told apart by the binary header). Throws
// PropertyListError for anything else and for input over the limits; the nesting is measured on
// the bytes before they are parsed. Invalid UTF-8 is repaired. An integer outside the 64-bit
// range reads as the nearest end of it.
PlistValue parsePropertyList(std::string_view bytes, PropertyListLimits limits = {});

// Writes a value in the given format. Throws PropertyListError when the value cannot be
// expressed (nesting over the depth limit, a NUL character in a text or key).
std::string serializePropertyList(const PlistValue& value, PropertyListFormat format,
                                  PropertyListLimits limits = {});

// True when the bytes start like a binary property list.
bool isBinaryPropertyList(std::string_view bytes);

}  // namespace platform

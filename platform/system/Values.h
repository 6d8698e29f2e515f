#pragma once
// A dynamically typed value as the system's property-list style answers carry it: the window
// list's dictionaries, the private Space functions' display lists, notification user info.
// Readers see exactly what the answer holds, so a malformed entry (a missing key, a number where
// a dictionary belongs) can be represented and must be checked.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;
using Data = std::vector<std::uint8_t>;

class Value {
public:
    enum class Kind { null, boolean, integer, real, string, data, array, dictionary };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : v_(v) {}
    Value(int v) : v_(std::int64_t(v)) {}
    Value(unsigned v) : v_(std::int64_t(v)) {}
    Value(long v) : v_(std::int64_t(v)) {}
    Value(unsigned long v) : v_(std::int64_t(v)) {}
    Value(long long v) : v_(std::int64_t(v)) {}
    Value(unsigned long long v) : v_(std::int64_t(v)) {}
    Value(double v) : v_(v) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(Data v) : v_(std::move(v)) {}
    Value(Array v) : v_(std::move(v)) {}
    Value(Dictionary v) : v_(std::move(v)) {}

    Kind kind() const { return Kind(v_.index()); }
    bool isNull() const { return kind() == Kind::null; }
    bool isNumber() const { return kind() == Kind::integer || kind() == Kind::real; }

    // Strict kind checks; the number readers accept both integer and real numbers (as a number
    // object answers any numeric accessor) but never booleans or text.
    std::optional<bool> boolean() const;
    std::optional<double> number() const;
    std::optional<std::int64_t> int64() const;            // a real is truncated
    std::optional<std::uint64_t> uint64() const;          // negative numbers wrap, as an unsigned read does
    std::optional<std::uint32_t> uint32() const;          // absent when the number does not fit
    std::optional<std::int32_t> int32() const;            // absent when the number does not fit
    const std::string* string() const { return std::get_if<std::string>(&v_); }
    const Data* data() const { return std::get_if<Data>(&v_); }
    const Array* array() const { return std::get_if<Array>(&v_); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&v_); }

    // Dictionary lookup: null when this is not a dictionary or has no such key.
    const Value* find(const std::string& key) const;

    friend bool operator==(const Value&, const Value&) = default;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Data, Array, Dictionary> v_;
};

}  // namespace platform

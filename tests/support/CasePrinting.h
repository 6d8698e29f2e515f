#pragma once
// How a parameterised test prints its case, so that a failure and the test list say which case
// it was instead of a hex dump: a case with a `name` prints its name; any other plain struct
// prints its fields. A test file brings it in with `using vantelletest::PrintTo;` in the
// namespace of its case structs (argument-dependent lookup finds it there).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vantelletest {

namespace caseprinting {

struct AnyField {
    template <class T>
    operator T() const;
};

template <class T, std::size_t... I>
constexpr bool constructibleWith(std::index_sequence<I...>) {
    return requires { T{(void(I), AnyField{})...}; };
}

// The number of fields of an aggregate, up to 10 (0 when it cannot tell).
template <class T>
constexpr std::size_t fieldCount() {
    std::size_t count = 0;
    [&]<std::size_t... N>(std::index_sequence<N...>) {
        ((constructibleWith<T>(std::make_index_sequence<N + 1>()) ? count = N + 1 : count), ...);
    }(std::make_index_sequence<10>());
    return count;
}

template <class F>
std::string fieldText(const F& field) {
    if constexpr (std::is_enum_v<F>) return std::to_string(static_cast<long long>(field));
    else return ::testing::PrintToString(field);
}

template <class... F>
void printFields(std::ostream* os, const F&... fields) {
    const char* separator = "";
    ((*os << separator << fieldText(fields), separator = ", "), ...);
}

template <class T>
void printAggregate(const T& value, std::ostream* os) {
    constexpr std::size_t n = fieldCount<T>();
    *os << "{";
    if constexpr (n == 1) { const auto& [a] = value; printFields(os, a); }
    else if constexpr (n == 2) { const auto& [a, b] = value; printFields(os, a, b); }
    else if constexpr (n == 3) { const auto& [a, b, c] = value; printFields(os, a, b, c); }
    else if constexpr (n == 4) { const auto& [a, b, c, d] = value; printFields(os, a, b, c, d); }
    else if constexpr (n == 5) { const auto& [a, b, c, d, e] = value; printFields(os, a, b, c, d, e); }
    else if constexpr (n == 6) { const auto& [a, b, c, d, e, f] = value; printFields(os, a, b, c, d, e, f); }
    else if constexpr (n == 7) { const auto& [a, b, c, d, e, f, g] = value; printFields(os, a, b, c, d, e, f, g); }
    else if constexpr (n == 8) { const auto& [a, b, c, d, e, f, g, h] = value; printFields(os, a, b, c, d, e, f, g, h); }
    else *os << ::testing::PrintToString(static_cast<const void*>(&value));
    *os << "}";
}

template <class T>
concept Named = requires(const T& t) { std::string_view(t.name); };

}  // namespace caseprinting

template <class T>
    requires(std::is_aggregate_v<T> && std::is_class_v<T>)
void PrintTo(const T& value, std::ostream* os) {
    if constexpr (caseprinting::Named<T>) *os << std::string_view(value.name);
    else caseprinting::printAggregate(value, os);
}

}  // namespace vantelletest

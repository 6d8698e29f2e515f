#pragma once
// Closed enumerations stored by their string raw values. A type opts in by specialising
// RawEnumTraits with its cases in declaration order; construction from a raw value accepts only
// the exact text.
#include <array>
#include <optional>
#include <string_view>

namespace vantelle {

template <class E>
struct RawEnumCase {
    E value;
    std::string_view rawValue;
    std::string_view label;
};

template <class E>
struct RawEnumTraits;  // static constexpr std::array<RawEnumCase<E>, N> cases

template <class E>
constexpr auto allCases() {
    std::array<E, RawEnumTraits<E>::cases.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = RawEnumTraits<E>::cases[i].value;
    return out;
}

template <class E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
    for (const auto& c : RawEnumTraits<E>::cases)
        if (c.rawValue == text) return c.value;
    return std::nullopt;
}

template <class E>
constexpr std::string_view rawValue(E value) {
    for (const auto& c : RawEnumTraits<E>::cases)
        if (c.value == value) return c.rawValue;
    return {};
}

template <class E>
constexpr std::string_view label(E value) {
    for (const auto& c : RawEnumTraits<E>::cases)
        if (c.value == value) return c.label;
    return {};
}

// The identifier of a case is its raw value.
template <class E>
constexpr std::string_view id(E value) {
    return rawValue(value);
}

}  // namespace vantelle

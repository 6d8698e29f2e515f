/*
 * Reads a dynamically typed value without throwing: a kind mismatch gives an absent result or
 * null. The other integer readers go through int64(), and so share its truncation and range check.
 */
#include "platform/system/Values.h"

#include <cmath>
#include <limits>

namespace platform {

std::optional<bool> Value::boolean() const {
    if (auto* b = std::get_if<bool>(&v_)) return *b;
    return std::nullopt;
}

std::optional<double> Value::number() const {
    if (auto* i = std::get_if<std::int64_t>(&v_)) return double(*i);
    if (auto* d = std::get_if<double>(&v_)) return *d;
    return std::nullopt;
}

std::optional<std::int64_t> Value::int64() const {
    if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
    if (auto* d = std::get_if<double>(&v_)) {
        // Checked before the cast, which is undefined for NaN or out-of-range reals. The bounds
        // differ because -2^63 fits in 64 signed bits and 2^63 does not.
        if (!std::isfinite(*d) || *d >= 9.2233720368547758e18 || *d < -9.2233720368547758e18) return std::nullopt;
        return std::int64_t(*d);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> Value::uint64() const {
    if (auto i = int64()) return std::uint64_t(*i);
    return std::nullopt;
}

std::optional<std::uint32_t> Value::uint32() const {
    auto i = int64();
    // Reals are already truncated here, so -0.5 reads as 0, while -1 is absent.
    if (!i || *i < 0 || *i > std::int64_t(std::numeric_limits<std::uint32_t>::max())) return std::nullopt;
    return std::uint32_t(*i);
}

std::optional<std::int32_t> Value::int32() const {
    auto i = int64();
    if (!i || *i < std::numeric_limits<std::int32_t>::min() || *i > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return std::int32_t(*i);
}

// The pointer refers into this value's own dictionary and must not outlive it.
const Value* Value::find(const std::string& key) const {
    auto* d = dictionary();
    if (!d) return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

}  // namespace platform

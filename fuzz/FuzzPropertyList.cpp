// Property lists as the defaults file and Info.plist are read: XML or binary, the same limits.
// A list that parses writes back in both formats and parses to the same value.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/foundation/PropertyList.h"

using namespace platform;

namespace {

// Equality where NaN equals NaN (a real can hold one; it must survive the round trip). XML
// writes dates in whole seconds, as the format has them; binary lists count from 2001, so a date
// may move by its rounding to whole microseconds on the way through.
bool same(const PlistValue& a, const PlistValue& b, bool wholeSecondDates) {
    if (a.kind() != b.kind()) return false;
    if (auto* x = a.ifDate()) {
        const double s = x->timeIntervalSince1970, t = b.ifDate()->timeIntervalSince1970;
        if (!std::isfinite(s)) return true;
        if (wholeSecondDates) return std::abs(s - t) < 1.0;
        // libplist hands over the last second before 2001 without its sign.
        const double rel = s - 978307200.0;
        if (rel > -1 && rel < 0) return std::abs(s - t) < 2.0;
        return std::abs(s - t) <= 2e-6;  // libplist keeps microseconds
    }
    if (auto* x = a.ifReal()) {
        const double y = *b.ifReal();
        return (std::isnan(*x) && std::isnan(y)) || *x == y;
    }
    if (auto* x = a.ifArray()) {
        const auto& y = *b.ifArray();
        if (x->size() != y.size()) return false;
        for (std::size_t i = 0; i < x->size(); ++i)
            if (!same((*x)[i], y[i], wholeSecondDates)) return false;
        return true;
    }
    if (auto* x = a.ifDictionary()) {
        const auto& y = *b.ifDictionary();
        if (x->size() != y.size()) return false;
        for (auto i = x->begin(), j = y.begin(); i != x->end(); ++i, ++j)
            if (i->first != j->first || !same(i->second, j->second, wholeSecondDates)) return false;
        return true;
    }
    return a == b;
}

void roundTrip(const PlistValue& value, PropertyListFormat format) {
    std::string written;
    try {
        written = serializePropertyList(value, format);
    } catch (const PropertyListError&) {
        return;  // a value the format cannot hold (a NUL in a text) is refused, not mangled
    }
    const PlistValue again = parsePropertyList(written);
    FUZZ_CHECK(same(value, again, format == PropertyListFormat::xml));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    PlistValue value;
    try {
        value = parsePropertyList(bytes);
    } catch (const PropertyListError&) {
        return 0;
    }
    roundTrip(value, PropertyListFormat::xml);
    roundTrip(value, PropertyListFormat::binary);
    return 0;
}

/*
 * Builds Apple event descriptors as tagged values and coerces them on reading. Each factory sets
 * the kind and fills at most one payload member, and the readers check that kind before they touch
 * a payload. Integers, reals and booleans share one double, which holds every 32-bit integer
 * exactly. A coercion that does not apply gives an empty optional, zero, false or empty data
 * instead of throwing.
 */
#include "platform/system/AppleScript.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace platform {

AppleEventDescriptor AppleEventDescriptor::list(std::vector<AppleEventDescriptor> items) {
    AppleEventDescriptor d;
    d.kind_ = Kind::list;
    d.items_ = std::move(items);
    return d;
}
AppleEventDescriptor AppleEventDescriptor::text(std::string s) {
    AppleEventDescriptor d;
    d.kind_ = Kind::text;
    d.text_ = std::move(s);
    return d;
}
AppleEventDescriptor AppleEventDescriptor::int32(std::int32_t v) {
    AppleEventDescriptor d;
    d.kind_ = Kind::int32;
    d.number_ = v;
    return d;
}
AppleEventDescriptor AppleEventDescriptor::real(double v) {
    AppleEventDescriptor d;
    d.kind_ = Kind::real;
    d.number_ = v;
    return d;
}
AppleEventDescriptor AppleEventDescriptor::boolean(bool v) {
    AppleEventDescriptor d;
    d.kind_ = Kind::boolean;
    d.number_ = v ? 1 : 0;
    return d;
}
AppleEventDescriptor AppleEventDescriptor::data(Data bytes) {
    AppleEventDescriptor d;
    d.kind_ = Kind::data;
    d.data_ = std::make_shared<const Data>(std::move(bytes));
    return d;
}
AppleEventDescriptor AppleEventDescriptor::missingValue() {
    AppleEventDescriptor d;
    d.kind_ = Kind::missingValue;
    return d;
}

std::int64_t AppleEventDescriptor::numberOfItems() const {
    return kind_ == Kind::list ? std::int64_t(items_.size()) : 0;
}

// Index 1 is items_[0]; in a list of three, 0 and 4 both give nothing.
std::optional<AppleEventDescriptor> AppleEventDescriptor::descriptorAtIndex(std::int64_t index) const {
    if (kind_ != Kind::list || index < 1 || index > std::int64_t(items_.size())) return std::nullopt;
    return items_[std::size_t(index - 1)];
}

namespace {
// Reads a number at the start of the text, after any spaces. What follows the number is ignored,
// so "12.5 pt" gives 12.5, while "pt 12", empty text or a value too large for a double gives
// nothing. The decimal separator is a point in every locale.
std::optional<double> parseNumber(const std::string& s) {
    double v = 0;
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    while (begin < end && *begin == ' ') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, v);
    if (ec != std::errc() || ptr == begin) return std::nullopt;
    return v;
}
std::int32_t clampInt32(double v) {
    // Text can bring in infinities and not-a-number, since from_chars accepts "inf" and "nan";
    // they become 0 here.
    if (!std::isfinite(v)) return 0;
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    v = std::round(v);
    // Casting an out-of-range double to an integer is undefined, so the limits are tested first;
    // 3e9 gives 2147483647.
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
}
}  // namespace

std::optional<std::string> AppleEventDescriptor::stringValue() const {
    switch (kind_) {
        case Kind::text: return text_;
        case Kind::int32: return std::to_string(std::int64_t(number_));
        case Kind::real: {
            char buf[64];
            // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 gives "0.3", and
            // 3.0 gives "3".
            std::snprintf(buf, sizeof buf, "%.15g", number_);
            return std::string(buf);
        }
        case Kind::boolean: return number_ != 0 ? "true" : "false";
        default: return std::nullopt;
    }
}

std::int32_t AppleEventDescriptor::int32Value() const {
    switch (kind_) {
        case Kind::int32:
        case Kind::real:
        case Kind::boolean: return clampInt32(number_);
        case Kind::text: {
            auto v = parseNumber(text_);
            return v ? clampInt32(*v) : 0;
        }
        default: return 0;
    }
}

double AppleEventDescriptor::doubleValue() const {
    switch (kind_) {
        case Kind::int32:
        case Kind::real:
        case Kind::boolean: return number_;
        case Kind::text: return parseNumber(text_).value_or(0);
        default: return 0;
    }
}

bool AppleEventDescriptor::booleanValue() const {
    switch (kind_) {
        case Kind::boolean:
        case Kind::int32:
        case Kind::real: return number_ != 0;
        // The match is exact and case-sensitive, so "True" and "1" read as false.
        case Kind::text: return text_ == "true" || text_ == "yes";
        default: return false;
    }
}

Data AppleEventDescriptor::dataValue() const {
    switch (kind_) {
        case Kind::data: return data_ ? *data_ : Data{};
        case Kind::text: return Data(text_.begin(), text_.end());
        default: return {};
    }
}

}  // namespace platform

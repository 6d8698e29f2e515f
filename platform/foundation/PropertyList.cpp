/*
 * Reads and writes property lists with libplist, converting between its node trees and PlistValue.
 * On reading, the size is checked first, then a walk over the raw bytes bounds the nesting,
 * refuses NUL characters that libplist cannot take and saturates oversized integers; after that
 * libplist parses the bytes, and fromNode copies its tree into values. On writing, toNode builds a
 * tree that libplist turns into XML or binary. Failures surface as PropertyListError, and owning
 * handles free the libplist trees when one is thrown midway.
 */
#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Files.h"

namespace platform {

namespace {

// Property-list dates count from 2001-01-01 00:00:00 UTC.
constexpr double referenceDateOffset = 978307200.0;

// Frees a node together with its children, so a handle may hold only a root, or a container not
// yet attached to a parent. After attaching, the parent owns the node.
struct PlistFree {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistHandle = std::unique_ptr<void, PlistFree>;

// For the dictionary iterator and the key strings, which libplist allocates with malloc and leaves
// to its caller to free.
struct MallocFree {
    void operator()(void* p) const { std::free(p); }
};

// Strings and dictionary keys pass through here in both directions, on reading and on writing.
std::string repairText(std::string_view in) { return files::repairingUTF8(in); }

PropertyListError tooDeep() { return PropertyListError("The property list is nested too deeply."); }
PropertyListError nulInKey() { return PropertyListError("A key of the property list holds a NUL character."); }

// ---- Checks on the bytes before libplist sees them. libplist builds (and frees) its tree
// recursively, so a deeply nested file would overflow the stack there; the nesting is measured
// first. The same walks find integers outside 64 bits, which libplist wraps (20 nines read as
// -1), and write them saturated instead.

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

// The integer text libplist would read (sign, then strtoull with base 0), when it lies outside
// the 64-bit range: the nearest end of the range as text. Nothing when it fits or is not a number.
std::optional<std::string> saturatedIntegerText(std::string_view s) {
    // The sign is noted and removed, so the digits are gathered as an unsigned magnitude and the
    // sign matters again only in the range tests at the end.
    const bool negative = !s.empty() && s.front() == '-';
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
    // The prefix picks the base as strtoull does for base 0: "0x1F" is hexadecimal, "017" is
    // octal, "17" is decimal. A lone "0" is taken as octal, which still gives 0.
    unsigned base = 10;
    if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (!s.empty() && s[0] == '0') {
        base = 8;
    }
    // A character that is no digit maps to 99, which is below no base, and so gives -1. A digit
    // too large for the base does the same: "8" ends an octal number.
    auto digit = [base](char c) -> int {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
        return d < int(base) ? d : -1;
    };
    std::uint64_t magnitude = 0;
    bool overflow = false, any = false;
    for (char c : s) {
        const int d = digit(c);
        if (d < 0) break;
        any = true;
        // The test is rearranged to divide, because magnitude * base + d could itself wrap. Once
        // the flag is set the magnitude no longer means anything, and the flag alone decides
        // below.
        if (magnitude > (UINT64_MAX - std::uint64_t(d)) / base) overflow = true;
        else magnitude = magnitude * base + std::uint64_t(d);
    }
    if (!any) return std::nullopt;
    constexpr std::uint64_t top = std::uint64_t(int64Max);
    // The negative side reaches one further than the positive: 9223372036854775808 fits with a
    // minus sign, but without one it becomes 9223372036854775807.
    if (negative && (overflow || magnitude > top + 1)) return "-9223372036854775808";
    if (!negative && (overflow || magnitude > top)) return "9223372036854775807";
    return std::nullopt;
}

// A tag name ends at white space, "/" or ">", so "<array/>" and "<dict a='b'>" yield "array" and
// "dict".
bool isNameChar(char c) { return c != '>' && c != '/' && c != ' ' && c != '\t' && c != '\n' && c != '\r'; }

// Counts the open `array` and `dict` elements. What lies in comments, CDATA sections and
// declarations never closes an element but may open one, so the count errs only high.
// Returns the text with out-of-range integers saturated, or nothing when it is unchanged.
// XML may not hold the character 0, written or referenced (&#0; &#x0;); libplist would put it
// into a key and then abort on it.
void refuseNUL(std::string_view x) {
    if (x.find('\0') != std::string_view::npos) throw PropertyListError("The property list holds a NUL character.");
    // Looks for references made of zeros alone. "&#00;" and "&#x0;" are refused, while in "&#10;"
    // the scan stops at the 1, which is not the semicolon, and the reference passes.
    for (std::size_t i = x.find("&#"); i != std::string_view::npos; i = x.find("&#", i + 2)) {
        std::size_t k = i + 2;
        const bool hex = k < x.size() && (x[k] == 'x' || x[k] == 'X');
        if (hex) ++k;
        const std::size_t digits = k;
        while (k < x.size() && x[k] == '0') ++k;
        // At least one zero must have been read, so "&#;" is not taken for a NUL here.
        if (k > digits && k < x.size() && x[k] == ';') throw PropertyListError("The property list holds a NUL character.");
    }
}

std::optional<std::string> checkXML(std::string_view x, int maxDepth) {
    refuseNUL(x);
    // With maxDepth 2 the limit is 3: three containers inside one another pass, and opening a
    // fourth throws.
    const long limit = long(maxDepth) + 1;  // the root container itself is at depth 0
    long depth = 0;
    std::vector<bool> open;  // the open containers, innermost last: true for an array
    std::string rewritten;
    // The position in x up to which text has gone into rewritten. It stays 0 as long as no integer
    // had to be replaced.
    std::size_t copied = 0;
    // Moves past a section and returns the position after its end marker, or the end of the text
    // if the marker is absent. Container openings inside are added to depth but not to the open
    // list, so no later closing tag takes them off again.
    auto skip = [&](std::size_t from, std::string_view end) {
        const std::size_t e = x.find(end, from);
        const std::size_t stop = e == std::string_view::npos ? x.size() : e + end.size();
        const std::string_view inside = x.substr(from, stop - from);
        for (std::string_view open : {std::string_view("<array"), std::string_view("<dict")})
            for (std::size_t k = inside.find(open); k != std::string_view::npos; k = inside.find(open, k + 1))
                if (++depth > limit) throw tooDeep();
        return stop;
    };
    std::size_t i = 0;
    while ((i = x.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = x.substr(i);
        if (rest.starts_with("<!--")) { i = skip(i + 4, "-->"); continue; }
        if (rest.starts_with("<![CDATA[")) { i = skip(i + 9, "]]>"); continue; }
        if (rest.starts_with("<?")) { i = skip(i + 2, "?>"); continue; }
        // Must come after the comment and CDATA tests, since both of those also start with "<!"
        // but end at a longer marker.
        if (rest.starts_with("<!")) { i = skip(i + 2, ">"); continue; }
        const bool closing = rest.size() > 1 && rest[1] == '/';
        const std::size_t nameStart = i + 1 + (closing ? 1 : 0);
        std::size_t nameEnd = nameStart;
        while (nameEnd < x.size() && isNameChar(x[nameEnd])) ++nameEnd;
        const std::string_view name = x.substr(nameStart, nameEnd - nameStart);
        const std::size_t close = x.find('>', nameEnd);
        // No ">" follows, so no further tag can be complete and the walk ends; whether the text is
        // acceptable is left to libplist.
        if (close == std::string_view::npos) break;
        // A self-closing container holds nothing, so it neither opens a level nor waits for a
        // closing tag.
        const bool empty = x[close - 1] == '/';
        if (name == "array" || name == "dict") {
            // A closing tag counts only when it closes the innermost open element, so stray ones
            // cannot hide the depth.
            const bool isArray = name == "array";
            if (closing) {
                if (!open.empty() && open.back() == isArray) {
                    open.pop_back();
                    --depth;
                }
            } else if (!empty) {
                open.push_back(isArray);
                if (++depth > limit) throw tooDeep();
            }
        } else if (name == "integer" && !closing && !empty) {
            // The number is whatever stands between the tag and the next "<".
            const std::size_t end = x.find('<', close + 1);
            if (end != std::string_view::npos) {
                if (auto saturated = saturatedIntegerText(x.substr(close + 1, end - close - 1))) {
                    // Copies everything since the last replacement, up to and including the ">" of
                    // this tag, then the new number. Copying resumes at the "<" after the old
                    // digits, so the rest of the document stays byte for byte the same.
                    rewritten.append(x.substr(copied, close + 1 - copied));
                    rewritten += *saturated;
                    copied = end;
                }
            }
        }
        i = close + 1;
    }
    if (copied == 0) return std::nullopt;
    // Adds the tail behind the last replaced integer.
    rewritten.append(x.substr(copied));
    return rewritten;
}

// The bytes 01 02 give 258. Callers pass at most 8 bytes; with more, the leading ones would be
// shifted out.
std::uint64_t readBigEndian(const unsigned char* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < n; ++k) v = v << 8 | p[k];
    return v;
}

// Walks the object references from the top object with an explicit stack. Every value reached
// counts, shared ones each time (libplist copies them), so a file cannot make it build an
// exponential tree either. Saturates 128-bit integers in place.
constexpr std::size_t maxBinaryValues = 1'000'000;

// Takes the bytes as mutable because it patches large integers in them, so the caller has to pass
// a copy of its own. The checks keep every read inside the buffer, whatever the offsets and counts
// in the file say.
void checkBinary(std::string& bytes, int maxDepth) {
    auto bad = [] { return PropertyListError("The data is not a readable binary property list."); };
    auto* d = reinterpret_cast<unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    // Room for the 8 bytes of header and the 32 of trailer; without this, the trailer pointer
    // below could lie before the buffer.
    if (n < 8 + 32) throw bad();
    const unsigned char* trailer = d + n - 32;
    const std::size_t offsetSize = trailer[6], refSize = trailer[7];
    const std::uint64_t objectCount = readBigEndian(trailer + 8, 8);
    const std::uint64_t top = readBigEndian(trailer + 16, 8);
    const std::uint64_t tableOffset = readBigEndian(trailer + 24, 8);
    const std::size_t objectsEnd = n - 32;
    // Proves that the offset table lies wholly between header and trailer. The order counts:
    // tableOffset is compared with objectsEnd before the subtraction, which could otherwise wrap,
    // and the division avoids a product of objectCount and offsetSize that could overflow.
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || objectCount == 0 || top >= objectCount ||
        tableOffset < 8 || tableOffset > objectsEnd || objectCount > (objectsEnd - tableOffset) / offsetSize)
        throw bad();
    // Turns an object number into its byte position. The position is below tableOffset, so the
    // marker byte can be read, and the subtractions of the form tableOffset - at cannot wrap.
    auto objectAt = [&](std::uint64_t index) -> std::size_t {
        if (index >= objectCount) throw bad();
        const std::uint64_t at = readBigEndian(d + tableOffset + index * offsetSize, offsetSize);
        if (at < 8 || at >= tableOffset) throw bad();
        return std::size_t(at);
    };
    // Whether the object at `at` is a text (ASCII or UTF-16) with a NUL character in it.
    auto stringHoldsNUL = [&](std::size_t at) {
        const unsigned type = d[at] >> 4;
        if (type != 0x5 && type != 0x6) return false;
        std::uint64_t length = d[at] & 0xF;
        ++at;
        // A low half of 0xF means that the length follows as an integer of its own, whose marker
        // gives the size as a power of two: marker 0x11 means 2 bytes.
        if (length == 0xF) {
            if (tableOffset - at < 1 || (d[at] >> 4) != 0x1 || (d[at] & 0xF) > 3) throw bad();
            const std::size_t size = std::size_t(1) << (d[at] & 0xF);
            if (tableOffset - at - 1 < size) throw bad();
            length = readBigEndian(d + at + 1, size);
            at += 1 + size;
        }
        // A UTF-16 length counts units of two bytes, so the room is halved instead of the length
        // doubled, which could overflow.
        if (length > (tableOffset - at) / (type == 0x6 ? 2 : 1)) throw bad();
        if (type == 0x5) return std::memchr(d + at, 0, std::size_t(length)) != nullptr;
        // A unit is NUL only when both of its bytes are 0; "A" is 00 41 and must pass.
        for (std::uint64_t k = 0; k < length; ++k)
            if (d[at + 2 * k] == 0 && d[at + 2 * k + 1] == 0) return true;
        return false;
    };
    struct Pending {
        std::uint64_t index;
        int depth;
    };
    // Each entry carries its own depth, so the walk needs no recursion. A container that refers
    // back to an ancestor needs no separate test: every turn of the cycle goes one level deeper
    // until the depth limit, or the limit on values, throws.
    std::vector<Pending> stack{{top, 0}};
    std::size_t visited = 0;
    while (!stack.empty()) {
        const Pending p = stack.back();
        stack.pop_back();
        if (p.depth > maxDepth) throw tooDeep();
        if (++visited > maxBinaryValues) throw PropertyListError("The property list holds too many values.");
        std::size_t at = objectAt(p.index);
        const unsigned type = d[at] >> 4, info = d[at] & 0xF;
        if (type == 0x1 && info == 4) {  // a 16-byte integer
            if (tableOffset - at < 17) throw bad();
            unsigned char* v = d + at + 1;
            const std::uint64_t high = readBigEndian(v, 8), low = readBigEndian(v + 8, 8);
            const bool negative = high >> 63;
            // The value fits in 64 bits when the upper half merely repeats the sign: all zeros
            // over a low half with its top bit clear, or all ones over a low half with it set.
            const bool fits = (high == 0 && low <= std::uint64_t(int64Max)) || (high == UINT64_MAX && low > std::uint64_t(int64Max));
            if (!fits) {
                // The negative end is the pattern 0x80 followed by zeros under eight FF bytes, the
                // positive end 0x7F followed by FF under eight zeros. The object keeps its 16-byte
                // size, so no offset changes.
                const std::uint64_t saturated = negative ? std::uint64_t(int64Max) + 1 : std::uint64_t(int64Max);
                for (int k = 0; k < 8; ++k) v[k] = negative ? 0xFF : 0;
                for (int k = 0; k < 8; ++k) v[8 + k] = std::uint8_t(saturated >> (56 - 8 * k));
            }
            continue;
        }
        if (type != 0xA && type != 0xC && type != 0xD) continue;  // not a container
        std::uint64_t count = info;
        ++at;
        // The same long form of the count as for texts above.
        if (info == 0xF) {
            if (tableOffset - at < 1 || (d[at] >> 4) != 0x1 || (d[at] & 0xF) > 3) throw bad();
            const std::size_t size = std::size_t(1) << (d[at] & 0xF);
            if (tableOffset - at - 1 < size) throw bad();
            count = readBigEndian(d + at + 1, size);
            at += 1 + size;
        }
        // A dictionary stores its key references first and then as many value references. The
        // doubling can wrap for a huge count, but such a count is larger than tableOffset and is
        // refused by the first test below.
        const std::uint64_t refs = type == 0xD ? 2 * count : count;
        if (count > tableOffset || refs > (tableOffset - at) / refSize) throw bad();
        // libplist aborts on a key with a NUL inside (it checks the key's length against strlen).
        if (type == 0xD)
            for (std::uint64_t k = 0; k < count; ++k)
                if (stringHoldsNUL(objectAt(readBigEndian(d + at + k * refSize, refSize)))) throw nulInKey();
        // Keys are pushed as well as values, so both count towards the number of values and have
        // their depth checked.
        for (std::uint64_t k = 0; k < refs; ++k) stack.push_back({readBigEndian(d + at + k * refSize, refSize), p.depth + 1});
        // Checked after each container, so many wide containers cannot pile up entries long before
        // they are visited.
        if (stack.size() > maxBinaryValues) throw PropertyListError("The property list holds too many values.");
    }
}

// Copies a libplist node and everything below it into a value; the nodes stay owned by the tree.
// It recurses, and the depth test bounds that for both formats.
PlistValue fromNode(plist_t node, int depth, const PropertyListLimits& limits) {
    if (depth > limits.maxDepth) throw tooDeep();
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return PlistValue(v != 0);
    }
    case PLIST_UINT: {
        // libplist keeps every integer in 64 bits; negative values come back two's complement.
        std::uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return PlistValue(static_cast<std::int64_t>(v));
    }
    case PLIST_UID: {
        std::uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return PlistValue(v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return PlistValue(v);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        std::uint64_t length = 0;
        const char* p = plist_get_string_ptr(node, &length);
        return PlistValue(repairText(p ? std::string_view(p, length) : std::string_view()));
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const char* p = plist_get_data_ptr(node, &length);
        PlistValue::Data data;
        // An absent pointer or a length of 0 leaves the data empty.
        if (p && length) data.assign(reinterpret_cast<const std::uint8_t*>(p), reinterpret_cast<const std::uint8_t*>(p) + length);
        return PlistValue(std::move(data));
    }
    case PLIST_DATE: {
        std::int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // libplist splits a date before 2001 into seconds rounded toward zero and the fraction's
        // magnitude (a date less than a second before 2001 loses its sign there).
        const double fraction = std::abs(usec) / 1e6;
        // The fraction has to go the same way as the seconds: -1 second and 500000 microseconds
        // mean -1.5, which gives 978307198.5 since 1970.
        return PlistValue(Date{referenceDateOffset + sec + (sec < 0 ? -fraction : fraction)});
    }
    case PLIST_ARRAY: {
        PlistValue::Array array;
        std::uint32_t n = plist_array_get_size(node);
        array.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) array.push_back(fromNode(plist_array_get_item(node, i), depth + 1, limits));
        return PlistValue(std::move(array));
    }
    case PLIST_DICT: {
        PlistValue::Dictionary dict;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        // Frees the iterator on every way out, including a throw from a nested fromNode.
        std::unique_ptr<void, MallocFree> iterGuard(it);
        while (true) {
            char* rawKey = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &rawKey, &value);
            // Each round hands over a new key string, which is owned before the value is read, so
            // a throw does not leak it.
            std::unique_ptr<char, MallocFree> key(rawKey);
            // libplist signals the end of the dictionary by leaving the value null.
            if (!value) break;
            // Repairing can make two different keys equal; the later one then replaces the
            // earlier.
            dict.insert_or_assign(repairText(key ? key.get() : ""), fromNode(value, depth + 1, limits));
        }
        return PlistValue(std::move(dict));
    }
    default:
        throw PropertyListError("The property list holds a value of an unknown kind.");
    }
}

// libplist takes text as C strings and would silently cut it at a NUL.
const std::string& withoutNUL(const std::string& text) {
    // Returns its argument by reference, so a temporary passed in is valid only to the end of the
    // full expression, as in the string case of toNode.
    if (text.find('\0') != std::string::npos)
        throw PropertyListError("A text holds a NUL character, which a property list cannot store.");
    return text;
}

// Builds a node that the caller owns and must free or attach to a parent. The depth test bounds
// the recursion and matches the one in fromNode, so with the same limits a value that can be
// written is not too deep to be read back.
plist_t toNode(const PlistValue& value, int depth, const PropertyListLimits& limits) {
    if (depth > limits.maxDepth) throw PropertyListError("The value is nested too deeply for a property list.");
    switch (value.kind()) {
    case PlistValue::Kind::boolean:
        return plist_new_bool(*value.ifBool() ? 1 : 0);
    case PlistValue::Kind::integer:
        return plist_new_uint(static_cast<std::uint64_t>(*value.ifInteger()));
    case PlistValue::Kind::real:
        return plist_new_real(*value.ifReal());
    case PlistValue::Kind::string:
        return plist_new_string(withoutNUL(repairText(*value.ifString())).c_str());
    case PlistValue::Kind::data: {
        const auto& d = *value.ifData();
        return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
    }
    case PlistValue::Kind::date: {
        const double rel = value.ifDate()->timeIntervalSince1970 - referenceDateOffset;
        // libplist keeps dates as 32-bit seconds from 2001: anything else would be written as
        // another date.
        const double whole = std::floor(rel);
        constexpr double lo = std::numeric_limits<std::int32_t>::min();
        constexpr double hi = std::numeric_limits<std::int32_t>::max();
        // The finite test is needed beside the bounds, because NaN compares false with both and
        // would reach the integer cast.
        if (!std::isfinite(rel) || whole < lo || whole > hi)
            throw PropertyListError("A date of the property list lies outside the years 1933 to 2068 that can be written.");
        // floor keeps the fraction from going negative before 2001 too: -1.5 becomes -2 seconds
        // and 500000 microseconds.
        auto usec = static_cast<std::int32_t>(std::lround((rel - whole) * 1e6));
        // A fraction such as 0.9999997 rounds up to 1000000, a full second; it is held at the last
        // microsecond instead.
        if (usec >= 1000000) usec = 999999;
        if (usec < 0) usec = 0;
        return plist_new_date(static_cast<std::int32_t>(whole), usec);
    }
    case PlistValue::Kind::array: {
        PlistHandle array(plist_new_array());
        // toNode finishes before the append, which then gives the item to the array. If a later
        // item throws, the handle frees the array with all items added so far.
        for (const auto& item : *value.ifArray()) plist_array_append_item(array.get(), toNode(item, depth + 1, limits));
        return array.release();
    }
    case PlistValue::Kind::dictionary: {
        PlistHandle dict(plist_new_dict());
        for (const auto& [key, item] : *value.ifDictionary()) {
            const std::string name = repairText(key);
            withoutNUL(name);  // before the value's node exists, which would leak on the throw
            plist_dict_set_item(dict.get(), name.c_str(), toNode(item, depth + 1, limits));
        }
        // Gives up ownership only when the dictionary is complete; the caller takes it over.
        return dict.release();
    }
    }
    // Reached only by a kind outside the enumeration, since each case above returns or throws.
    return plist_new_bool(0);
}

// Treats two NaNs as equal, unlike ==, so that a value holding a NaN still equals its own copy.
bool sameReal(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Appends to one shared string through the whole recursion. Quotes inside strings and keys are not
// escaped, so the result is for people to read and not for parsing back.
void describe(const PlistValue& v, std::string& out) {
    char buf[64];
    switch (v.kind()) {
    case PlistValue::Kind::boolean: out += *v.ifBool() ? "true" : "false"; break;
    case PlistValue::Kind::integer: out += std::to_string(*v.ifInteger()); break;
    case PlistValue::Kind::real:
        // 17 significant digits tell any two doubles apart, at the price of longer text: 0.1 shows
        // as 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "%.17g", *v.ifReal());
        out += buf;
        break;
    case PlistValue::Kind::string: out += '"' + *v.ifString() + '"'; break;
    case PlistValue::Kind::data: out += "<" + std::to_string(v.ifData()->size()) + " bytes>"; break;
    case PlistValue::Kind::date:
        // snprintf cuts a date too long for buf instead of writing past it.
        std::snprintf(buf, sizeof buf, "@%.6f", v.ifDate()->timeIntervalSince1970);
        out += buf;
        break;
    case PlistValue::Kind::array: {
        out += '[';
        bool first = true;
        for (const auto& e : *v.ifArray()) {
            if (!first) out += ", ";
            first = false;
            describe(e, out);
        }
        out += ']';
        break;
    }
    case PlistValue::Kind::dictionary: {
        out += '{';
        bool first = true;
        for (const auto& [k, e] : *v.ifDictionary()) {
            if (!first) out += ", ";
            first = false;
            out += '"' + k + "\": ";
            describe(e, out);
        }
        out += '}';
        break;
    }
    }
}

}  // namespace

// The range constructor of Array makes one string value from each element, in order.
PlistValue::PlistValue(const std::vector<std::string>& strings) : storage_(Array(strings.begin(), strings.end())) {}

// All or nothing: one element that is not a string gives none, whereas an empty array gives an
// empty list.
std::optional<std::vector<std::string>> PlistValue::stringList() const {
    const Array* array = ifArray();
    if (!array) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(array->size());
    for (const auto& e : *array) {
        const std::string* s = e.ifString();
        if (!s) return std::nullopt;
        out.push_back(*s);
    }
    return out;
}

bool operator==(const PlistValue& a, const PlistValue& b) {
    // Different kinds are never equal, so integer 1 and real 1.0 differ. The test also makes the
    // dereferences below valid, as both sides then hold the alternative asked for.
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case PlistValue::Kind::boolean: return *a.ifBool() == *b.ifBool();
    case PlistValue::Kind::integer: return *a.ifInteger() == *b.ifInteger();
    case PlistValue::Kind::real: return sameReal(*a.ifReal(), *b.ifReal());
    case PlistValue::Kind::string: return *a.ifString() == *b.ifString();
    case PlistValue::Kind::data: return *a.ifData() == *b.ifData();
    case PlistValue::Kind::date:
        return sameReal(a.ifDate()->timeIntervalSince1970, b.ifDate()->timeIntervalSince1970);
    // The container compares its elements with this same operator, so the NaN rule holds at every
    // level.
    case PlistValue::Kind::array: return *a.ifArray() == *b.ifArray();
    case PlistValue::Kind::dictionary: return *a.ifDictionary() == *b.ifDictionary();
    }
    return false;
}

std::string PlistValue::debugDescription() const {
    std::string out;
    describe(*this, out);
    return out;
}

const char* toString(PlistValue::Kind kind) {
    switch (kind) {
    case PlistValue::Kind::boolean: return "boolean";
    case PlistValue::Kind::integer: return "integer";
    case PlistValue::Kind::real: return "real";
    case PlistValue::Kind::string: return "string";
    case PlistValue::Kind::data: return "data";
    case PlistValue::Kind::date: return "date";
    case PlistValue::Kind::array: return "array";
    case PlistValue::Kind::dictionary: return "dictionary";
    }
    return "unknown";
}

// Looks at the first six characters and the minimum length, not at the version that follows.
// Whatever fails here is parsed as XML.
bool isBinaryPropertyList(std::string_view bytes) { return bytes.size() >= 8 && bytes.substr(0, 6) == "bplist"; }

PlistValue parsePropertyList(std::string_view bytes, PropertyListLimits limits) {
    // libplist takes 32-bit lengths, so the second bound holds even when maxBytes is set higher;
    // without it the casts below would cut the size.
    if (bytes.size() > limits.maxBytes || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        throw PropertyListError("The property list is too large (" + std::to_string(bytes.size()) + " bytes).");
    if (bytes.empty()) throw PropertyListError("The property list is empty.");
    plist_t raw = nullptr;
    if (isBinaryPropertyList(bytes)) {
        // The check may patch integers, and the caller's view is read-only, so it works on a copy,
        // which is then the one parsed.
        std::string checked(bytes);
        checkBinary(checked, limits.maxDepth);
        plist_from_bin(checked.data(), static_cast<std::uint32_t>(checked.size()), &raw);
    } else {
        // Must live as long as the view below, which points into it when a number was replaced.
        // Otherwise the caller's bytes are parsed without a copy.
        const std::optional<std::string> saturated = checkXML(bytes, limits.maxDepth);
        const std::string_view xml = saturated ? std::string_view(*saturated) : bytes;
        plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &raw);
    }
    // raw stays null when libplist cannot parse, which is how the failure is noticed. Otherwise
    // the handle frees the tree after the conversion, even if fromNode throws.
    PlistHandle root(raw);
    if (!root)
        throw PropertyListError(isBinaryPropertyList(bytes) ? "The data is not a readable binary property list."
                                                            : "The data is not a readable XML property list.");
    return fromNode(root.get(), 0, limits);
}

std::string serializePropertyList(const PlistValue& value, PropertyListFormat format, PropertyListLimits limits) {
    // The tree is needed only until the text is made; the handle frees it on return or on a throw.
    PlistHandle root(toNode(value, 0, limits));
    char* out = nullptr;
    std::uint32_t length = 0;
    if (format == PropertyListFormat::xml)
        plist_to_xml(root.get(), &out, &length);
    else
        plist_to_bin(root.get(), &out, &length);
    if (!out) throw PropertyListError("The value could not be written as a property list.");
    // Built with the explicit length, since binary output contains zero bytes, and copied before
    // the buffer goes back to libplist through the function that belongs to its format.
    std::string bytes(out, length);
    if (format == PropertyListFormat::xml)
        plist_to_xml_free(out);
    else
        plist_to_bin_free(out);
    return bytes;
}

}  // namespace platform

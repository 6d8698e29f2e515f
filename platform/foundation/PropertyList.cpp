#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/foundation/Files.h"

namespace platform {

namespace {

// Property-list dates count from 2001-01-01 00:00:00 UTC.
constexpr double referenceDateOffset = 978307200.0;

struct PlistFree {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistHandle = std::unique_ptr<void, PlistFree>;

struct MallocFree {
    void operator()(void* p) const { std::free(p); }
};

std::string repairText(std::string_view in) { return files::repairingUTF8(in); }

PlistValue fromNode(plist_t node, int depth, const PropertyListLimits& limits) {
    if (depth > limits.maxDepth) throw PropertyListError("The property list is nested too deeply.");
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
        if (p && length) data.assign(reinterpret_cast<const std::uint8_t*>(p), reinterpret_cast<const std::uint8_t*>(p) + length);
        return PlistValue(std::move(data));
    }
    case PLIST_DATE: {
        std::int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return PlistValue(Date{referenceDateOffset + sec + usec / 1e6});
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
        std::unique_ptr<void, MallocFree> iterGuard(it);
        while (true) {
            char* rawKey = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &rawKey, &value);
            std::unique_ptr<char, MallocFree> key(rawKey);
            if (!value) break;
            dict.insert_or_assign(repairText(key ? key.get() : ""), fromNode(value, depth + 1, limits));
        }
        return PlistValue(std::move(dict));
    }
    default:
        throw PropertyListError("The property list holds a value of an unknown kind.");
    }
}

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
        return plist_new_string(repairText(*value.ifString()).c_str());
    case PlistValue::Kind::data: {
        const auto& d = *value.ifData();
        return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
    }
    case PlistValue::Kind::date: {
        double rel = value.ifDate()->timeIntervalSince1970 - referenceDateOffset;
        if (!std::isfinite(rel)) rel = 0;
        double whole = std::floor(rel);
        constexpr double lo = std::numeric_limits<std::int32_t>::min();
        constexpr double hi = std::numeric_limits<std::int32_t>::max();
        if (whole < lo) whole = lo;
        if (whole > hi) whole = hi;
        auto usec = static_cast<std::int32_t>(std::lround((rel - whole) * 1e6));
        if (usec >= 1000000) usec = 999999;
        if (usec < 0) usec = 0;
        return plist_new_date(static_cast<std::int32_t>(whole), usec);
    }
    case PlistValue::Kind::array: {
        PlistHandle array(plist_new_array());
        for (const auto& item : *value.ifArray()) plist_array_append_item(array.get(), toNode(item, depth + 1, limits));
        return array.release();
    }
    case PlistValue::Kind::dictionary: {
        PlistHandle dict(plist_new_dict());
        for (const auto& [key, item] : *value.ifDictionary())
            plist_dict_set_item(dict.get(), repairText(key).c_str(), toNode(item, depth + 1, limits));
        return dict.release();
    }
    }
    return plist_new_bool(0);
}

bool sameReal(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void describe(const PlistValue& v, std::string& out) {
    char buf[64];
    switch (v.kind()) {
    case PlistValue::Kind::boolean: out += *v.ifBool() ? "true" : "false"; break;
    case PlistValue::Kind::integer: out += std::to_string(*v.ifInteger()); break;
    case PlistValue::Kind::real:
        std::snprintf(buf, sizeof buf, "%.17g", *v.ifReal());
        out += buf;
        break;
    case PlistValue::Kind::string: out += '"' + *v.ifString() + '"'; break;
    case PlistValue::Kind::data: out += "<" + std::to_string(v.ifData()->size()) + " bytes>"; break;
    case PlistValue::Kind::date:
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

PlistValue::PlistValue(const std::vector<std::string>& strings) : storage_(Array(strings.begin(), strings.end())) {}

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
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case PlistValue::Kind::boolean: return *a.ifBool() == *b.ifBool();
    case PlistValue::Kind::integer: return *a.ifInteger() == *b.ifInteger();
    case PlistValue::Kind::real: return sameReal(*a.ifReal(), *b.ifReal());
    case PlistValue::Kind::string: return *a.ifString() == *b.ifString();
    case PlistValue::Kind::data: return *a.ifData() == *b.ifData();
    case PlistValue::Kind::date:
        return sameReal(a.ifDate()->timeIntervalSince1970, b.ifDate()->timeIntervalSince1970);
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

bool isBinaryPropertyList(std::string_view bytes) { return bytes.size() >= 8 && bytes.substr(0, 6) == "bplist"; }

PlistValue parsePropertyList(std::string_view bytes, PropertyListLimits limits) {
    if (bytes.size() > limits.maxBytes || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        throw PropertyListError("The property list is too large (" + std::to_string(bytes.size()) + " bytes).");
    if (bytes.empty()) throw PropertyListError("The property list is empty.");
    plist_t raw = nullptr;
    if (isBinaryPropertyList(bytes))
        plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &raw);
    else
        plist_from_xml(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &raw);
    PlistHandle root(raw);
    if (!root)
        throw PropertyListError(isBinaryPropertyList(bytes) ? "The data is not a readable binary property list."
                                                            : "The data is not a readable XML property list.");
    return fromNode(root.get(), 0, limits);
}

std::string serializePropertyList(const PlistValue& value, PropertyListFormat format, PropertyListLimits limits) {
    PlistHandle root(toNode(value, 0, limits));
    char* out = nullptr;
    std::uint32_t length = 0;
    if (format == PropertyListFormat::xml)
        plist_to_xml(root.get(), &out, &length);
    else
        plist_to_bin(root.get(), &out, &length);
    if (!out) throw PropertyListError("The value could not be written as a property list.");
    std::string bytes(out, length);
    if (format == PropertyListFormat::xml)
        plist_to_xml_free(out);
    else
        plist_to_bin_free(out);
    return bytes;
}

}  // namespace platform

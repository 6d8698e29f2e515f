#pragma once
// Hand-built binary property lists: the shapes no writer makes (deep chains, shared and cyclic
// references, 128-bit integers).
#include <cstdint>
#include <string>
#include <vector>

namespace plistfixtures {

inline std::string bigEndian(std::uint64_t v, int bytes) {
    std::string out;
    for (int k = bytes - 1; k >= 0; --k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
    return out;
}

constexpr int refSize = 4;

// An array or dictionary object (dictionaries list their key references, then their values).
inline std::string container(unsigned char type, const std::vector<std::uint64_t>& refs, std::size_t count) {
    std::string out;
    if (count < 15) {
        out += static_cast<char>(type << 4 | count);
    } else {
        out += static_cast<char>(type << 4 | 0xF);
        out += static_cast<char>(0x13);
        out += bigEndian(count, 8);
    }
    for (auto r : refs) out += bigEndian(r, refSize);
    return out;
}
inline std::string array(const std::vector<std::uint64_t>& refs) { return container(0xA, refs, refs.size()); }
inline std::string dictionary(const std::vector<std::uint64_t>& keys, const std::vector<std::uint64_t>& values) {
    std::vector<std::uint64_t> refs = keys;
    refs.insert(refs.end(), values.begin(), values.end());
    return container(0xD, refs, keys.size());
}
inline std::string asciiString(const std::string& s) { return container(0x5, {}, s.size()) + s; }
inline std::string integer8(std::int64_t v) { return "\x13" + bigEndian(static_cast<std::uint64_t>(v), 8); }
inline std::string integer16(std::uint64_t high, std::uint64_t low) { return "\x14" + bigEndian(high, 8) + bigEndian(low, 8); }

// The file: object 0 is the top object.
inline std::string binaryPlist(const std::vector<std::string>& objects) {
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const auto& o : objects) {
        offsets.push_back(out.size());
        out += o;
    }
    const std::uint64_t table = out.size();
    for (auto o : offsets) out += bigEndian(o, 8);
    out += std::string(6, '\0');
    out += static_cast<char>(8);
    out += static_cast<char>(refSize);
    out += bigEndian(objects.size(), 8) + bigEndian(0, 8) + bigEndian(table, 8);
    return out;
}

// Arrays nested `depth` deep, each holding the next.
inline std::string nestedBinaryArrays(int depth) {
    std::vector<std::string> objects;
    for (int i = 0; i < depth - 1; ++i) objects.push_back(array({std::uint64_t(i + 1)}));
    objects.push_back(array({}));
    return binaryPlist(objects);
}

// A one-key dictionary.
inline std::string binaryDictionary(const std::string& key, const std::string& valueObject) {
    return binaryPlist({dictionary({1}, {2}), asciiString(key), valueObject});
}

}  // namespace plistfixtures

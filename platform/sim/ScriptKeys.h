#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// The keyboard the script language and the input driver share: key names, ANSI key codes and
// the characters a key types.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::sim {

struct KeyInfo {
    std::string_view name;
    std::uint16_t code;
    std::string_view plain;    // characters without shift
    std::string_view shifted;  // characters with shift
};

// The key of a name ("a", "escape", "f1"), or none.
const KeyInfo* findKey(std::string_view name);
// A typed character that needs shift on a US layout ("A", "<", "+").
const KeyInfo* findShifted(std::string_view ch);
std::string lowerASCII(std::string_view s);

}  // namespace platform::sim

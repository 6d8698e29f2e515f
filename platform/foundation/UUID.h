#pragma once
// A 128-bit universally unique identifier.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class UUID {
public:
    // Random (version 4, RFC 4122 variant), from the kernel's random source.
    static UUID random();
    // The standard text form: 32 hexadecimal digits, either case, grouped 8-4-4-4-12 by
    // hyphens, nothing before or after.
    static std::optional<UUID> parse(std::string_view text);

    explicit UUID(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
    // Upper-case text form, as Foundation writes it.
    std::string uuidString() const;

    friend auto operator<=>(const UUID&, const UUID&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace platform

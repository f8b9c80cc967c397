#pragma once

// A 128-bit universally unique identifier. New identifiers are random (version 4); the text
// form is upper case 8-4-4-4-12 hexadecimal, and parsing accepts either case.

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vistrel {

class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    Uuid() = default;  // all zero
    explicit Uuid(const Bytes& bytes) : bytes_(bytes) {}

    // A new random version-4 identifier.
    static Uuid random();

    // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" or its lower-case form; anything else gives none.
    static std::optional<Uuid> parse(std::string_view text);

    // Upper-case canonical text, 36 characters.
    std::string string() const;

    const Bytes& bytes() const { return bytes_; }

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    Bytes bytes_{};
};

}  // namespace vistrel

template <>
struct std::hash<vistrel::Uuid> {
    std::size_t operator()(const vistrel::Uuid& uuid) const noexcept {
        std::size_t h = 0;
        for (std::uint8_t b : uuid.bytes()) h = h * 131 + b;
        return h;
    }
};

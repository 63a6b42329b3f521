// UUID.h: random 128-bit row identities and their 36-character text form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sablewick {

struct UUID {
    std::array<std::uint8_t, 16> bytes{};

    /// A fresh random (version 4) UUID from the kernel's generator (getrandom).
    static UUID random();
    /// Parses the 36-character form (hex digits in groups of 8-4-4-4-12, either
    /// letter case); anything else gives no result.
    static std::optional<UUID> parse(std::string_view text);
    /// The 36-character upper-case text form.
    std::string text() const;

    friend bool operator==(const UUID&, const UUID&) = default;
};

}  // namespace sablewick

template <>
struct std::hash<sablewick::UUID> {
    std::size_t operator()(const sablewick::UUID& id) const noexcept;
};

// JSONBytes.h: byte classes of JSON's string grammar, shared by the checkers.
#pragma once

#include <array>
#include <string_view>

namespace sablewick::jsonbytes {

/// The bytes a backslash may escape in a JSON string.
inline constexpr std::array<bool, 256> escapeTable = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : std::string_view("\"\\/bfnrtu")) {
        t[c] = true;
    }
    return t;
}();

/// Hexadecimal digits, as a "\u" escape has four of.
inline constexpr std::array<bool, 256> hexTable = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : std::string_view("0123456789abcdefABCDEF")) {
        t[c] = true;
    }
    return t;
}();

}  // namespace sablewick::jsonbytes

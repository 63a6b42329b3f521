// Base64.cpp: three bytes to four characters at a time.
#include "model/Base64.h"

namespace sablewick {

// Packs each three bytes into a 24-bit group, cut into four 6-bit alphabet indexes, then pads a
// remainder of one or two bytes; empty input gives an empty string.
std::string base64Encoded(std::string_view bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Unsigned, because a negative char would sign-extend over the group's other bytes.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += alphabet[group >> 18];
        out += alphabet[group >> 12 & 63];
        out += alphabet[group >> 6 & 63];
        out += alphabet[group & 63];
    }
    if (const std::size_t left = bytes.size() - i; left > 0) {
        // Absent bytes count as zero bits: a lone "M" (0x4D) makes 0x4D0000, indexes 19 and 16,
        // hence "TQ==".
        const unsigned group = byte(i) << 16 | (left == 2 ? byte(i + 1) << 8 : 0);
        out += alphabet[group >> 18];
        out += alphabet[group >> 12 & 63];
        out += left == 2 ? alphabet[group >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace sablewick

// PercentEncoding.cpp: the query-value set as a byte table, built once and shared.
#include "model/PercentEncoding.h"

#include <array>

namespace sablewick {
namespace {

using ByteSet = std::array<bool, 256>;

// Starts with every flag false and turns on the listed characters. Indexes go through unsigned
// char because a plain char may be signed, and a byte above 0x7F would then index below the array.
ByteSet unreservedAnd(std::string_view more) {
    ByteSet allowed{};
    for (char c = 'A'; c <= 'Z'; ++c) allowed[static_cast<unsigned char>(c)] = true;
    for (char c = 'a'; c <= 'z'; ++c) allowed[static_cast<unsigned char>(c)] = true;
    for (char c = '0'; c <= '9'; ++c) allowed[static_cast<unsigned char>(c)] = true;
    for (char c : std::string_view("-._~")) allowed[static_cast<unsigned char>(c)] = true;
    for (char c : more) allowed[static_cast<unsigned char>(c)] = true;
    return allowed;
}

// One flag per byte; built once and shared by every caller, the import URL included.
const ByteSet& queryValueAllowed() {
    // "%" is left out as well, so a literal percent sign is written "%25" and survives decoding.
    static const ByteSet table = unreservedAnd("!$'()*,;:@/?");
    return table;
}

std::string percentEncoded(std::string_view text, const ByteSet& allowed) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::size_t escapes = 0;
    for (unsigned char byte : text) escapes += allowed[byte] ? 0 : 1;
    std::string out;
    // Each escape turns one byte into three, hence two extra per escape: "a b" needs 3 + 2 = 5 for
    // "a%20b". The loop below writes through a bare pointer, so both passes must apply the same
    // test.
    out.resize(text.size() + 2 * escapes);
    char* cursor = out.data();
    // Works on bytes, not characters: "é" in UTF-8 is C3 A9 and becomes "%C3%A9".
    for (unsigned char byte : text) {
        if (allowed[byte]) {
            *cursor++ = static_cast<char>(byte);
        } else {
            *cursor++ = '%';
            *cursor++ = hexDigits[byte >> 4];
            *cursor++ = hexDigits[byte & 0x0F];
        }
    }
    return out;
}

}  // namespace

std::string percentEncodeQueryValue(std::string_view text) {
    return percentEncoded(text, queryValueAllowed());
}

std::string percentEncodeUnreserved(std::string_view text) {
    static const ByteSet unreserved = unreservedAnd("");
    return percentEncoded(text, unreserved);
}

}  // namespace sablewick

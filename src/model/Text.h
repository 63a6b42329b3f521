// Text.h: Unicode text helpers shared by every layer. Texts are UTF-8 strings.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sablewick::text {

/// Full Unicode lower-casing (root locale, ICU); ASCII-only text takes a fast path.
std::string lowercased(std::string_view text);
/// Full Unicode upper-casing (root locale, ICU): "patch" gives "PATCH", "ß" gives "SS".
std::string uppercased(std::string_view text);

/// True for the space separators (general category Zs) and the tab.
bool isWhitespace(char32_t c);
/// True for `isWhitespace`, U+000A to U+000D, U+0085, U+2028 and U+2029.
bool isWhitespaceOrNewline(char32_t c);
/// True for characters with the Unicode White_Space property.
bool isUnicodeWhiteSpace(char32_t c);

/// `text` without leading and trailing `isWhitespace` characters.
std::string_view trimWhitespace(std::string_view text);
/// `text` without leading and trailing `isWhitespaceOrNewline` characters.
std::string_view trimWhitespaceAndNewlines(std::string_view text);

/// Whether the two texts are canonically equivalent (equal after NFC normalisation).
bool canonicallyEqual(std::string_view a, std::string_view b);
/// A hash that agrees with `canonicallyEqual`.
std::size_t canonicalHash(std::string_view text);

/// Decodes %XX escapes; fails on a "%" without two hexadecimal digits after it,
/// or when the decoded bytes are not valid UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

/// Whether `bytes` is well-formed UTF-8.
bool isValidUTF8(std::string_view bytes);
/// `bytes` as UTF-8 with every ill-formed sequence replaced by U+FFFD.
std::string repairUTF8(std::string_view bytes);

/// Appends the UTF-8 form of the scalar `c`.
void appendUTF8(std::string& out, char32_t c);
/// Decodes the scalar that starts at `pos` and advances `pos` past it. Ill-formed
/// bytes decode as U+FFFD one byte at a time. `pos` must be inside `text`.
char32_t decodeUTF8(std::string_view text, std::size_t& pos);

}  // namespace sablewick::text

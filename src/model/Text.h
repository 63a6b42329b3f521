// Text.h: Unicode text helpers shared by every layer. Texts are UTF-8 strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace sablewick::text {

// ---- Letter case ----
// Case *mapping* of text people read (a method, a status phrase) is full Unicode;
// case-insensitive *matching* of protocol names (header fields, media types, the
// "curl" word, schemes) is ASCII-only, as HTTP defines it: no other letter folds.

/// Full Unicode lower-casing (root locale, ICU); ASCII-only text takes a fast path.
std::string lowercased(std::string_view text);
/// Full Unicode upper-casing (root locale, ICU): "patch" gives "PATCH", "ß" gives "SS".
std::string uppercased(std::string_view text);

/// `text` with A-Z lowered to a-z and every other byte as it is.
std::string asciiLowercased(std::string_view text);
/// Whether `a` and `b` are equal when A-Z and a-z are taken as the same letters.
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b);
/// Whether `text` starts with `prefix`, letters compared as `equalsIgnoringASCIICase`.
bool startsWithIgnoringASCIICase(std::string_view text, std::string_view prefix);

// ---- Characters and white space ----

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

/// The value of a hexadecimal digit (0-9, a-f, A-F), or -1 for any other character.
int hexDigitValue(char c);

/// Decodes %XX escapes; fails on a "%" without two hexadecimal digits after it,
/// or when the decoded bytes are not valid UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

/// Whether `bytes` is well-formed UTF-8.
bool isValidUTF8(std::string_view bytes);
/// `bytes` as UTF-8 with every ill-formed sequence replaced by U+FFFD.
std::string repairUTF8(std::string_view bytes);

/// `text` with each invisible format character (Unicode category Cf: the
/// bidirectional controls, zero-width spaces and non-joiners, the soft hyphen, the
/// byte order mark...) replaced by U+FFFD, so that text from outside can't reorder
/// or hide what is shown beside it. A zero-width joiner between emoji and the tag
/// characters of a flag emoji stay. Ill-formed bytes become U+FFFD. ASCII text
/// comes back as it is.
std::string withVisibleFormatCharacters(std::string_view text);

/// Whether `c` is an invisible format character (Unicode category Cf), the
/// characters `withVisibleFormatCharacters` replaces.
bool isFormatCharacter(char32_t c);

/// Appends the UTF-8 form of the scalar `c`.
void appendUTF8(std::string& out, char32_t c);
/// Decodes the scalar that starts at `pos` and advances `pos` past it. Ill-formed
/// bytes decode as U+FFFD one byte at a time. `pos` must be inside `text`.
char32_t decodeUTF8(std::string_view text, std::size_t& pos);

// ---- User-perceived characters ----
// Extended grapheme clusters (Unicode text segmentation, ICU's root rules). ASCII
// needs no rules: two ASCII bytes are separate clusters unless they are CR LF, so
// ICU is only asked from the first non-ASCII byte on.

/// A callback for `forEachGrapheme`: given a cluster's byte range, it returns
/// whether to go on.
class GraphemeVisitor {
  public:
    /// Borrows `onCluster`, which must outlive the visitor (a lambda written in the
    /// call does).
    template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, GraphemeVisitor>)
        GraphemeVisitor(F&& onCluster)  // NOLINT(google-explicit-constructor)
        : m_object(const_cast<void*>(static_cast<const void*>(&onCluster))),
          m_call([](void* object, std::size_t begin, std::size_t end) {
              return static_cast<bool>(
                  (*static_cast<std::remove_reference_t<F>*>(object))(begin, end));
          }) {}
    bool operator()(std::size_t begin, std::size_t end) const {
        return m_call(m_object, begin, end);
    }

  private:
    void* m_object;
    bool (*m_call)(void*, std::size_t, std::size_t);
};

/// Calls `onCluster(begin, end)` for each extended grapheme cluster of `text`, in
/// order, until it returns false. Ill-formed UTF-8 is taken as ICU takes it (each
/// maximal ill-formed part a character of its own); callers that show text repair
/// it first. May be used from any thread, and from inside `onCluster`.
void forEachGrapheme(std::string_view text, GraphemeVisitor onCluster);

/// Loads ICU, its character break rules and the character properties at once, so
/// that the first text that isn't ASCII doesn't wait for them later: for a thread
/// with time to spare. May be used from any thread.
void loadICUAhead();

/// The number of user-perceived characters (extended grapheme clusters) in `text`.
std::size_t characterCount(std::string_view text);
/// Whether `text` has at least `count` user-perceived characters; reads no further.
bool hasAtLeastCharacters(std::string_view text, std::size_t count);

/// `number` in decimal digits grouped by threes with commas ("51,961"), whatever
/// the locale.
std::string groupedDigits(std::uint64_t number);

// ---- When ICU fails ----

/// The one policy for a failed ICU call (`status` is its UErrorCode): a memory
/// failure throws std::bad_alloc, like any other allocation; anything else means
/// ICU's built-in data or rules are missing, a broken installation, and ends the
/// process with a message naming `what`. Returns when `status` is a success.
void requireICU(std::int32_t status, const char* what);

}  // namespace sablewick::text

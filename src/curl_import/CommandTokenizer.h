// CommandTokenizer.h: clean-up of pasted command text and its split into words.
#pragma once

#include "curl_import/CurlImport.h"

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sablewick {

/// Rewrites typographic quotes as straight ones, em and en dashes as "--", no-break
/// spaces as spaces, and the line continuations of the POSIX shell (backslash),
/// the Windows command prompt (caret) and PowerShell (backtick), with LF or CR LF
/// line ends, as one space each. Applies everywhere, inside quoted text as well.
std::string normalizeCommandText(std::string_view text);

/// Splits `text` into words as a POSIX shell does, without any expansion: single
/// quotes, double quotes (where a backslash escapes only " \ $ and `), bash's $'...'
/// with its \n \r \t \" \' \\ \xHH \uHHHH \UHHHHHHHH escapes (others stay as written),
/// and backslash escapes outside quotes. Words are split at characters with the
/// Unicode White_Space property; "" and '' give empty words. Fails with
/// `unterminatedQuote` when a quoted section is not closed, a section ending in an
/// escaping backslash included. Reads `text` as `normalizeCommandText` would give it,
/// without making that copy: raw and normalised text give the same words.
std::expected<std::vector<std::string>, CurlParseError> tokenizeCommand(std::string_view text);

/// The short option letters after which the rest of a word of grouped short options
/// is that option's value. Letters compare exactly.
inline constexpr std::string_view valueShortFlags = "XHduAebFmowxTcrKEUYyzCDPQt";

/// The number of user-perceived characters (extended grapheme clusters) in `text`.
std::size_t characterCount(std::string_view text);
/// Whether `text` has at least `count` user-perceived characters; reads no further.
bool hasAtLeastCharacters(std::string_view text, std::size_t count);

/// Whether the interpreter splits `word` with `expandShortFlags`: it begins with "-"
/// but not "--" and is at least three characters long.
bool isGroupedShortOptions(std::string_view word);

/// Splits grouped short options: each character after the first becomes "-" and that
/// character, until a letter of `valueShortFlags`, after which the remaining
/// characters, if any, form one value word ("-sXPOST" gives "-s", "-X", "POST").
/// Characters are extended grapheme clusters. The first word is always two
/// characters long when `word` is at least two characters long.
std::vector<std::string> expandShortFlags(std::string_view word);

/// One option word of a group, as `forEachShortFlag` hands it over.
struct ShortFlag {
    std::string_view option;  ///< "-" and one character
    /// The rest of the group after a letter of `valueShortFlags`; absent when nothing
    /// follows that letter or the letter takes no value.
    std::optional<std::string_view> value;
    bool isLast = false;  ///< no further word comes from this group
};

/// Hands over, in order, the words `expandShortFlags(word)` gives, without building
/// the list, so that a very long group costs no more than its characters.
void forEachShortFlag(std::string_view word, const std::function<void(const ShortFlag&)>& onFlag);

}  // namespace sablewick

// CommandTokenizer.h: splitting pasted command text into words.
#pragma once

#include "curl_import/CurlParseError.h"
#include "curl_import/Normalization.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace sablewick {

/// Splits `text` into words as a POSIX shell does, without any expansion: single
/// quotes, double quotes (where a backslash escapes only " \ $ and `), bash's $'...'
/// with its \n \r \t \" \' \\ \xHH \uHHHH \UHHHHHHHH escapes (others stay as written),
/// and backslash escapes outside quotes. Words are split at characters with the
/// Unicode White_Space property; "" and '' give empty words. Fails with
/// `unterminatedQuote` when a quoted section is not closed, a section ending in an
/// escaping backslash included. Reads `text` as `normalizeCommandText` would give it,
/// without making that copy: raw and normalised text give the same words.
std::expected<std::vector<std::string>, CurlParseError> tokenizeCommand(std::string_view text);

/// A "$NAME" or "${NAME}" the shell would have replaced with the variable's value,
/// left in a word as written: unquoted or in double quotes (not in single quotes,
/// not in $'...', not after an escaping backslash). NAME is a letter or "_" and then
/// letters, digits and "_", in ASCII; other "$" forms ("$1", "${A:-b}") are not
/// recorded.
struct VariableReference {
    std::size_t word = 0;   ///< the index of the word that holds it
    std::size_t begin = 0;  ///< where "$" is in that word (bytes)
    std::size_t end = 0;    ///< past its last byte ("}" for the braced form)
    std::string name;       ///< NAME
};

/// Words and the variable references left in them, in order of appearance.
struct TokenizedCommand {
    std::vector<std::string> words;
    std::vector<VariableReference> references;
};

/// `tokenizeCommand`, with the variable references its words hold.
std::expected<TokenizedCommand, CurlParseError> tokenizeCommandWithReferences(
    std::string_view text);

}  // namespace sablewick

// CommandTokenizer.h: splitting pasted command text into words.
#pragma once

#include "curl_import/CurlImport.h"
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

}  // namespace sablewick

// URLGlob.h: curl's URL globbing, "{a,b}" lists and "[1-3]" ranges, expanded into
// one text per combination.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sablewick {

/// What `expandGlob` makes of a text.
struct GlobExpansion {
    enum class Outcome {
        expanded,  ///< `texts` holds every expansion (one, escapes removed, without a pattern)
        invalid,   ///< not a glob curl takes: `problem` says why; `texts` holds the text as written
        tooMany,   ///< more than the limit: `count` says how many (saturating)
    };
    Outcome outcome = Outcome::expanded;
    std::vector<std::string> texts;
    std::string problem;    ///< for `invalid`: curl's reason ("bad range", "unmatched brace")
    std::size_t count = 0;  ///< how many texts the patterns make
};

/// Expands `text` as curl globs a URL or an upload path: "{a,b,c}" gives each item
/// (empty ones too), "[1-10]" each number (zero-padded to the first number's width
/// when it starts with "0"), "[a-z]" each letter, and ":N" after a range takes every
/// Nth. Combinations come in curl's order, the last pattern changing fastest. "\" before
/// one of "{}[]," makes it plain. Brackets that hold an IPv6 address ("[::1]") or
/// nothing are plain. At most `limit` texts are made.
GlobExpansion expandGlob(std::string_view text, std::size_t limit);

/// Whether `text` holds a character that may start a pattern.
bool mayHoldGlob(std::string_view text);

}  // namespace sablewick

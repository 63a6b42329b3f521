// JSONFormatter.h: re-indenting valid JSON text without re-serialising it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sablewick {

/// Whether `text` is exactly one JSON value by the RFC 8259 grammar over UTF-8:
/// a scalar is allowed at top level, surrounding JSON white space is allowed,
/// nothing is trimmed beforehand (so a no-break space around the value makes it
/// invalid). Numbers of any size and depths of any nesting are accepted, as are
/// escapes of unpaired surrogates, since the grammar allows them.
bool isValidJSON(std::string_view text);
/// Re-indents `text` when it is valid JSON (RFC 8259, a scalar allowed at top
/// level), after trimming white space and line breaks at both ends. Numbers,
/// escapes, key order and duplicate keys come out exactly as written; only white
/// space outside strings changes. Empty containers stay on one line ("[]", "{}").
/// The output has no trailing line feed. No result for empty or invalid text.
/// A negative `indentWidth` counts as 0.
std::optional<std::string> prettyJSON(std::string_view text, int indentWidth);

/// `prettyJSON` writing into `out`, whose capacity is reused. Returns false, and
/// leaves `out` empty, when there is no result.
bool prettyJSON(std::string_view text, int indentWidth, std::string& out);

/// `prettyJSON` into `out` that gives up, with no result, as soon as the
/// re-indented text would pass `maxSize` bytes, so that text whose indentation
/// would grow without measure (a megabyte of nested arrays) costs no more than
/// `maxSize`. The output buffer starts at twice the text and doubles up to
/// `maxSize`. `knownValid`: the trimmed text is already known to be valid JSON,
/// so the walk doesn't check it again.
bool prettyJSONWithin(std::string_view text, int indentWidth, std::size_t maxSize, std::string& out,
                      bool knownValid = false);

/// The first lines of a re-indented text.
struct PrettyJSONHead {
    std::string text;      ///< the lines joined by "\n", without a trailing line feed
    bool hasMore = false;  ///< whether further lines follow
    friend bool operator==(const PrettyJSONHead&, const PrettyJSONHead&) = default;
};

/// The first `maxLines` lines of what `prettyJSON(validJSON, indentWidth)` gives,
/// reading `validJSON` only as far as those lines need. Precondition: the text is
/// already trimmed and valid JSON (`isValidJSON`); it is not checked again.
PrettyJSONHead prettyJSONHead(std::string_view validJSON, int indentWidth, std::size_t maxLines);

/// `prettyJSONHead` of a text known only by its first bytes: `validJSONPrefix` is
/// a prefix of a trimmed valid JSON text (say, the first MiB of a body kept while
/// the rest was checked by JSONStreamScan). The lines come out as the whole text
/// gives them, as far as the prefix reaches: when the prefix runs out first, the
/// last line may be cut short (never inside a UTF-8 character), and `hasMore` is
/// false though the whole text may have more lines (JSONStreamVerdict's
/// `prettyLineCount` tells). Reads nothing past the prefix.
PrettyJSONHead prettyJSONHeadOfPrefix(std::string_view validJSONPrefix, int indentWidth,
                                      std::size_t maxLines);

}  // namespace sablewick

// Highlighting.h: colouring JSON tokens by kind, as raw ranges and as styled text
// in the editor and preview flavours.
#pragma once

#include "presentation/Colors.h"
#include "presentation/StyledText.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct URegularExpression;

namespace sablewick {

/// The token kinds, in the order their rules are applied.
enum class JSONTokenKind : std::uint8_t { numberToken, keywordToken, stringToken, keyToken };

/// One colouring rule: a token kind and its ICU pattern.
struct HighlightRule {
    JSONTokenKind kind;
    std::u16string_view pattern;  ///< the pattern text
    /// Compiled once, shared read-only across threads (a match runs on a clone).
    const URegularExpression* compiled;
};

/// The four rules in the order they are applied: numbers (after white space,
/// "[", ":" or ","), the words true/false/null, strings, and strings followed by
/// optional white space and a colon (keys). Built once on first use.
const std::array<HighlightRule, 4>& highlightRules();

/// A range of UTF-16 code units and the kind it is coloured as.
struct TokenRange {
    std::size_t start = 0;
    std::size_t length = 0;
    JSONTokenKind kind = JSONTokenKind::numberToken;
    friend bool operator==(const TokenRange&, const TokenRange&) = default;
};

/// Every match of every rule over the whole of `text`: the matches of the first
/// rule, leftmost first and not overlapping, then those of the second, and so
/// on. Applying them in this order, each over what came before, gives the
/// colouring. Matches never split a surrogate pair.
std::vector<TokenRange> tokenMatches(std::u16string_view text);

/// `tokenMatches` computed by the ICU regular-expression engine with the
/// compiled patterns of `highlightRules`: the reference, several times slower.
std::vector<TokenRange> tokenMatchesICU(std::u16string_view text);

/// The colouring resolved: sorted, non-overlapping ranges with the kind that
/// wins on each code unit; touching ranges of one kind are merged. Code units
/// outside every range keep the base colour.
std::vector<TokenRange> tokenRuns(std::u16string_view text);

/// The editor flavour leaves longer texts uncoloured.
inline constexpr std::size_t maxHighlightedLength = 1'499'999;

/// The editor font as a request: 12.5 points, regular face.
inline constexpr FontSpec editorFontSpec{12.5, FontSpec::Face::regular};

/// The colour of a token kind (the same named colours in both flavours):
/// orange numbers, pink keywords, green strings and blue keys.
ColorRef tokenColor(JSONTokenKind kind);

/// The whole text in the editor font and the text colour, as one run (no runs
/// for an empty text).
StyledText plainCodeText(std::u16string_view text);
/// `plainCodeText` of UTF-8 text; ill-formed bytes become U+FFFD.
StyledText plainCodeText(std::string_view text);

/// Editor flavour: `plainCodeText` with the token colours over it, unless the
/// text is longer than `maxHighlightedLength` code units.
StyledText highlightedJSON(std::u16string_view text);
/// `highlightedJSON` of UTF-8 text; ill-formed bytes become U+FFFD.
StyledText highlightedJSON(std::string_view text);

/// One entry of the preview flavour's rule list.
struct PreviewRule {
    const HighlightRule* rule;
    ColorRef color;
};

/// The preview flavour's rules: the four rules in order with their colours.
/// Built once on first use.
const std::array<PreviewRule, 4>& previewRules();

/// Preview flavour: the primary label colour at opacity 0.85 with the token
/// colours over it, no font, no length limit.
StyledText highlightedPreview(std::u16string_view text);
/// `highlightedPreview` of UTF-8 text; ill-formed bytes become U+FFFD.
StyledText highlightedPreview(std::string_view text);

}  // namespace sablewick

// Highlighting.cpp: the four token rules, matched by ICU (the reference) and by
// a hand-written scanner per rule that reproduces ICU's matches exactly.
#include "presentation/Highlighting.h"

#include "model/ICU.h"
#include "model/Text.h"
#include "model/Unreachable.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sablewick {
namespace {

constexpr std::u16string_view numberPattern = uR"((?<=[\s\[:,])-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)";
constexpr std::u16string_view keywordPattern = uR"(\b(?:true|false|null)\b)";
// A string never runs past a line feed: JSON has none inside one, and a line cut
// short ("…") must not colour the lines after it.
constexpr std::u16string_view stringPattern = uR"("(?:[^"\\\n]|\\.)*")";
constexpr std::u16string_view keyPattern = uR"("(?:[^"\\\n]|\\.)*"(?=\s*:))";

constexpr std::size_t ruleCount = 4;

const URegularExpression* compile(std::u16string_view pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    URegularExpression* compiled = icuapi::regex().uregex_open(
        pattern.data(), static_cast<int32_t>(pattern.size()), 0, &where, &status);
    // The patterns are fixed and tested, so only missing memory or a broken ICU
    // can make one fail.
    text::requireICU(compiled == nullptr && U_SUCCESS(status) ? U_MEMORY_ALLOCATION_ERROR : status,
                     "compiling a highlight rule");
    return compiled;
}

// ---------------------------------------------------------------------------
// Character properties, as ICU's regular expressions define them:
// \s is White_Space, \d is Nd, \w is Alphabetic, marks, Nd, Pc, ZWNJ and ZWJ;
// "." stops at the seven line terminators; \b looks through grapheme extenders
// and format characters.

enum CharFlag : std::uint8_t {
    wordChar = 1,
    extendOrFormat = 2,
    whiteSpace = 4,
    decimalDigit = 8,
    lineTerminator = 16,
    beforeNumber = 32,   // what the number rule's look-behind accepts
    numberStart = 64,    // '-', a digit, or a lead surrogate that may start one
    keywordStart = 128,  // 't', 'f' or 'n'
};

std::uint8_t computeFlags(UChar32 c) {
    std::uint8_t flags = 0;
    const auto type = static_cast<UCharCategory>(icuapi::common().u_charType(c));
    if (icuapi::common().u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || type == U_NON_SPACING_MARK ||
        type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK ||
        type == U_DECIMAL_DIGIT_NUMBER || type == U_CONNECTOR_PUNCTUATION || c == 0x200C ||
        c == 0x200D) {
        flags |= wordChar;
    }
    if (icuapi::common().u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || type == U_FORMAT_CHAR) {
        flags |= extendOrFormat;
    }
    if (icuapi::common().u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) {
        flags |= whiteSpace | beforeNumber;
    }
    if (type == U_DECIMAL_DIGIT_NUMBER) {
        flags |= decimalDigit | numberStart;
    }
    if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) {
        flags |= lineTerminator;
    }
    if (c == '[' || c == ':' || c == ',') {
        flags |= beforeNumber;
    }
    if (c == '-' || U16_IS_LEAD(c)) {
        flags |= numberStart;
    }
    if (c == 't' || c == 'f' || c == 'n') {
        flags |= keywordStart;
    }
    return flags;
}

// Flags of the ASCII characters, fixed at compile time; the rest are asked of
// ICU when met, which spares a table of every code point built on first use.
constexpr std::array<std::uint8_t, 128> asciiFlags = [] {
    std::array<std::uint8_t, 128> t{};
    for (int c = 0; c < 128; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        std::uint8_t flags = 0;
        if (letter || digit || c == '_') {
            flags |= wordChar;
        }
        if ((c >= 0x09 && c <= 0x0D) || c == ' ') {
            flags |= whiteSpace | beforeNumber;
        }
        if (digit) {
            flags |= decimalDigit | numberStart;
        }
        if (c >= 0x0A && c <= 0x0D) {
            flags |= lineTerminator;
        }
        if (c == '[' || c == ':' || c == ',') {
            flags |= beforeNumber;
        }
        if (c == '-') {
            flags |= numberStart;
        }
        if (c == 't' || c == 'f' || c == 'n') {
            flags |= keywordStart;
        }
        t[static_cast<std::size_t>(c)] = flags;
    }
    return t;
}();

std::uint8_t flagsOf(char32_t c) {
    return c < 128 ? asciiFlags[c] : computeFlags(static_cast<UChar32>(c));
}

// The checks the scanners make on every code unit, with ICU asked only for
// characters outside ASCII and only for the property in question.
bool mayStartNumber(char16_t u) {
    return u < 128 ? (asciiFlags[u] & numberStart) != 0
                   : U16_IS_LEAD(u) || icuapi::common().u_charType(u) == U_DECIMAL_DIGIT_NUMBER;
}

bool isWhiteSpace(char16_t u) {
    return u < 128 ? (asciiFlags[u] & whiteSpace) != 0 : icuapi::common().u_isUWhiteSpace(u) != 0;
}

bool mayPrecedeNumber(char16_t u) {
    return u < 128 ? (asciiFlags[u] & beforeNumber) != 0 : icuapi::common().u_isUWhiteSpace(u) != 0;
}

bool isLineTerminator(char16_t u) {
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isDecimalDigit(char32_t c) {
    return c < 128 ? c >= '0' && c <= '9'
                   : icuapi::common().u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

// The code point at `i` and its length in code units; a lone surrogate is a
// code point of its own, as in ICU.
char32_t codePointAt(std::u16string_view text, std::size_t i, std::size_t& length) {
    const char16_t lead = text[i];
    if (U16_IS_LEAD(lead) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
        length = 2;
        return static_cast<char32_t>(U16_GET_SUPPLEMENTARY(lead, text[i + 1]));
    }
    length = 1;
    return lead;
}

char32_t codePointBefore(std::u16string_view text, std::size_t i, std::size_t& length) {
    const char16_t trail = text[i - 1];
    if (U16_IS_TRAIL(trail) && i >= 2 && U16_IS_LEAD(text[i - 2])) {
        length = 2;
        return static_cast<char32_t>(U16_GET_SUPPLEMENTARY(text[i - 2], trail));
    }
    length = 1;
    return trail;
}

// ICU's \b: no boundary before a grapheme extender or format character;
// otherwise a boundary where the word-ness of the character at `pos` differs
// from that of the nearest earlier character that is neither.
bool isWordBoundary(std::u16string_view text, std::size_t pos) {
    bool isWord = false;
    if (pos < text.size()) {
        std::size_t length = 0;
        const std::uint8_t flags = flagsOf(codePointAt(text, pos, length));
        if ((flags & extendOrFormat) != 0) {
            return false;
        }
        isWord = (flags & wordChar) != 0;
    }
    bool previousIsWord = false;
    for (std::size_t i = pos; i > 0;) {
        std::size_t length = 0;
        const std::uint8_t flags = flagsOf(codePointBefore(text, i, length));
        i -= length;
        if ((flags & extendOrFormat) == 0) {
            previousIsWord = (flags & wordChar) != 0;
            break;
        }
    }
    return isWord != previousIsWord;
}

// ---------------------------------------------------------------------------
// The scanners. Each appends the rule's matches, leftmost first, as ICU's
// find() loop reports them.

struct Span {
    std::size_t start;
    std::size_t end;
};

// The first '"', '\' or line feed at or after `i`, or the end.
std::size_t findQuoteOrBackslash(std::u16string_view text, std::size_t i) {
    const std::size_t n = text.size();
    const char16_t* data = text.data();
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi16('"');
    const __m128i backslash = _mm_set1_epi16('\\');
    const __m128i lineFeed = _mm_set1_epi16('\n');
    while (i + 8 <= n) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const int mask = _mm_movemask_epi8(_mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(chunk, quote), _mm_cmpeq_epi16(chunk, backslash)),
            _mm_cmpeq_epi16(chunk, lineFeed)));
        if (mask != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
        }
        i += 8;
    }
#endif
    while (i < n && data[i] != u'"' && data[i] != u'\\' && data[i] != u'\n') {
        ++i;
    }
    return i;
}

std::size_t findQuote(std::u16string_view text, std::size_t i) {
    const std::size_t found = text.find(u'"', i);
    return found == std::u16string_view::npos ? text.size() : found;
}

// The string body "(?:[^"\\\n]|\\.)*" from the quote at `open`. Its loop has one
// way through: a byte is either a plain character, a backslash pair, or the
// closing quote, so no backtracking can end it elsewhere. Returns true and the
// end past the closing quote, or false and where the attempt failed: the end of
// the text, or a backslash before a line terminator, which "." refuses.
bool scanString(std::u16string_view text, std::size_t open, std::size_t& stop) {
    const std::size_t n = text.size();
    std::size_t i = open + 1;
    for (;;) {
        i = findQuoteOrBackslash(text, i);
        if (i == n) {
            stop = n;
            return false;
        }
        if (text[i] == u'"') {
            stop = i + 1;
            return true;
        }
        if (text[i] == u'\n') {
            stop = i;  // an open string ends unmatched at the line's end
            return false;
        }
        if (i + 1 == n || isLineTerminator(text[i + 1])) {
            stop = i;
            return false;
        }
        // A backslash and the next code unit; the trail half of a surrogate
        // pair after it is a plain character, so the end comes out the same.
        i += 2;
    }
}

void scanStrings(std::u16string_view text, std::vector<Span>& out) {
    std::size_t i = 0;
    for (;;) {
        i = findQuote(text, i);
        if (i == text.size()) {
            return;
        }
        std::size_t stop = 0;
        if (scanString(text, i, stop)) {
            out.push_back({i, stop});
        }
        // After a failure, every quote before `stop` was escaped in this
        // attempt, so an attempt from it would join this one and fail the same.
        i = stop;
    }
}

void scanKeys(std::u16string_view text, std::vector<Span>& out) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (;;) {
        i = findQuote(text, i);
        if (i == n) {
            return;
        }
        std::size_t stop = 0;
        if (!scanString(text, i, stop)) {
            i = stop;
            continue;
        }
        std::size_t after = stop;
        while (after < n && isWhiteSpace(text[after])) {
            ++after;
        }
        if (after < n && text[after] == u':') {
            out.push_back({i, stop});
            i = stop;
        } else {
            // The quotes inside were escaped, so attempts from them end at the
            // same place and fail the same look-ahead; the closing quote is
            // the next start that can differ.
            i = stop - 1;
        }
    }
}

void scanKeywords(std::u16string_view text, std::vector<Span>& out) {
    static constexpr std::array<std::u16string_view, 3> words = {u"true", u"false", u"null"};
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] >= 128 || (asciiFlags[text[i]] & keywordStart) == 0) {
            continue;
        }
        const std::u16string_view word = words[text[i] == u't' ? 0 : text[i] == u'f' ? 1 : 2];
        if (text.compare(i, word.size(), word) != 0 || !isWordBoundary(text, i) ||
            !isWordBoundary(text, i + word.size())) {
            continue;
        }
        out.push_back({i, i + word.size()});
        i += word.size() - 1;
    }
}

// The length of the decimal digit (\d) at `i`, or 0.
std::size_t digitAt(std::u16string_view text, std::size_t i) {
    if (i >= text.size()) {
        return 0;
    }
    std::size_t length = 0;
    const char32_t c = codePointAt(text, i, length);
    return isDecimalDigit(c) ? length : 0;
}

// \d+ from `i`: the end of the run, `i` itself when there is no digit.
std::size_t skipDigits(std::u16string_view text, std::size_t i) {
    while (const std::size_t length = digitAt(text, i)) {
        i += length;
    }
    return i;
}

void scanNumbers(std::u16string_view text, std::vector<Span>& out) {
    const std::size_t n = text.size();
    // A match needs a character before it, so position 0 never starts one.
    std::size_t i = 1;
    while (i < n) {
        if (!mayStartNumber(text[i]) || !mayPrecedeNumber(text[i - 1])) {
            ++i;
            continue;
        }
        std::size_t j = text[i] == u'-' ? i + 1 : i;
        const std::size_t digitsEnd = skipDigits(text, j);
        if (digitsEnd == j) {
            // No digit: step over the whole code point, as ICU does.
            std::size_t length = 0;
            codePointAt(text, i, length);
            i += length;
            continue;
        }
        j = digitsEnd;
        if (j < n && text[j] == u'.') {
            const std::size_t fractionEnd = skipDigits(text, j + 1);
            if (fractionEnd > j + 1) {
                j = fractionEnd;
            }
        }
        if (j < n && (text[j] == u'e' || text[j] == u'E')) {
            std::size_t k = j + 1;
            if (k < n && (text[k] == u'+' || text[k] == u'-')) {
                ++k;
            }
            const std::size_t exponentEnd = skipDigits(text, k);
            if (exponentEnd > k) {
                j = exponentEnd;
            }
        }
        out.push_back({i, j});
        i = j;
    }
}

// Per-rule match lists, reused by the thread so that large texts do not touch
// fresh memory on every call.
struct RuleMatches {
    std::array<std::vector<Span>, ruleCount> spans;
};

RuleMatches& scanAll(std::u16string_view text) {
    thread_local RuleMatches matches;
    for (auto& list : matches.spans) {
        list.clear();
    }
    scanNumbers(text, matches.spans[0]);
    scanKeywords(text, matches.spans[1]);
    scanStrings(text, matches.spans[2]);
    scanKeys(text, matches.spans[3]);
    return matches;
}

// Resolves the per-rule lists into runs where the latest rule covering a code
// unit wins. Each list is sorted and free of overlaps, so one sweep over their
// boundaries does it, in time proportional to the number of matches.
template <typename Emit>
void resolve(const RuleMatches& matches, Emit&& emit) {
    std::array<std::size_t, ruleCount> next{};
    std::size_t pos = 0;
    int openKind = -1;  // the kind of the run being built, -1 between runs
    std::size_t openStart = 0;
    for (;;) {
        std::size_t boundary = SIZE_MAX;
        int winner = -1;
        for (std::size_t r = 0; r < ruleCount; ++r) {
            const std::vector<Span>& list = matches.spans[r];
            while (next[r] < list.size() && list[next[r]].end <= pos) {
                ++next[r];
            }
            if (next[r] == list.size()) {
                continue;
            }
            const Span& span = list[next[r]];
            if (span.start <= pos) {
                winner = static_cast<int>(r);  // later rules come later and win
                boundary = std::min(boundary, span.end);
            } else {
                boundary = std::min(boundary, span.start);
            }
        }
        if (boundary == SIZE_MAX) {
            break;
        }
        if (winner != openKind) {
            if (openKind >= 0) {
                emit(openStart, pos, openKind);
            }
            openKind = winner;
            openStart = pos;
        }
        pos = boundary;
    }
    if (openKind >= 0) {
        emit(openStart, pos, openKind);
    }
}

std::u16string toUTF16(std::string_view text) {
    std::u16string out(text.size(), u'\0');  // UTF-16 never needs more units than UTF-8 bytes
    int32_t length = 0;
    int32_t substitutions = 0;
    UErrorCode status = U_ZERO_ERROR;
    icuapi::common().u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                                          text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                                          &substitutions, &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

// Base runs between the token runs, every run with the same font.
StyledText styled(std::u16string_view text, ColorRef base, std::optional<FontSpec> font,
                  bool colorTokens, const std::array<ColorRef, ruleCount>& colors) {
    StyledText result;
    result.text.assign(text);
    if (text.empty()) {
        return result;
    }
    if (!colorTokens) {
        result.runs.push_back({0, text.size(), base, font});
        return result;
    }
    const RuleMatches& matches = scanAll(text);
    std::size_t total = 0;
    for (const auto& list : matches.spans) {
        total += list.size();
    }
    result.runs.reserve(2 * total + 1);
    std::size_t covered = 0;
    resolve(matches, [&](std::size_t start, std::size_t end, int kind) {
        if (start > covered) {
            result.runs.push_back({covered, start - covered, base, font});
        }
        result.runs.push_back({start, end - start, colors[static_cast<std::size_t>(kind)], font});
        covered = end;
    });
    if (covered < text.size()) {
        result.runs.push_back({covered, text.size() - covered, base, font});
    }
    return result;
}

const std::array<ColorRef, ruleCount>& editorColors() {
    static const std::array<ColorRef, ruleCount> colors = {
        tokenColor(JSONTokenKind::numberToken), tokenColor(JSONTokenKind::keywordToken),
        tokenColor(JSONTokenKind::stringToken), tokenColor(JSONTokenKind::keyToken)};
    return colors;
}

// The preview's colours are those of `previewRules`, taken without compiling
// its patterns: the scanners do the matching, and a one-shot run of the command
// line should not pay for four ICU compilations.
const std::array<ColorRef, ruleCount>& previewColors() {
    return editorColors();
}

}  // namespace

const std::array<HighlightRule, 4>& highlightRules() {
    static const std::array<HighlightRule, 4> rules = {{
        {JSONTokenKind::numberToken, numberPattern, compile(numberPattern)},
        {JSONTokenKind::keywordToken, keywordPattern, compile(keywordPattern)},
        {JSONTokenKind::stringToken, stringPattern, compile(stringPattern)},
        {JSONTokenKind::keyToken, keyPattern, compile(keyPattern)},
    }};
    return rules;
}

const std::array<PreviewRule, 4>& previewRules() {
    static const std::array<PreviewRule, 4> rules = [] {
        std::array<PreviewRule, 4> list;
        for (std::size_t r = 0; r < ruleCount; ++r) {
            const HighlightRule& rule = highlightRules()[r];
            list[r] = {&rule, editorColors()[r]};
        }
        return list;
    }();
    return rules;
}

ColorRef tokenColor(JSONTokenKind kind) {
    switch (kind) {
        case JSONTokenKind::numberToken:
            return {&colors::orange()};
        case JSONTokenKind::keywordToken:
            return {&colors::pink()};
        case JSONTokenKind::stringToken:
            return {&colors::green()};
        case JSONTokenKind::keyToken:
            return {&colors::blue()};
    }
    unreachable();
}

std::vector<TokenRange> tokenMatches(std::u16string_view text) {
    const RuleMatches& matches = scanAll(text);
    std::vector<TokenRange> result;
    for (std::size_t r = 0; r < ruleCount; ++r) {
        for (const Span& span : matches.spans[r]) {
            result.push_back({span.start, span.end - span.start, static_cast<JSONTokenKind>(r)});
        }
    }
    return result;
}

std::vector<TokenRange> tokenMatchesICU(std::u16string_view text) {
    std::vector<TokenRange> result;
    const icuapi::Regex& icu = icuapi::regex();
    struct Closer {
        void operator()(URegularExpression* matcher) const {
            icuapi::regex().uregex_close(matcher);
        }
    };
    for (const HighlightRule& rule : highlightRules()) {
        // The compiled rule is shared; a clone of it holds this walk's state.
        UErrorCode status = U_ZERO_ERROR;
        const std::unique_ptr<URegularExpression, Closer> matcher(
            icu.uregex_clone(rule.compiled, &status));
        text::requireICU(status, "matching a highlight rule");
        icu.uregex_setText(matcher.get(), text.data(), static_cast<int32_t>(text.size()), &status);
        text::requireICU(status, "matching a highlight rule");
        while (icu.uregex_findNext(matcher.get(), &status) != 0) {
            const int32_t start = icu.uregex_start(matcher.get(), 0, &status);
            const int32_t end = icu.uregex_end(matcher.get(), 0, &status);
            text::requireICU(status, "matching a highlight rule");
            result.push_back({static_cast<std::size_t>(start),
                              static_cast<std::size_t>(end - start), rule.kind});
        }
    }
    return result;
}

std::vector<TokenRange> tokenRuns(std::u16string_view text) {
    std::vector<TokenRange> runs;
    resolve(scanAll(text), [&](std::size_t start, std::size_t end, int kind) {
        runs.push_back({start, end - start, static_cast<JSONTokenKind>(kind)});
    });
    return runs;
}

StyledText plainCodeText(std::u16string_view text) {
    return styled(text, {&colors::text()}, editorFontSpec, false, editorColors());
}

StyledText plainCodeText(std::string_view text) {
    return plainCodeText(std::u16string_view(toUTF16(text)));
}

StyledText highlightedJSON(std::u16string_view text) {
    return styled(text, {&colors::text()}, editorFontSpec, text.size() <= maxHighlightedLength,
                  editorColors());
}

StyledText highlightedJSON(std::string_view text) {
    return highlightedJSON(std::u16string_view(toUTF16(text)));
}

StyledText highlightedPreview(std::u16string_view text) {
    return styled(text, {&colors::primaryLabel(), 0.85}, std::nullopt, true, previewColors());
}

StyledText highlightedPreview(std::string_view text) {
    return highlightedPreview(std::u16string_view(toUTF16(text)));
}

}  // namespace sablewick

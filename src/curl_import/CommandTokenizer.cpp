// CommandTokenizer.cpp: one pass over the text, copying runs of ordinary bytes in bulk.
#include "curl_import/CommandTokenizer.h"

#include "model/Text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace sablewick {
namespace {

using ByteSet = std::array<bool, 256>;

ByteSet makeByteSet(std::initializer_list<unsigned char> bytes) {
    ByteSet set{};
    for (unsigned char b : bytes) {
        set[b] = true;
    }
    return set;
}

// Index of the first byte at or after `pos` that is in `set`, or the text's size.
std::size_t findInSet(std::string_view text, std::size_t pos, const ByteSet& set) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    while (pos < n && !set[s[pos]]) {
        ++pos;
    }
    return pos;
}

// --- Normalisation ---------------------------------------------------------------

struct Replacement {
    std::size_t length = 0;  // bytes matched; 0 when nothing matches here
    std::string_view text;   // what the matched bytes read as
};

// The replaced texts start with a byte that never occurs inside another one (their
// tails are CR and LF) and no replacement creates a new match, so whether a
// replacement applies at a position depends only on the bytes from there on, and
// one left-to-right pass gives what applying the rows one after another gives.
Replacement replacementAt(std::string_view s, std::size_t p) {
    const auto at = [&](std::size_t i) -> unsigned char {
        return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
    };
    switch (at(p)) {
        case 0xE2:
            if (at(p + 1) != 0x80) {
                return {};
            }
            switch (at(p + 2)) {
                case 0x9C:  // U+201C
                case 0x9D:  // U+201D
                    return {3, "\""};
                case 0x98:  // U+2018
                case 0x99:  // U+2019
                    return {3, "'"};
                case 0x94:  // U+2014 em dash
                case 0x93:  // U+2013 en dash
                    return {3, "--"};
                default:
                    return {};
            }
        case 0xC2:
            return at(p + 1) == 0xA0 ? Replacement{2, " "} : Replacement{};
        case '\\':
        case '^':
        case '`':
            if (at(p + 1) == '\r' && at(p + 2) == '\n') {
                return {3, " "};
            }
            if (at(p + 1) == '\n') {
                return {2, " "};
            }
            return {};
        default:
            return {};
    }
}

// The bytes a replacement can start with, plus one closing quote.
struct StopBytes {
    char close;
};

// Index of the first byte at or after `pos` that is `stop.close` or can start a
// replacement, or the text's size. Sixteen bytes at a time where SSE2 is there:
// quoted bodies can be megabytes long.
std::size_t findStop(std::string_view text, std::size_t pos, StopBytes stop) {
    const char* s = text.data();
    const std::size_t n = text.size();
#if defined(__SSE2__)
    const __m128i close = _mm_set1_epi8(stop.close);
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i caret = _mm_set1_epi8('^');
    const __m128i backtick = _mm_set1_epi8('`');
    const __m128i lead2 = _mm_set1_epi8(static_cast<char>(0xC2));
    const __m128i lead3 = _mm_set1_epi8(static_cast<char>(0xE2));
    while (pos + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + pos));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, close), _mm_cmpeq_epi8(v, backslash)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, caret), _mm_cmpeq_epi8(v, backtick))),
            _mm_or_si128(_mm_cmpeq_epi8(v, lead2), _mm_cmpeq_epi8(v, lead3)));
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0) {
            return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
        pos += 16;
    }
#endif
    for (; pos < n; ++pos) {
        const char c = s[pos];
        if (c == stop.close || c == '\\' || c == '^' || c == '`' || c == static_cast<char>(0xC2) ||
            c == static_cast<char>(0xE2)) {
            return pos;
        }
    }
    return n;
}

// --- Tokenizer -------------------------------------------------------------------

const ByteSet& unquotedSpecials() {
    // The ASCII White_Space characters, the quoting characters, the first bytes of
    // replacements, and the lead bytes of the non-ASCII White_Space characters
    // (U+0085, U+00A0, U+1680, U+2000 to U+205F, U+3000).
    static const ByteSet set = makeByteSet({'\t', '\n', '\v', '\f', '\r', ' ', '"', '\'', '\\', '$',
                                            '^', '`', 0xC2, 0xE1, 0xE2, 0xE3});
    return set;
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The byte length of the scalar at `pos` (ill-formed bytes count one at a time).
std::size_t scalarLength(std::string_view text, std::size_t pos) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
        return 1;
    }
    std::size_t end = pos;
    text::decodeUTF8(text, end);
    return end - pos;
}

// Reads the text as `normalizeCommandText` would give it: wherever a replacement
// applies, the tokenizer sees the replacement's characters instead of the bytes, so
// raw and normalised text give the same words and no normalised copy is made.
class Tokenizer {
  public:
    explicit Tokenizer(std::string_view text) : m_text(text) {}

    std::expected<std::vector<std::string>, CurlParseError> run() {
        const std::size_t n = m_text.size();
        std::size_t p = 0;
        while (p < n) {
            const std::size_t runEnd = findInSet(m_text, p, unquotedSpecials());
            if (runEnd > p) {
                appendRun(p, runEnd);
                p = runEnd;
                if (p == n) {
                    break;
                }
            }
            if (!readSpecial(p)) {
                return std::unexpected(CurlParseError::unterminatedQuote);
            }
        }
        finishWord();
        return std::move(m_words);
    }

  private:
    // Handles the character at `p` outside quotes, one of `unquotedSpecials`, and
    // whatever section it opens. False when a section is not closed.
    bool readSpecial(std::size_t& p) {
        const std::size_t n = m_text.size();
        if (const Replacement r = replacementAt(m_text, p); r.length != 0) {
            p += r.length;
            switch (r.text[0]) {
                case '"':
                    return readDoubleQuoted(p);
                case '\'':
                    return readSingleQuoted(p);
                case ' ':
                    finishWord();
                    return true;
                default:
                    appendText(r.text);
                    return true;
            }
        }
        const char c = m_text[p];
        switch (c) {
            case '"':
                ++p;
                return readDoubleQuoted(p);
            case '\'':
                ++p;
                return readSingleQuoted(p);
            case '$':
                if (p + 1 < n && m_text[p + 1] == '\'') {
                    p += 2;
                    return readANSIQuoted(p);
                }
                if (const Replacement r = replacementAt(m_text, p + 1); r.text == "'") {
                    p += 1 + r.length;
                    return readANSIQuoted(p);
                }
                appendText("$");
                ++p;
                return true;
            case '\\':
                if (p + 1 == n) {
                    appendText("\\");
                    ++p;
                } else if (const Replacement r = replacementAt(m_text, p + 1); r.length != 0) {
                    // Escaping the first character of "--" and then taking the second
                    // as it stands appends the same two characters.
                    appendText(r.text);
                    p += 1 + r.length;
                } else {
                    const std::size_t length = scalarLength(m_text, p + 1);
                    appendRun(p + 1, p + 1 + length);
                    p += 1 + length;
                }
                return true;
            case '^':
            case '`':
                appendRun(p, p + 1);
                ++p;
                return true;
            default:
                break;
        }
        if (static_cast<unsigned char>(c) < 0x80) {
            finishWord();  // ASCII white space
            ++p;
            return true;
        }
        std::size_t end = p;
        if (text::isUnicodeWhiteSpace(text::decodeUTF8(m_text, end))) {
            finishWord();
        } else {
            appendRun(p, end);
        }
        p = end;
        return true;
    }

    void appendRun(std::size_t begin, std::size_t end) {
        m_word.append(m_text.data() + begin, end - begin);
        m_started = true;
    }

    void appendText(std::string_view text) {
        m_word.append(text);
        m_started = true;
    }

    void finishWord() {
        if (m_started) {
            m_words.push_back(std::move(m_word));
            m_word.clear();
            m_started = false;
        }
    }

    enum class Section { single, doubleQuoted, ansi };

    // A section can hold megabytes: finding its end first (a fast scan that skips
    // what the copy will skip) lets the word grow once instead of by doubling.
    // The reservation is only a hint; each section is scanned twice at most.
    void reserveSection(std::size_t p, Section kind) {
        const std::size_t n = m_text.size();
        const char close = kind == Section::doubleQuoted ? '"' : '\'';
        const std::string_view closeText = kind == Section::doubleQuoted ? "\"" : "'";
        std::size_t q = p;
        for (;;) {
            q = findStop(m_text, q, StopBytes{close});
            if (q == n) {
                return;  // not closed: the import fails anyway
            }
            if (m_text[q] == close) {
                break;
            }
            if (const Replacement r = replacementAt(m_text, q); r.length != 0) {
                if (r.text == closeText) {
                    break;
                }
                q += r.length;
                continue;
            }
            if (m_text[q] != '\\' || kind == Section::single || q + 1 == n) {
                ++q;
                continue;
            }
            // An escaped closing quote does not close the section; an escaped
            // backslash does not escape what follows it.
            const Replacement next = replacementAt(m_text, q + 1);
            if (next.length != 0) {
                q += next.text == closeText ? 1 + next.length : 1;
            } else {
                q += m_text[q + 1] == close || m_text[q + 1] == '\\' ? 2 : 1;
            }
        }
        m_word.reserve(m_word.size() + (q - p));
    }

    // `p` is past the opening quote; on success it ends past the closing one.
    bool readSingleQuoted(std::size_t& p) {
        const std::size_t n = m_text.size();
        m_started = true;
        reserveSection(p, Section::single);
        for (;;) {
            const std::size_t stop = findStop(m_text, p, StopBytes{'\''});
            m_word.append(m_text.data() + p, stop - p);
            if (stop == n) {
                return false;
            }
            if (m_text[stop] == '\'') {
                p = stop + 1;
                return true;
            }
            if (const Replacement r = replacementAt(m_text, stop); r.length != 0) {
                p = stop + r.length;
                if (r.text == "'") {
                    return true;
                }
                m_word.append(r.text);
                continue;
            }
            m_word.push_back(m_text[stop]);
            p = stop + 1;
        }
    }

    // `p` is past the opening quote; on success it ends past the closing one.
    bool readDoubleQuoted(std::size_t& p) {
        const std::size_t n = m_text.size();
        m_started = true;
        reserveSection(p, Section::doubleQuoted);
        for (;;) {
            const std::size_t stop = findStop(m_text, p, StopBytes{'"'});
            m_word.append(m_text.data() + p, stop - p);
            if (stop == n) {
                return false;
            }
            if (m_text[stop] == '"') {
                p = stop + 1;
                return true;
            }
            if (const Replacement r = replacementAt(m_text, stop); r.length != 0) {
                p = stop + r.length;
                if (r.text == "\"") {
                    return true;
                }
                m_word.append(r.text);
                continue;
            }
            if (m_text[stop] != '\\' || stop + 1 == n) {
                m_word.push_back(m_text[stop]);
                p = stop + 1;
                continue;
            }
            // A backslash escapes only " \ $ and `; before anything else it stays and
            // the next character is read as it stands.
            const Replacement next = replacementAt(m_text, stop + 1);
            if (next.length != 0) {
                if (next.text == "\"") {
                    m_word.push_back('"');
                    p = stop + 1 + next.length;
                } else {
                    m_word.push_back('\\');
                    p = stop + 1;
                }
            } else if (std::string_view("\"\\$`").find(m_text[stop + 1]) !=
                       std::string_view::npos) {
                m_word.push_back(m_text[stop + 1]);
                p = stop + 2;
            } else {
                m_word.push_back('\\');
                p = stop + 1;
            }
        }
    }

    // `p` is past the opening "$'"; on success it ends past the closing quote.
    bool readANSIQuoted(std::size_t& p) {
        const std::size_t n = m_text.size();
        m_started = true;
        reserveSection(p, Section::ansi);
        for (;;) {
            const std::size_t stop = findStop(m_text, p, StopBytes{'\''});
            m_word.append(m_text.data() + p, stop - p);
            if (stop == n) {
                return false;
            }
            if (m_text[stop] == '\'') {
                p = stop + 1;
                return true;
            }
            if (const Replacement r = replacementAt(m_text, stop); r.length != 0) {
                p = stop + r.length;
                if (r.text == "'") {
                    return true;
                }
                m_word.append(r.text);
                continue;
            }
            if (m_text[stop] != '\\') {
                m_word.push_back(m_text[stop]);
                p = stop + 1;
                continue;
            }
            if (stop + 1 == n) {
                return false;
            }
            const Replacement next = replacementAt(m_text, stop + 1);
            if (next.length == 0) {
                p = readANSIEscape(stop);
            } else if (next.text == "\"" || next.text == "'") {
                m_word.push_back(next.text[0]);
                p = stop + 1 + next.length;
            } else {
                // "\-" and "\ " are unknown escapes: the backslash stays.
                m_word.push_back('\\');
                p = stop + 1;
            }
        }
    }

    // `p` is at a backslash with a character after it; gives the position after the
    // escape.
    std::size_t readANSIEscape(std::size_t p) {
        const char escaped = m_text[p + 1];
        switch (escaped) {
            case '"':
            case '\'':
            case '\\':
                m_word.push_back(escaped);
                return p + 2;
            case 'n':
                m_word.push_back('\n');
                return p + 2;
            case 'r':
                m_word.push_back('\r');
                return p + 2;
            case 't':
                m_word.push_back('\t');
                return p + 2;
            case 'x':
                return readHexEscape(p, 2);
            case 'u':
                return readHexEscape(p, 4);
            case 'U':
                return readHexEscape(p, 8);
            default:
                // The escaped character is read again as an ordinary one.
                m_word.push_back('\\');
                return p + 1;
        }
    }

    std::size_t readHexEscape(std::size_t p, std::size_t maxDigits) {
        std::size_t q = p + 2;
        std::uint32_t value = 0;
        std::size_t digits = 0;
        while (digits < maxDigits && q < m_text.size()) {
            const int digit = hexDigitValue(m_text[q]);
            if (digit < 0) {
                break;
            }
            value = value * 16 + static_cast<std::uint32_t>(digit);
            ++digits;
            ++q;
        }
        if (digits > 0 && value < 0x110000 && !(value >= 0xD800 && value <= 0xDFFF)) {
            text::appendUTF8(m_word, static_cast<char32_t>(value));
            return q;
        }
        // Digits read are then taken again as ordinary characters of the section.
        m_word.push_back('\\');
        m_word.push_back(m_text[p + 1]);
        return p + 2;
    }

    std::string_view m_text;
    std::string m_word;
    bool m_started = false;
    std::vector<std::string> m_words;
};

// --- Grapheme clusters -----------------------------------------------------------

icu::BreakIterator& characterBreaks() {
    thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || created == nullptr) {
            std::abort();  // ICU's built-in break rules are missing: a broken installation
        }
        return created;
    }();
    return *iterator;
}

// Calls `onCharacter(begin, end)` for each extended grapheme cluster until it returns
// false. Two ASCII characters are always separate clusters unless they are CR LF, so
// ICU is only asked from the first non-ASCII byte on; a boundary is a safe place for
// it to start.
template <typename OnCharacter>
void forEachCharacter(std::string_view text, OnCharacter&& onCharacter) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t p = 0;
    while (p < n && s[p] < 0x80 && (p + 1 == n || s[p + 1] < 0x80)) {
        const std::size_t length = (s[p] == '\r' && p + 1 < n && s[p + 1] == '\n') ? 2 : 1;
        if (!onCharacter(p, p + length)) {
            return;
        }
        p += length;
    }
    if (p == n) {
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText ut = UTEXT_INITIALIZER;
    utext_openUTF8(&ut, text.data() + p, static_cast<int64_t>(n - p), &status);
    icu::BreakIterator& breaks = characterBreaks();
    breaks.setText(&ut, status);
    if (U_FAILURE(status)) {
        std::abort();
    }
    std::size_t begin = p;
    for (int32_t end = breaks.next(); end != icu::BreakIterator::DONE; end = breaks.next()) {
        const std::size_t stop = p + static_cast<std::size_t>(end);
        if (!onCharacter(begin, stop)) {
            break;
        }
        begin = stop;
    }
    utext_close(&ut);
}

}  // namespace

std::string normalizeCommandText(std::string_view text) {
    // Every replacement is no longer than what it replaces.
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    // A backslash stands in for the closing byte, which this scan has none of.
    std::size_t p = findStop(text, 0, StopBytes{'\\'});
    while (p < text.size()) {
        const Replacement replacement = replacementAt(text, p);
        if (replacement.length == 0) {
            p = findStop(text, p + 1, StopBytes{'\\'});
            continue;
        }
        out.append(text.data() + copied, p - copied);
        out.append(replacement.text);
        p += replacement.length;
        copied = p;
        p = findStop(text, p, StopBytes{'\\'});
    }
    out.append(text.data() + copied, text.size() - copied);
    return out;
}

std::expected<std::vector<std::string>, CurlParseError> tokenizeCommand(std::string_view text) {
    return Tokenizer(text).run();
}

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    forEachCharacter(text, [&](std::size_t, std::size_t) {
        ++count;
        return true;
    });
    return count;
}

bool hasAtLeastCharacters(std::string_view text, std::size_t count) {
    if (count == 0) {
        return true;
    }
    std::size_t seen = 0;
    forEachCharacter(text, [&](std::size_t, std::size_t) { return ++seen < count; });
    return seen >= count;
}

bool isGroupedShortOptions(std::string_view word) {
    return word.starts_with('-') && !word.starts_with("--") && hasAtLeastCharacters(word, 3);
}

void forEachShortFlag(std::string_view word, const std::function<void(const ShortFlag&)>& onFlag) {
    std::string option;
    bool first = true;
    forEachCharacter(word, [&](std::size_t begin, std::size_t end) {
        if (first) {
            first = false;
            return true;
        }
        // The option is the character with its own "-" in front: "-" plus the cluster.
        option.resize(1 + end - begin);
        option[0] = '-';
        word.copy(option.data() + 1, end - begin, begin);
        const bool takesValue =
            end - begin == 1 && valueShortFlags.find(word[begin]) != std::string_view::npos;
        if (takesValue && end < word.size()) {
            onFlag(ShortFlag{option, word.substr(end), true});
            return false;
        }
        const bool isLast = takesValue || end == word.size();
        onFlag(ShortFlag{option, std::nullopt, isLast});
        return !isLast;
    });
}

std::vector<std::string> expandShortFlags(std::string_view word) {
    std::vector<std::string> words;
    forEachShortFlag(word, [&](const ShortFlag& flag) {
        words.emplace_back(flag.option);
        if (flag.value) {
            words.emplace_back(*flag.value);
        }
    });
    return words;
}

}  // namespace sablewick

// CommandTokenizer.cpp: one pass over the text, copying runs of ordinary bytes in bulk.
#include "curl_import/CommandTokenizer.h"

#include "model/Text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <array>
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
    std::string_view text;
};

// The replaced texts never overlap one another and no replacement creates a new
// match, so one left-to-right pass gives what applying the rows one after another
// gives.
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

const ByteSet& normalisationStarts() {
    static const ByteSet set = makeByteSet({0xE2, 0xC2, '\\', '^', '`'});
    return set;
}

// --- Tokenizer -------------------------------------------------------------------

const ByteSet& unquotedSpecials() {
    // The ASCII White_Space characters, the quoting characters, and the lead bytes of
    // the non-ASCII White_Space characters (U+0085, U+00A0, U+1680, U+2000 to U+205F,
    // U+3000).
    static const ByteSet set = makeByteSet(
        {'\t', '\n', '\v', '\f', '\r', ' ', '"', '\'', '\\', '$', 0xC2, 0xE1, 0xE2, 0xE3});
    return set;
}

const ByteSet& doubleQuotedSpecials() {
    static const ByteSet set = makeByteSet({'"', '\\'});
    return set;
}

const ByteSet& ansiQuotedSpecials() {
    static const ByteSet set = makeByteSet({'\'', '\\'});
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
            const char c = m_text[p];
            if (c == '"') {
                if (!readDoubleQuoted(p)) {
                    return std::unexpected(CurlParseError::unterminatedQuote);
                }
            } else if (c == '\'') {
                const void* close = std::memchr(m_text.data() + p + 1, '\'', n - p - 1);
                if (close == nullptr) {
                    return std::unexpected(CurlParseError::unterminatedQuote);
                }
                const std::size_t closeIndex =
                    static_cast<std::size_t>(static_cast<const char*>(close) - m_text.data());
                appendRun(p + 1, closeIndex);
                p = closeIndex + 1;
            } else if (c == '$' && p + 1 < n && m_text[p + 1] == '\'') {
                if (!readANSIQuoted(p)) {
                    return std::unexpected(CurlParseError::unterminatedQuote);
                }
            } else if (c == '\\' && p + 1 < n) {
                const std::size_t length = scalarLength(m_text, p + 1);
                appendRun(p + 1, p + 1 + length);
                p += 1 + length;
            } else if (static_cast<unsigned char>(c) >= 0x80) {
                std::size_t end = p;
                if (text::isUnicodeWhiteSpace(text::decodeUTF8(m_text, end))) {
                    finishWord();
                } else {
                    appendRun(p, end);
                }
                p = end;
            } else if (c == '$' || c == '\\') {
                appendRun(p, p + 1);
                ++p;
            } else {
                finishWord();
                ++p;
            }
        }
        finishWord();
        return std::move(m_words);
    }

  private:
    void appendRun(std::size_t begin, std::size_t end) {
        m_word.append(m_text.data() + begin, end - begin);
        m_started = true;
    }

    void finishWord() {
        if (m_started) {
            m_words.push_back(std::move(m_word));
            m_word.clear();
            m_started = false;
        }
    }

    // `p` is at the opening quote; on success it ends past the closing one.
    bool readDoubleQuoted(std::size_t& p) {
        const std::size_t n = m_text.size();
        m_started = true;
        ++p;
        for (;;) {
            const std::size_t runEnd = findInSet(m_text, p, doubleQuotedSpecials());
            m_word.append(m_text.data() + p, runEnd - p);
            p = runEnd;
            if (p == n) {
                return false;
            }
            if (m_text[p] == '"') {
                ++p;
                return true;
            }
            // A backslash escapes only these four; before anything else it stays.
            if (p + 1 < n &&
                std::string_view("\"\\$`").find(m_text[p + 1]) != std::string_view::npos) {
                m_word.push_back(m_text[p + 1]);
                p += 2;
            } else {
                m_word.push_back('\\');
                ++p;
            }
        }
    }

    // `p` is at the dollar sign; on success it ends past the closing quote.
    bool readANSIQuoted(std::size_t& p) {
        const std::size_t n = m_text.size();
        m_started = true;
        p += 2;
        for (;;) {
            const std::size_t runEnd = findInSet(m_text, p, ansiQuotedSpecials());
            m_word.append(m_text.data() + p, runEnd - p);
            p = runEnd;
            if (p == n) {
                return false;
            }
            if (m_text[p] == '\'') {
                ++p;
                return true;
            }
            if (p + 1 == n) {
                return false;
            }
            p = readANSIEscape(p);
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

std::optional<std::string> normalizedCommandTextIfChanged(std::string_view text) {
    const ByteSet& starts = normalisationStarts();
    std::size_t p = findInSet(text, 0, starts);
    Replacement replacement;
    while (p < text.size() && (replacement = replacementAt(text, p)).length == 0) {
        p = findInSet(text, p + 1, starts);
    }
    if (p == text.size()) {
        return std::nullopt;
    }
    // Every replacement is no longer than what it replaces.
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    while (p < text.size()) {
        replacement = replacementAt(text, p);
        if (replacement.length == 0) {
            p = findInSet(text, p + 1, starts);
            continue;
        }
        out.append(text.data() + copied, p - copied);
        out.append(replacement.text);
        p += replacement.length;
        copied = p;
        p = findInSet(text, p, starts);
    }
    out.append(text.data() + copied, text.size() - copied);
    return out;
}

std::string normalizeCommandText(std::string_view text) {
    if (auto changed = normalizedCommandTextIfChanged(text)) {
        return *std::move(changed);
    }
    return std::string(text);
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

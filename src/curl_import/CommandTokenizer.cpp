// CommandTokenizer.cpp: one pass over the text, copying runs of ordinary bytes in bulk.
#include "curl_import/CommandTokenizer.h"

#include "curl_import/Normalization.h"
#include "model/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace sablewick {
namespace {

// --- Tokenizer -------------------------------------------------------------------

const ByteSet& unquotedSpecials() {
    // The ASCII White_Space characters, the quoting characters, the first bytes of
    // replacements, and the lead bytes of the non-ASCII White_Space characters
    // (U+0085, U+00A0, U+1680, U+2000 to U+205F, U+3000).
    static const ByteSet set = makeByteSet({'\t', '\n', '\v', '\f', '\r', ' ', '"', '\'', '\\', '$',
                                            '^', '`', '#', 0xC2, 0xE1, 0xE2, 0xE3});
    return set;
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

    std::expected<TokenizedCommand, CurlParseError> run() {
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
        return TokenizedCommand{.words = std::move(m_words), .references = std::move(m_references)};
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
                if (const std::size_t length = readReference(p); length != 0) {
                    p += length;
                    return true;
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
            case '#':
                if (!m_started) {
                    // A word that starts with "#" starts a comment, to the end of the line.
                    p = std::min(m_text.find('\n', p), n);
                    return true;
                }
                appendRun(p, p + 1);
                ++p;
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

    static bool isNameStart(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    }

    static bool isNameCharacter(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

    // At a "$": a "$NAME" or "${NAME}" there is appended as written and recorded;
    // gives its length, or 0 (nothing appended) when there is none.
    std::size_t readReference(std::size_t p) {
        const std::size_t n = m_text.size();
        std::size_t q = p + 1;
        const bool braced = q < n && m_text[q] == '{';
        if (braced) {
            ++q;
        }
        const std::size_t nameStart = q;
        if (q == n || !isNameStart(m_text[q])) {
            return 0;
        }
        while (q < n && isNameCharacter(m_text[q])) {
            ++q;
        }
        const std::size_t nameEnd = q;
        if (braced) {
            if (q == n || m_text[q] != '}') {
                return 0;
            }
            ++q;
        }
        m_references.push_back(VariableReference{
            .word = m_words.size(),
            .begin = m_word.size(),
            .end = m_word.size() + (q - p),
            .name = std::string(m_text.substr(nameStart, nameEnd - nameStart)),
        });
        appendRun(p, q);
        return q - p;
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
            const std::size_t stop = findStop(m_text, p, StopBytes{'"', '$'});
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
            if (m_text[stop] == '$') {
                const std::size_t length = readReference(stop);
                if (length == 0) {
                    m_word.push_back('$');
                }
                p = stop + std::max<std::size_t>(length, 1);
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
        // A NUL byte ends the section's text, as bash's strings end there.
        const std::size_t sectionStart = m_word.size();
        const auto endAtNUL = [this, sectionStart] {
            if (const std::size_t nul = m_word.find('\0', sectionStart); nul != std::string::npos) {
                m_word.resize(nul);
            }
        };
        reserveSection(p, Section::ansi);
        for (;;) {
            const std::size_t stop = findStop(m_text, p, StopBytes{'\''});
            m_word.append(m_text.data() + p, stop - p);
            if (stop == n) {
                return false;
            }
            if (m_text[stop] == '\'') {
                p = stop + 1;
                endAtNUL();
                return true;
            }
            if (const Replacement r = replacementAt(m_text, stop); r.length != 0) {
                p = stop + r.length;
                if (r.text == "'") {
                    endAtNUL();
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
    // escape. As bash reads them: \xHH and \NNN are one byte each (which may leave
    // the word ill-formed UTF-8, as bash would pass it), \uHHHH and \UHHHHHHHH a
    // character in UTF-8, \cX a control character; an unknown escape keeps its
    // backslash.
    std::size_t readANSIEscape(std::size_t p) {
        const char escaped = m_text[p + 1];
        static constexpr std::string_view from = "\"'?nrtabfveE";
        static constexpr std::string_view to = "\"'?\n\r\t\a\b\f\v\x1b\x1b";
        if (const std::size_t at = from.find(escaped); at != std::string_view::npos) {
            m_word.push_back(to[at]);
            return p + 2;
        }
        switch (escaped) {
            case '\\':
                m_word.push_back('\\');
                return p + 2;
            case 'x':
                if (p + 2 < m_text.size() && m_text[p + 2] == '{') {
                    // "\x{HH...}": any number of digits, the closing brace optional.
                    std::size_t q = p + 3;
                    unsigned value = 0;
                    while (q < m_text.size() && text::hexDigitValue(m_text[q]) >= 0) {
                        value =
                            (value * 16 + static_cast<unsigned>(text::hexDigitValue(m_text[q]))) &
                            0xff;
                        ++q;
                    }
                    if (q > p + 3) {
                        m_word.push_back(static_cast<char>(value));
                    }
                    return q < m_text.size() && m_text[q] == '}' ? q + 1 : q;
                }
                return readByteEscape(p + 2, 16, 2, p);
            case 'u':
                return readHexEscape(p, 4);
            case 'U':
                return readHexEscape(p, 8);
            case 'c':
                if (p + 2 < m_text.size() && static_cast<unsigned char>(m_text[p + 2]) < 0x80 &&
                    m_text[p + 2] != '\'') {
                    // bash takes the control character of the letter; "\c\\" is one
                    // byte 0x1c, the backslash consumed with it.
                    const char letter = m_text[p + 2];
                    const char upper = letter >= 'a' && letter <= 'z' ? letter - 32 : letter;
                    m_word.push_back(letter == '?' ? '\x7f' : static_cast<char>(upper & 0x1f));
                    return p + 3 +
                           (letter == '\\' && p + 3 < m_text.size() && m_text[p + 3] == '\\' ? 1
                                                                                             : 0);
                }
                break;
            default:
                if (escaped >= '0' && escaped <= '7') {
                    return readByteEscape(p + 1, 8, 3, p);
                }
                break;
        }
        // The escaped character is read again as an ordinary one.
        m_word.push_back('\\');
        return p + 1;
    }

    // Up to `maxDigits` digits in `base` from `q` as one byte (bash keeps the low eight
    // bits of \NNN); with no digit, the escape at `escape` stays as written.
    std::size_t readByteEscape(std::size_t q, int base, std::size_t maxDigits, std::size_t escape) {
        unsigned value = 0;
        std::size_t digits = 0;
        while (digits < maxDigits && q < m_text.size()) {
            const int digit = base == 16
                                  ? text::hexDigitValue(m_text[q])
                                  : (m_text[q] >= '0' && m_text[q] <= '7' ? m_text[q] - '0' : -1);
            if (digit < 0) {
                break;
            }
            value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
            ++digits;
            ++q;
        }
        if (digits == 0) {
            m_word.push_back('\\');
            m_word.push_back(m_text[escape + 1]);
            return escape + 2;
        }
        m_word.push_back(static_cast<char>(value & 0xff));
        return q;
    }

    std::size_t readHexEscape(std::size_t p, std::size_t maxDigits) {
        std::size_t q = p + 2;
        std::uint32_t value = 0;
        std::size_t digits = 0;
        while (digits < maxDigits && q < m_text.size()) {
            const int digit = text::hexDigitValue(m_text[q]);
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
    std::vector<VariableReference> m_references;
};

}  // namespace

std::expected<std::vector<std::string>, CurlParseError> tokenizeCommand(std::string_view text) {
    auto tokenized = Tokenizer(text).run();
    if (!tokenized) {
        return std::unexpected(tokenized.error());
    }
    return std::move(tokenized->words);
}

std::expected<TokenizedCommand, CurlParseError> tokenizeCommandWithReferences(
    std::string_view text) {
    return Tokenizer(text).run();
}

}  // namespace sablewick

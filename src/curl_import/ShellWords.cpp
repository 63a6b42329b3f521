// ShellWords.cpp: the word splitting of Windows cmd (with the program's own argument
// parser behind it) and of PowerShell.
#include "curl_import/ShellWords.h"

#include "curl_import/CommandTokenizer.h"
#include "curl_import/Normalization.h"
#include "model/Text.h"
#include "model/Unreachable.h"

#include <cstdint>
#include <utility>

namespace sablewick {
namespace {

char byteAt(std::string_view text, std::size_t pos) {
    return pos < text.size() ? text[pos] : '\0';
}

// Typographic quotes, dashes and no-break spaces inside a word read as the clean-up
// of pasted text reads them, so that a Windows copy and a POSIX copy of one value
// give the same text.
void cleanUpPunctuation(std::string& word) {
    static const ByteSet leads = makeByteSet({0xC2, 0xE2});
    std::size_t pos = findInSet(word, 0, leads);
    if (pos == word.size()) {
        return;
    }
    std::string out;
    out.reserve(word.size());
    std::size_t copied = 0;
    while (pos < word.size()) {
        const Replacement replacement = replacementAt(word, pos);
        if (replacement.length == 0) {
            pos = findInSet(word, pos + 1, leads);
            continue;
        }
        out.append(word, copied, pos - copied);
        out.append(replacement.text);
        pos += replacement.length;
        copied = pos;
        pos = findInSet(word, pos, leads);
    }
    out.append(word, copied, std::string::npos);
    word = std::move(out);
}

std::vector<std::string> cleanedUp(std::vector<std::string>&& words) {
    for (std::string& word : words) {
        cleanUpPunctuation(word);
    }
    return std::move(words);
}

// --- cmd ---------------------------------------------------------------------------

// What cmd hands the program for a piece of the text.
struct CmdPiece {
    enum class Kind {
        end,        // no more text
        byte,       // one byte of the command line
        lineBreak,  // a line break: white space between words, a line break inside quotes
        keptBreak,  // a byte of line breaks an older copy wrote inside a value
    };
    Kind kind = Kind::end;
    char byte = '\0';
};

// cmd's reading of the pasted text, piece by piece.
class CmdLine {
  public:
    explicit CmdLine(std::string_view text) : m_text(text) {}

    CmdPiece next() {
        const std::size_t n = m_text.size();
        if (m_pos < m_keptUntil) {
            return {CmdPiece::Kind::keptBreak, m_text[m_pos++]};
        }
        for (;;) {
            if (m_pos == n) {
                return {};
            }
            const char c = m_text[m_pos];
            if (c == '\r') {
                ++m_pos;
                continue;
            }
            const bool afterClosingQuote = m_afterClosingQuote;
            m_afterClosingQuote = false;
            if (c == '\n') {
                ++m_pos;
                return {CmdPiece::Kind::lineBreak};
            }
            if (c == '"') {
                ++m_pos;
                m_quoted = !m_quoted;
                m_afterClosingQuote = !m_quoted;
                return {CmdPiece::Kind::byte, c};
            }
            if (c != '^' || m_quoted) {
                ++m_pos;
                return {CmdPiece::Kind::byte, c};
            }
            const std::size_t escaped = skipCarriageReturns(m_pos + 1);
            if (escaped == n) {
                m_pos = n;
                return {};
            }
            if (m_text[escaped] != '\n') {
                // Taken as it stands: an escaped quote starts no quoted section.
                m_pos = escaped + 1;
                return {CmdPiece::Kind::byte, m_text[escaped]};
            }
            if (afterClosingQuote) {
                // Older copies write the line breaks of a value as "^ + breaks + ".
                std::size_t end = escaped;
                while (end < n && (m_text[end] == '\n' || m_text[end] == '\r')) {
                    ++end;
                }
                if (end < n && m_text[end] == '"') {
                    m_keptUntil = end;
                    m_pos = m_pos + 1;
                    return {CmdPiece::Kind::keptBreak, m_text[m_pos++]};
                }
            }
            const std::size_t following = skipCarriageReturns(escaped + 1);
            if (following == n) {
                m_pos = n;
                return {};
            }
            m_pos = following + 1;
            if (m_text[following] == '\n') {
                // The second line break is the character the caret takes as it stands.
                return {CmdPiece::Kind::lineBreak};
            }
            // A continued line: its first character is taken as it stands.
            return {CmdPiece::Kind::byte, m_text[following]};
        }
    }

    CmdPiece peek() const {
        CmdLine copy = *this;
        return copy.next();
    }

  private:
    std::size_t skipCarriageReturns(std::size_t pos) const {
        while (pos < m_text.size() && m_text[pos] == '\r') {
            ++pos;
        }
        return pos;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_keptUntil = 0;  // the bytes before it are kept line breaks
    bool m_quoted = false;        // inside double quotes, where a caret is plain
    bool m_afterClosingQuote = false;
};

// The program's parser over what cmd hands it.
class CmdWords {
  public:
    explicit CmdWords(std::string_view text) : m_line(text) {}

    std::expected<std::vector<std::string>, CurlParseError> run() {
        for (;;) {
            const CmdPiece piece = m_line.next();
            if (piece.kind == CmdPiece::Kind::end) {
                break;
            }
            read(piece);
        }
        appendBackslashes();
        if (m_quoted) {
            return std::unexpected(CurlParseError::unterminatedQuote);
        }
        finishWord();
        return cleanedUp(std::move(m_words));
    }

  private:
    void read(const CmdPiece& piece) {
        if (piece.kind == CmdPiece::Kind::byte && piece.byte == '\\') {
            ++m_backslashes;
            m_started = true;
            return;
        }
        if (piece.kind == CmdPiece::Kind::byte && piece.byte == '"') {
            readQuote();
            return;
        }
        appendBackslashes();
        switch (piece.kind) {
            case CmdPiece::Kind::keptBreak:
                append(piece.byte);
                return;
            case CmdPiece::Kind::lineBreak:
                if (m_quoted) {
                    append('\n');
                } else {
                    finishWord();
                }
                return;
            case CmdPiece::Kind::byte:
                break;
            case CmdPiece::Kind::end:
                return;
        }
        if (!m_quoted && (piece.byte == ' ' || piece.byte == '\t')) {
            finishWord();
        } else if (!m_quoted && piece.byte == '\xC2' && isNoBreakSpaceTail(m_line.peek())) {
            m_line.next();
            finishWord();
        } else {
            append(piece.byte);
        }
    }

    static bool isNoBreakSpaceTail(const CmdPiece& piece) {
        return piece.kind == CmdPiece::Kind::byte && piece.byte == '\xA0';
    }

    // A double quote after `m_backslashes` backslashes: they are halved, and an odd
    // one makes the quote plain; otherwise it opens or closes a quoted section, and
    // inside one "" is a quote.
    void readQuote() {
        m_started = true;
        m_word.append(m_backslashes / 2, '\\');
        const bool escaped = m_backslashes % 2 == 1;
        m_backslashes = 0;
        if (escaped) {
            m_word.push_back('"');
            return;
        }
        if (m_quoted) {
            const CmdPiece following = m_line.peek();
            if (following.kind == CmdPiece::Kind::byte && following.byte == '"') {
                m_line.next();
                m_word.push_back('"');
                return;
            }
        }
        m_quoted = !m_quoted;
    }

    // Backslashes before anything but a quote: inside quotes each pair is one (the
    // copies double every backslash), outside they stand as written.
    void appendBackslashes() {
        if (m_backslashes == 0) {
            return;
        }
        m_word.append(m_quoted ? (m_backslashes + 1) / 2 : m_backslashes, '\\');
        m_backslashes = 0;
    }

    void append(char c) {
        m_word.push_back(c);
        m_started = true;
    }

    void finishWord() {
        if (m_started) {
            m_words.push_back(std::move(m_word));
            m_word.clear();
            m_started = false;
        }
    }

    CmdLine m_line;
    std::string m_word;
    bool m_started = false;
    bool m_quoted = false;
    std::size_t m_backslashes = 0;
    std::vector<std::string> m_words;
};

// --- PowerShell --------------------------------------------------------------------

// The length of the single quotation mark at `pos` (' or U+2018 to U+201B), or 0.
std::size_t singleQuoteLength(std::string_view text, std::size_t pos) {
    if (byteAt(text, pos) == '\'') {
        return 1;
    }
    if (byteAt(text, pos) == '\xE2' && byteAt(text, pos + 1) == '\x80') {
        const auto third = static_cast<unsigned char>(byteAt(text, pos + 2));
        return third >= 0x98 && third <= 0x9B ? 3 : 0;
    }
    return 0;
}

// The length of the double quotation mark at `pos` (" or U+201C to U+201E), or 0.
std::size_t doubleQuoteLength(std::string_view text, std::size_t pos) {
    if (byteAt(text, pos) == '"') {
        return 1;
    }
    if (byteAt(text, pos) == '\xE2' && byteAt(text, pos + 1) == '\x80') {
        const auto third = static_cast<unsigned char>(byteAt(text, pos + 2));
        return third >= 0x9C && third <= 0x9E ? 3 : 0;
    }
    return 0;
}

std::size_t lineBreakLength(std::string_view text, std::size_t pos) {
    if (byteAt(text, pos) == '\n') {
        return 1;
    }
    return byteAt(text, pos) == '\r' && byteAt(text, pos + 1) == '\n' ? 2 : 0;
}

class PowerShellWords {
  public:
    explicit PowerShellWords(std::string_view text) : m_text(text) {}

    std::expected<std::vector<std::string>, CurlParseError> run() {
        std::size_t pos = skipSeparators(0);
        while (pos < m_text.size()) {
            const bool quotedFirst =
                singleQuoteLength(m_text, pos) != 0 || doubleQuoteLength(m_text, pos) != 0;
            if (quotedFirst ? !readQuoted(pos) : !readBareword(pos)) {
                return std::unexpected(CurlParseError::unterminatedQuote);
            }
            if (m_started) {
                m_words.push_back(std::move(m_word));
                m_word.clear();
                m_started = false;
            }
            pos = skipSeparators(pos);
        }
        return cleanedUp(std::move(m_words));
    }

  private:
    // The length of the white space character at `pos`, or 0.
    std::size_t whiteSpaceLength(std::size_t pos) const {
        const auto c = static_cast<unsigned char>(m_text[pos]);
        if (c < 0x80) {
            return c == ' ' || (c >= 0x09 && c <= 0x0D) ? 1 : 0;
        }
        std::size_t end = pos;
        return text::isUnicodeWhiteSpace(text::decodeUTF8(m_text, end)) ? end - pos : 0;
    }

    // Skips white space and line continuations (a backtick before a line break).
    std::size_t skipSeparators(std::size_t pos) const {
        while (pos < m_text.size()) {
            if (const std::size_t length = whiteSpaceLength(pos)) {
                pos += length;
            } else if (m_text[pos] == '`' && lineBreakLength(m_text, pos + 1) != 0) {
                pos += 1 + lineBreakLength(m_text, pos + 1);
            } else {
                break;
            }
        }
        return pos;
    }

    // `pos` is at a quote: reads that quoted section. False when it is not closed.
    bool readQuoted(std::size_t& pos) {
        m_started = true;
        if (const std::size_t length = singleQuoteLength(m_text, pos)) {
            pos += length;
            return readSingleQuoted(pos);
        }
        pos += doubleQuoteLength(m_text, pos);
        return readDoubleQuoted(pos);
    }

    // Reads a word that starts with anything but a quote, up to white space or a line
    // continuation. False when a quoted section in it is not closed.
    bool readBareword(std::size_t& pos) {
        static const ByteSet specials = makeByteSet(
            {'\t', '\n', '\v', '\f', '\r', ' ', '"', '\'', '`', 0xC2, 0xE1, 0xE2, 0xE3});
        const std::size_t n = m_text.size();
        for (;;) {
            const std::size_t stop = findInSet(m_text, pos, specials);
            append(pos, stop);
            pos = stop;
            if (pos == n) {
                return true;
            }
            if (singleQuoteLength(m_text, pos) != 0 || doubleQuoteLength(m_text, pos) != 0) {
                if (!readQuoted(pos)) {
                    return false;
                }
                continue;
            }
            if (m_text[pos] == '`') {
                if (lineBreakLength(m_text, pos + 1) != 0) {
                    return true;  // a line continuation ends the word
                }
                if (pos + 1 == n) {
                    pos = n;
                    return true;
                }
                append(pos + 1, pos + 1 + scalarLength(pos + 1));
                pos += 1 + scalarLength(pos + 1);
                continue;
            }
            if (whiteSpaceLength(pos) != 0) {
                return true;
            }
            append(pos, pos + scalarLength(pos));
            pos += scalarLength(pos);
        }
    }

    // `pos` is past the opening quote; on success it ends past the closing one.
    bool readSingleQuoted(std::size_t& pos) {
        static const ByteSet specials = makeByteSet({'\'', 0xE2});
        const std::size_t n = m_text.size();
        for (;;) {
            const std::size_t stop = findInSet(m_text, pos, specials);
            m_word.append(m_text, pos, stop - pos);
            pos = stop;
            if (pos == n) {
                return false;
            }
            const std::size_t quote = singleQuoteLength(m_text, pos);
            if (quote == 0) {
                m_word.push_back(m_text[pos++]);
                continue;
            }
            pos += quote;
            // Two quotation marks in a row are one quotation mark.
            if (const std::size_t second = singleQuoteLength(m_text, pos)) {
                m_word.append(m_text, pos, second);
                pos += second;
                continue;
            }
            return true;
        }
    }

    // `pos` is past the opening quote; on success it ends past the closing one.
    bool readDoubleQuoted(std::size_t& pos) {
        static const ByteSet specials = makeByteSet({'"', '`', 0xE2});
        const std::size_t n = m_text.size();
        for (;;) {
            const std::size_t stop = findInSet(m_text, pos, specials);
            m_word.append(m_text, pos, stop - pos);
            pos = stop;
            if (pos == n) {
                return false;
            }
            if (m_text[pos] == '`') {
                if (pos + 1 == n) {
                    return false;
                }
                pos = readEscape(pos);
                continue;
            }
            const std::size_t quote = doubleQuoteLength(m_text, pos);
            if (quote == 0) {
                m_word.push_back(m_text[pos++]);
                continue;
            }
            pos += quote;
            if (const std::size_t second = doubleQuoteLength(m_text, pos)) {
                m_word.append(m_text, pos, second);
                pos += second;
                continue;
            }
            return true;
        }
    }

    // `pos` is at a backtick inside double quotes with a character after it; gives
    // the position after the escape.
    std::size_t readEscape(std::size_t pos) {
        const char escaped = m_text[pos + 1];
        const auto special = [&](char c) {
            m_word.push_back(c);
            return pos + 2;
        };
        switch (escaped) {
            case '0':
                return special('\0');
            case 'a':
                return special('\a');
            case 'b':
                return special('\b');
            case 'e':
                return special('\x1B');
            case 'f':
                return special('\f');
            case 'n':
                return special('\n');
            case 'r':
                return special('\r');
            case 't':
                return special('\t');
            case 'v':
                return special('\v');
            case 'u':
                if (const std::size_t end = readCodePoint(pos + 2); end != 0) {
                    return end;
                }
                break;
            default:
                break;
        }
        const std::size_t length = scalarLength(pos + 1);
        m_word.append(m_text, pos + 1, length);
        return pos + 1 + length;
    }

    // `pos` is after "`u": reads "{" 1 to 6 hex digits "}" naming a Unicode scalar
    // and gives the position after it, or 0 (the "u" then stands as written).
    std::size_t readCodePoint(std::size_t pos) {
        if (byteAt(m_text, pos) != '{') {
            return 0;
        }
        std::uint32_t value = 0;
        std::size_t digits = 0;
        std::size_t q = pos + 1;
        for (; digits < 6 && text::hexDigitValue(byteAt(m_text, q)) >= 0; ++digits, ++q) {
            value = value * 16 + static_cast<std::uint32_t>(text::hexDigitValue(m_text[q]));
        }
        if (digits == 0 || byteAt(m_text, q) != '}' || value >= 0x110000 ||
            (value >= 0xD800 && value <= 0xDFFF)) {
            return 0;
        }
        text::appendUTF8(m_word, static_cast<char32_t>(value));
        return q + 1;
    }

    std::size_t scalarLength(std::size_t pos) const {
        if (static_cast<unsigned char>(m_text[pos]) < 0x80) {
            return 1;
        }
        std::size_t end = pos;
        text::decodeUTF8(m_text, end);
        return end - pos;
    }

    void append(std::size_t begin, std::size_t end) {
        if (end > begin) {
            m_word.append(m_text, begin, end - begin);
            m_started = true;
        }
    }

    std::string_view m_text;
    std::string m_word;
    bool m_started = false;
    std::vector<std::string> m_words;
};

}  // namespace

std::expected<std::vector<std::string>, CurlParseError> tokenizeCmdCommand(std::string_view text) {
    return CmdWords(text).run();
}

std::expected<std::vector<std::string>, CurlParseError> tokenizePowerShellCommand(
    std::string_view text) {
    return PowerShellWords(text).run();
}

std::expected<std::vector<std::string>, CurlParseError> tokenizeCommandAs(ShellForm form,
                                                                          std::string_view text) {
    switch (form) {
        case ShellForm::bash:
            return tokenizeCommand(text);
        case ShellForm::cmd:
        case ShellForm::cmdLegacy:
            return tokenizeCmdCommand(text);
        case ShellForm::powerShell:
            return tokenizePowerShellCommand(text);
    }
    unreachable();
}

std::expected<ShellWords, CurlParseError> splitPastedCommand(std::string_view text) {
    const ShellForm shell = detectShellForm(text);
    if (shell != ShellForm::bash) {
        if (auto words = tokenizeCommandAs(shell, text)) {
            return ShellWords{.shell = shell, .words = *std::move(words)};
        }
    }
    auto bashWords = tokenizeCommandWithReferences(text);
    if (!bashWords) {
        return std::unexpected(bashWords.error());
    }
    return ShellWords{.shell = ShellForm::bash,
                      .words = std::move(bashWords->words),
                      .references = std::move(bashWords->references)};
}

}  // namespace sablewick

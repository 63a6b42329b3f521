// ShellForm.cpp: telling the shell from the quoting, in one pass that stops early.
#include "curl_import/ShellForm.h"

#include "model/Text.h"
#include "model/Unreachable.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cstddef>
#include <optional>

namespace sablewick {

std::string_view caseName(ShellForm form) {
    switch (form) {
        case ShellForm::bash:
            return "bash";
        case ShellForm::cmd:
            return "cmd";
        case ShellForm::cmdLegacy:
            return "cmdLegacy";
        case ShellForm::powerShell:
            return "powershell";
    }
    unreachable();
}

std::string_view displayName(ShellForm form) {
    switch (form) {
        case ShellForm::bash:
            return "bash";
        case ShellForm::cmd:
            return "Windows cmd";
        case ShellForm::cmdLegacy:
            return "Windows cmd (plain quotes)";
        case ShellForm::powerShell:
            return "PowerShell";
    }
    unreachable();
}

namespace {

bool isASCIISpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char byteAt(std::string_view text, std::size_t pos) {
    return pos < text.size() ? text[pos] : '\0';
}

// Index of the first byte at or after `pos` that is one of `bytes`, or the text's
// size. Sixteen bytes at a time where SSE2 is there: a text without any quoting is
// read to its end.
template <std::size_t N>
std::size_t findAnyOf(std::string_view text, std::size_t pos, const std::array<char, N>& bytes) {
    const char* s = text.data();
    const std::size_t n = text.size();
#if defined(__SSE2__)
    __m128i wanted[N];
    for (std::size_t i = 0; i < N; ++i) {
        wanted[i] = _mm_set1_epi8(bytes[i]);
    }
    while (pos + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + pos));
        __m128i hits = _mm_cmpeq_epi8(v, wanted[0]);
        for (std::size_t i = 1; i < N; ++i) {
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, wanted[i]));
        }
        if (const int mask = _mm_movemask_epi8(hits); mask != 0) {
            return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
        pos += 16;
    }
#endif
    for (; pos < n; ++pos) {
        for (const char b : bytes) {
            if (s[pos] == b) {
                return pos;
            }
        }
    }
    return n;
}

// The length of the line break at `pos` (LF, or CR LF), or 0.
std::size_t lineBreakLength(std::string_view text, std::size_t pos) {
    if (byteAt(text, pos) == '\n') {
        return 1;
    }
    return byteAt(text, pos) == '\r' && byteAt(text, pos + 1) == '\n' ? 2 : 0;
}

// The typographic quotes that the clean-up of pasted text makes straight.
enum class Typographic { none, single, doubleQuote };

Typographic typographicQuoteAt(std::string_view text, std::size_t pos) {
    if (byteAt(text, pos) != '\xE2' || byteAt(text, pos + 1) != '\x80') {
        return Typographic::none;
    }
    switch (byteAt(text, pos + 2)) {
        case '\x98':  // U+2018
        case '\x99':  // U+2019
            return Typographic::single;
        case '\x9C':  // U+201C
        case '\x9D':  // U+201D
            return Typographic::doubleQuote;
        default:
            return Typographic::none;
    }
}

// "$" followed by one of these starts an expansion in a POSIX shell.
bool startsExpansion(char c) {
    return c == '_' || c == '{' || c == '(' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr std::array<char, 7> topLevelBytes{'\'', '"', '^', '\\', '$', '`', '\xE2'};
constexpr std::array<char, 5> doubleQuotedBytes{'"', '\\', '`', '$', '\xE2'};
constexpr std::array<char, 2> singleQuotedBytes{'\'', '\xE2'};

// Reads the text as a POSIX shell would, noting the marks of the other shells, until
// the form is certain. A double-quoted section is read with POSIX backslash
// escapes: older cmd copies double every backslash, so they stay in step.
class FormScanner {
  public:
    FormScanner(std::string_view text, bool curlExe) : m_text(text), m_powerShell(curlExe) {}

    ShellForm run(std::size_t pos) {
        const std::size_t n = m_text.size();
        for (;;) {
            pos = findAnyOf(m_text, pos, topLevelBytes);
            if (pos == n) {
                return atEnd();
            }
            if (const std::optional<ShellForm> form = readTopLevel(pos)) {
                return *form;
            }
            if (!m_cmd && !m_powerShell) {
                return ShellForm::bash;
            }
        }
    }

  private:
    // A copy with plain double quotes is the older cmd form only when it has a caret
    // line continuation as well: "" and "%" joins alone read differently as bash
    // ("a""b" is ab there), and a bash command never changes its meaning here.
    ShellForm atEnd() const {
        if (m_cmd && m_caretContinuation) {
            return ShellForm::cmdLegacy;
        }
        return ShellForm::bash;
    }

    // Handles the byte at `pos`, one of `topLevelBytes`, and what it opens; moves
    // `pos` past them. Gives the form when it is certain.
    std::optional<ShellForm> readTopLevel(std::size_t& pos) {
        const char next = byteAt(m_text, pos + 1);
        switch (m_text[pos]) {
            case '\'':
                m_cmd = false;
                return m_powerShell ? readSingleQuoted(pos, 1) : ShellForm::bash;
            case '"':
                return readDoubleQuoted(pos, 1);
            case '^':
                if (next == '"' && m_cmd && pos > 0 && isASCIISpace(m_text[pos - 1])) {
                    return ShellForm::cmd;
                }
                if (const std::size_t lineBreak = lineBreakLength(m_text, pos + 1)) {
                    m_caretContinuation = true;
                    m_powerShell = false;
                    pos += 1 + lineBreak;
                } else {
                    ++pos;
                }
                return std::nullopt;
            case '\\':
                if (lineBreakLength(m_text, pos + 1) != 0 || next == ' ' || next == '\t' ||
                    next == '\'' || next == '$' || next == '`') {
                    return ShellForm::bash;
                }
                if (next == '"') {
                    m_powerShell = false;  // cmd reads \" as a POSIX shell does
                }
                pos += pos + 1 < m_text.size() ? 2 : 1;
                return std::nullopt;
            case '$':
                if (next == '\'') {
                    return ShellForm::bash;
                }
                m_expansion = m_expansion || startsExpansion(next);
                ++pos;
                return std::nullopt;
            case '`':
                if (lineBreakLength(m_text, pos + 1) != 0) {
                    return m_powerShell ? ShellForm::powerShell : ShellForm::bash;
                }
                ++pos;
                return std::nullopt;
            default:
                break;
        }
        switch (typographicQuoteAt(m_text, pos)) {
            case Typographic::single:
                m_cmd = false;
                return m_powerShell ? readSingleQuoted(pos, 3) : ShellForm::bash;
            case Typographic::doubleQuote:
                m_cmd = false;
                return m_powerShell ? readDoubleQuoted(pos, 3) : ShellForm::bash;
            case Typographic::none:
                ++pos;
                return std::nullopt;
        }
        unreachable();
    }

    // `pos` is at an opening quote `quoteLength` bytes long; it ends past the closing
    // one (or at the end).
    std::optional<ShellForm> readSingleQuoted(std::size_t& pos, std::size_t quoteLength) {
        const std::size_t n = m_text.size();
        pos += quoteLength;
        for (;;) {
            pos = findAnyOf(m_text, pos, singleQuotedBytes);
            if (pos == n) {
                return std::nullopt;
            }
            const std::size_t length = singleQuoteLength(pos);
            if (length == 0) {
                ++pos;
                continue;
            }
            pos += length;
            // A quote right after the closing one: PowerShell's way of writing a quote.
            if (singleQuoteLength(pos) != 0) {
                return ShellForm::powerShell;
            }
            return std::nullopt;
        }
    }

    std::size_t singleQuoteLength(std::size_t pos) const {
        if (byteAt(m_text, pos) == '\'') {
            return 1;
        }
        return typographicQuoteAt(m_text, pos) == Typographic::single ? 3 : 0;
    }

    std::optional<ShellForm> readDoubleQuoted(std::size_t& pos, std::size_t quoteLength) {
        const std::size_t n = m_text.size();
        pos += quoteLength;
        // Inside `…`, a POSIX shell's command substitution: its closing backtick before
        // the closing quote is no PowerShell escape.
        bool inSubstitution = false;
        for (;;) {
            pos = findAnyOf(m_text, pos, doubleQuotedBytes);
            if (pos == n) {
                return std::nullopt;
            }
            const char next = byteAt(m_text, pos + 1);
            switch (m_text[pos]) {
                case '"':
                    ++pos;
                    noteQuoteJoin(pos);
                    return std::nullopt;
                case '\\':
                    pos += pos + 1 < n ? 2 : 1;
                    break;
                case '`':
                    if (m_powerShell && !inSubstitution &&
                        (next == '"' || next == '`' || next == '$')) {
                        return ShellForm::powerShell;
                    }
                    inSubstitution = !inSubstitution;
                    ++pos;
                    break;
                case '$':
                    m_expansion = m_expansion || startsExpansion(next);
                    ++pos;
                    break;
                default:
                    // cmd takes a typographic quote as a plain character; PowerShell and
                    // the clean-up for POSIX shells as a double quote.
                    if (!m_cmd && typographicQuoteAt(m_text, pos) == Typographic::doubleQuote) {
                        pos += 3;
                        return std::nullopt;
                    }
                    ++pos;
                    break;
            }
        }
    }

    // `pos` is just past a closing double quote: "" or "%" there joins two quoted
    // sections of one word, which only older cmd copies do.
    void noteQuoteJoin(std::size_t pos) {
        const char next = byteAt(m_text, pos);
        if (next == '"' || (next == '%' && byteAt(m_text, pos + 1) == '"')) {
            m_quoteJoin = true;
        }
    }

    std::string_view m_text;
    bool m_cmd = true;
    bool m_powerShell;
    bool m_caretContinuation = false;
    bool m_quoteJoin = false;
    bool m_expansion = false;
};

}  // namespace

ShellForm detectShellForm(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size() && isASCIISpace(text[begin])) {
        ++begin;
    }
    // The first word is read no further than "curl.exe" and the byte after it.
    const auto endsWord = [&](std::size_t pos) {
        return pos == text.size() || isASCIISpace(text[pos]);
    };
    const std::string_view head = text.substr(begin, 8);
    if (text::equalsIgnoringASCIICase(head, "curl.exe") && endsWord(begin + 8)) {
        return FormScanner(text, true).run(begin + 8);
    }
    if (text::startsWithIgnoringASCIICase(head, "curl") && endsWord(begin + 4)) {
        return FormScanner(text, false).run(begin + 4);
    }
    return ShellForm::bash;
}

}  // namespace sablewick

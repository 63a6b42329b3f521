// CommandSplit.cpp: one pass with the quoting state of a POSIX shell, jumping over
// quoted text with memchr, since a body can be megabytes long.
#include "curl_import/CommandSplit.h"

#include "curl_import/ShellForm.h"
#include "model/Text.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sablewick {
namespace {

std::size_t pastBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    return at;
}

// Whether the word at `at` (after blanks, and after a shell prompt "$ ", "% " or
// "> " copied from documentation) is curl or curl.exe, perhaps in quotes ('curl'),
// followed by the end, white space or a quote.
bool curlWordAt(std::string_view text, std::size_t at) {
    at = pastBlanks(text, at);
    if (at + 1 < text.size() && std::strchr("$%>", text[at]) != nullptr &&
        (text[at + 1] == ' ' || text[at + 1] == '\t')) {
        at = pastBlanks(text, at + 1);
    }
    char quote = 0;
    if (at < text.size() && (text[at] == '\'' || text[at] == '"')) {
        quote = text[at++];
    }
    for (const std::string_view word : {std::string_view("curl.exe"), std::string_view("curl")}) {
        if (text::startsWithIgnoringASCIICase(text.substr(at), word)) {
            std::size_t end = at + word.size();
            if (quote != 0) {
                if (end == text.size() || text[end] != quote) {
                    continue;
                }
                ++end;
            }
            if (end == text.size() || std::strchr(" \t\r\n", text[end]) != nullptr) {
                return true;
            }
        }
    }
    return false;
}

// Typographic quotes read as straight ones, as the tokenizer reads them: the length
// of a double (or single) quote at `at`, or 0.
std::size_t quoteAt(std::string_view text, std::size_t at, char straight) {
    if (text[at] == straight) {
        return 1;
    }
    if (static_cast<unsigned char>(text[at]) == 0xE2 && at + 2 < text.size() &&
        static_cast<unsigned char>(text[at + 1]) == 0x80) {
        const auto third = static_cast<unsigned char>(text[at + 2]);
        const bool isDouble = third == 0x9C || third == 0x9D;
        const bool isSingle = third == 0x98 || third == 0x99;
        if ((straight == '"' && isDouble) || (straight == '\'' && isSingle)) {
            return 3;
        }
    }
    return 0;
}

// The first of the bytes `a`, `b` and `c` at or after `from`, or the text's size;
// sixteen bytes at a time where SSE2 is there.
std::size_t findAnyOf(std::string_view text, std::size_t from, char a, char b, char c) {
    const char* s = text.data();
    const std::size_t n = text.size();
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const __m128i vc = _mm_set1_epi8(c);
    while (from + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + from));
        const int mask = _mm_movemask_epi8(_mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)), _mm_cmpeq_epi8(v, vc)));
        if (mask != 0) {
            return from + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
        from += 16;
    }
#endif
    for (; from < n; ++from) {
        if (s[from] == a || s[from] == b || s[from] == c) {
            return from;
        }
    }
    return n;
}

// The position just past the quote that closes a section opened before `from`.
std::size_t pastClosingQuote(std::string_view text, std::size_t from, char straight,
                             bool backslashEscapes) {
    const char escape = backslashEscapes ? '\\' : straight;
    std::size_t j = findAnyOf(text, from, straight, escape, '\xE2');
    while (j < text.size()) {
        if (backslashEscapes && text[j] == '\\') {
            j = findAnyOf(text, j + 2, straight, escape, '\xE2');
            continue;
        }
        if (const std::size_t length = quoteAt(text, j, straight)) {
            return j + length;
        }
        j = findAnyOf(text, j + 1, straight, escape, '\xE2');
    }
    return text.size();
}

// The first byte at or after `from` that can matter outside quotes (a quote, "$",
// a backslash, ";", "&", a line feed, "#", or the lead byte of a typographic quote), or
// the text's size: ordinary text is skipped sixteen bytes at a time.
std::size_t nextSpecial(std::string_view text, std::size_t from) {
    const char* s = text.data();
    const std::size_t n = text.size();
    static constexpr char specials[] = {'\'', '"', '$', '\\', ';', '&', '\n', '#', '\xE2'};
#if defined(__SSE2__)
    while (from + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + from));
        __m128i hits = _mm_setzero_si128();
        for (const char special : specials) {
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8(special)));
        }
        if (const int mask = _mm_movemask_epi8(hits); mask != 0) {
            return from + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
        from += 16;
    }
#endif
    for (; from < n; ++from) {
        if (std::memchr(specials, s[from], sizeof specials) != nullptr) {
            return from;
        }
    }
    return n;
}

}  // namespace

std::vector<std::string_view> splitCommands(std::string_view text) {
    std::vector<std::string_view> commands;
    std::size_t start = 0;
    const auto cut = [&](std::size_t end, std::size_t next) {
        const std::string_view piece = text.substr(start, end - start);
        if (!text::trimWhitespaceAndNewlines(piece).empty()) {
            commands.push_back(piece);
        }
        start = next;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '$' && i + 1 < text.size() && text[i + 1] == '\'') {
            // $'...' ends at a quote that no backslash escapes.
            i = pastClosingQuote(text, i + 2, '\'', true);
        } else if (const std::size_t single = quoteAt(text, i, '\'')) {
            // Single quotes hold everything up to the next one, as written.
            i = pastClosingQuote(text, i + single, '\'', false);
        } else if (const std::size_t dbl = quoteAt(text, i, '"')) {
            i = pastClosingQuote(text, i + dbl, '"', true);
        } else if (c == '\\') {
            i += 2;  // an escaped character, a line continuation included
        } else if (c == ';') {
            cut(i, i + 1);
            ++i;
        } else if (c == '&' && i + 1 < text.size() && text[i + 1] == '&') {
            cut(i, i + 2);
            i += 2;
        } else if (c == '#' && (i == 0 || std::strchr(" \t\r\n;&|(", text[i - 1]) != nullptr)) {
            // A comment runs to the end of its line; quotes and ";" in it are text.
            i = std::min(text.find('\n', i), text.size());
        } else if (c == '\n' && curlWordAt(text, i + 1)) {
            cut(i, i + 1);
            ++i;
        } else {
            i = nextSpecial(text, i + 1);
        }
    }
    cut(text.size(), text.size());
    return commands;
}

std::vector<std::string_view> splitPaste(std::string_view text) {
    if (detectShellForm(text) != ShellForm::bash) {
        return {text};
    }
    return splitCommands(text);
}

}  // namespace sablewick

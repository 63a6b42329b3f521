// Normalization.h: the clean-up of pasted command text (typographic quotes, dashes,
// no-break spaces, line continuations), and the byte scanning that lets the
// tokenizer read raw text as if it were already cleaned up.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace sablewick {

/// Rewrites typographic quotes as straight ones, em and en dashes as "--", no-break
/// spaces as spaces, and the line continuations of the POSIX shell (backslash),
/// the Windows command prompt (caret) and PowerShell (backtick) as one space each.
/// A continuation is the character, any blanks (spaces, tabs, no-break spaces) after
/// it, the line break (LF or CR LF), and any blank lines right after that; a
/// character followed by blanks and then anything but a line break is not one, so
/// "a\ b" keeps its escaped space. Applies everywhere, inside quoted text as well.
std::string normalizeCommandText(std::string_view text);

/// Whether the last character of `text` that is neither a blank nor a line break is a
/// continuation character: pasted text that ends so promises another line.
bool endsInContinuation(std::string_view text);

// ---- Shared with the tokenizer ----

using ByteSet = std::array<bool, 256>;

inline ByteSet makeByteSet(std::initializer_list<unsigned char> bytes) {
    ByteSet set{};
    for (unsigned char b : bytes) {
        set[b] = true;
    }
    return set;
}

// Index of the first byte at or after `pos` that is in `set`, or the text's size.
inline std::size_t findInSet(std::string_view text, std::size_t pos, const ByteSet& set) {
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

// The byte length of the blank at `p` (a space, a tab or a no-break space), or 0.
inline std::size_t blankLengthAt(std::string_view s, std::size_t p) {
    if (p < s.size() && (s[p] == ' ' || s[p] == '\t')) {
        return 1;
    }
    return p + 1 < s.size() && s[p] == '\xC2' && s[p + 1] == '\xA0' ? 2 : 0;
}

// Past the blanks from `p` and the line break (LF or CR LF) right after them, or npos
// when they are followed by anything else.
inline std::size_t pastBlanksAndLineBreak(std::string_view s, std::size_t p) {
    for (std::size_t blank; (blank = blankLengthAt(s, p)) != 0;) {
        p += blank;
    }
    if (p < s.size() && s[p] == '\n') {
        return p + 1;
    }
    if (p + 1 < s.size() && s[p] == '\r' && s[p + 1] == '\n') {
        return p + 2;
    }
    return std::string_view::npos;
}

// The length of the line continuation whose character is at `p`, or 0. The blank
// lines after it go with it: left behind, an empty line after its space would make
// a continuation of a continuation character before it (a backslash, a caret
// continuation, then an empty line), and normalising the normalised text again
// would change it.
inline std::size_t continuationLength(std::string_view s, std::size_t p) {
    std::size_t end = pastBlanksAndLineBreak(s, p + 1);
    if (end == std::string_view::npos) {
        return 0;
    }
    for (std::size_t next; (next = pastBlanksAndLineBreak(s, end)) != std::string_view::npos;) {
        end = next;
    }
    return end - p;
}

// One left-to-right pass that applies the first replacement it meets leaves text
// that a second pass would not change, and whether a replacement applies at a
// position depends only on the bytes from there on. The replaced texts start with a
// byte that never occurs inside another one, but for the no-break spaces a
// continuation takes as blanks. Only the replacements that give a space could make
// a new match, by completing a continuation begun before them: a continuation
// character before a no-break space has counted it as a blank already, and a
// continuation takes every blank line after it, so its space is never followed by
// blanks and a line break.
inline Replacement replacementAt(std::string_view s, std::size_t p) {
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
            // Most of these characters are followed by none of the bytes a continuation
            // goes on with: one switch tells.
            switch (at(p + 1)) {
                case ' ':
                case '\t':
                case 0xC2:
                case '\r':
                case '\n':
                    break;
                default:
                    return {};
            }
            if (const std::size_t length = continuationLength(s, p); length != 0) {
                return {length, " "};
            }
            return {};
        default:
            return {};
    }
}

// The bytes a replacement can start with, plus one closing quote and one more byte
// a section treats specially ("$" in double quotes; else the closing quote again).
struct StopBytes {
    char close;
    char other = close;
};

// Index of the first byte at or after `pos` that is `stop.close`, `stop.other` or can
// start a replacement, or the text's size. Sixteen bytes at a time where SSE2 is there:
// quoted bodies can be megabytes long.
inline std::size_t findStop(std::string_view text, std::size_t pos, StopBytes stop) {
    const char* s = text.data();
    const std::size_t n = text.size();
#if defined(__SSE2__)
    const __m128i close = _mm_set1_epi8(stop.close);
    const __m128i other = _mm_set1_epi8(stop.other);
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
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lead2), _mm_cmpeq_epi8(v, lead3)),
                         _mm_cmpeq_epi8(v, other)));
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0) {
            return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
        pos += 16;
    }
#endif
    for (; pos < n; ++pos) {
        const char c = s[pos];
        if (c == stop.close || c == stop.other || c == '\\' || c == '^' || c == '`' ||
            c == static_cast<char>(0xC2) || c == static_cast<char>(0xE2)) {
            return pos;
        }
    }
    return n;
}

}  // namespace sablewick

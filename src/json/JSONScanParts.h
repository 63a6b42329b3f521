// JSONScanParts.h: what the one-shot scan (JSONScan.cpp) and the streaming one
// (JSONStreamScan.cpp) share in their grammar walks: the checks of numbers and
// literals and the stack of open containers. Internal to the json layer.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sablewick::jsonscan {

// Bytes that may follow a number or literal: white space and what closes or
// continues a container.
inline constexpr std::array<bool, 256> scalarEndTable = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {' ', '\t', '\n', '\r', ',', ']', '}'}) {
        t[c] = true;
    }
    return t;
}();

inline bool isDigit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

// Whether a number by the JSON grammar starts at `p` and is followed by the end
// of the text or by a byte that may follow it; any number of digits.
[[gnu::noinline]] inline bool isNumberAt(const char* p, const char* end) {
    const char* s = p;
    s += *s == '-' ? 1 : 0;
    if (s == end) {
        return false;
    }
    if (*s == '0') {
        ++s;
    } else if (isDigit(*s)) {
        do {
            ++s;
        } while (s != end && isDigit(*s));
    } else {
        return false;
    }
    if (s != end && *s == '.') {
        ++s;
        if (s == end || !isDigit(*s)) {
            return false;
        }
        do {
            ++s;
        } while (s != end && isDigit(*s));
    }
    if (s != end && (*s == 'e' || *s == 'E')) {
        ++s;
        if (s != end && (*s == '+' || *s == '-')) {
            ++s;
        }
        if (s == end || !isDigit(*s)) {
            return false;
        }
        do {
            ++s;
        } while (s != end && isDigit(*s));
    }
    return s == end || scalarEndTable[static_cast<unsigned char>(*s)];
}

#if defined(__SSE2__)
// The same for a number that ends within the 16 bytes at `p` (which must all be
// readable): 1 or 0, else -1 for a longer one. Masks of the digits, dots,
// exponent letters and signs give the parts' lengths by bit arithmetic, without
// a branch per digit, whose outcome would change with every number.
[[gnu::always_inline]] inline int numberIn16(const char* p) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto mask = [](__m128i bytes) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(bytes)));
    };
    const __m128i v = _mm_sub_epi8(x, _mm_set1_epi8('0'));
    // Bits 16 and up are set: a run of digits never goes past the block.
    const std::uint64_t stops = ~mask(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(9)), v));
    const std::uint64_t dots = mask(_mm_cmpeq_epi8(x, _mm_set1_epi8('.')));
    const std::uint64_t exponents =
        mask(_mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(0x20)), _mm_set1_epi8('e')));
    const std::uint64_t signs = mask(
        _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('+')), _mm_cmpeq_epi8(x, _mm_set1_epi8('-'))));
    const auto run = [stops](std::uint64_t from) {
        return static_cast<std::uint64_t>(std::countr_zero(stops >> from));
    };
    std::uint64_t pos = p[0] == '-' ? 1 : 0;
    const std::uint64_t integer = run(pos);
    bool ok = integer != 0 && (p[pos] != '0' || integer == 1);
    pos += integer;
    const std::uint64_t fraction = dots >> pos & 1;
    const std::uint64_t fractionDigits = run(pos + 1);
    ok &= fraction == 0 || fractionDigits != 0;
    pos += fraction * (fractionDigits + 1);
    const std::uint64_t exponent = exponents >> pos & 1;
    const std::uint64_t sign = signs >> (pos + 1) & 1;
    const std::uint64_t exponentDigits = run(pos + 1 + sign);
    ok &= exponent == 0 || exponentDigits != 0;
    pos += exponent * (1 + sign + exponentDigits);
    if (pos >= 16) {
        return -1;
    }
    return ok && scalarEndTable[static_cast<unsigned char>(p[pos])] ? 1 : 0;
}
#endif

// Whether a number or literal by the JSON grammar starts at `p` and is followed
// by the end of the text or by a byte that may follow it.
[[gnu::always_inline]] inline bool isScalarAt(const char* p, const char* end) {
    const auto literal = [&](const char* word, std::size_t size) {
        return static_cast<std::size_t>(end - p) >= size && std::memcmp(p, word, size) == 0 &&
               (p + size == end || scalarEndTable[static_cast<unsigned char>(p[size])]);
    };
    switch (*p) {
        case 't':
            return literal("true", 4);
        case 'f':
            return literal("false", 5);
        case 'n':
            return literal("null", 4);
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            break;
        default:
            return false;
    }
#if defined(__SSE2__)
    if (end - p >= 16) {
        const int verdict = numberIn16(p);
        if (verdict >= 0) {
            return verdict == 1;
        }
    }
#endif
    return isNumberAt(p, end);
}

// The open containers, one byte each, innermost last.
class ContainerStack {
  public:
    [[gnu::always_inline]] void push(char opener) {
        if (m_depth == m_capacity) [[unlikely]] {
            grow();
        }
        m_data[m_depth++] = opener;
    }
    /// Pops and returns the container now innermost, or 0 at top level.
    [[gnu::always_inline]] char popToParent() {
        --m_depth;
        return m_depth == 0 ? '\0' : m_data[m_depth - 1];
    }
    std::size_t depth() const { return m_depth; }

  private:
    void grow() {
        m_heap.resize(std::max<std::size_t>(m_capacity * 2, 1024));
        if (m_data == m_inline.data()) {
            std::memcpy(m_heap.data(), m_inline.data(), m_depth);
        }
        m_data = m_heap.data();
        m_capacity = m_heap.size();
    }

    std::array<char, 256> m_inline;
    std::vector<char> m_heap;
    char* m_data = m_inline.data();
    std::size_t m_capacity = m_inline.size();
    std::size_t m_depth = 0;
};

}  // namespace sablewick::jsonscan

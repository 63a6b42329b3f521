// JSONScan.cpp: the scan in two stages. The first (JSONStructuralIndex.cpp) finds
// where tokens start, a window of the text at a time, and checks string contents
// and UTF-8 in bulk; the second walks those token starts through the RFC 8259
// grammar, reading only numbers and literals byte by byte. Only a window's worth
// of token addresses is kept, so memory stays small whatever the size of the text.
#include "json/JSONScan.h"

#include "json/JSONFormatter.h"
#include "json/JSONStructuralIndex.h"
#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sablewick {
namespace {

// Stands for the end of the text in the token stream, and for a first stage that
// found the text malformed: neither byte starts a JSON token, so the grammar
// refuses either wherever a token is expected; only `endOfText` may follow the
// top-level value.
constexpr char endOfText = '\0';
constexpr char malformedText = '\0';

constexpr std::size_t windowBlocks = 256;  // 16 KiB of text per refill

// Bytes that may follow a number or literal: white space and what closes or
// continues a container.
constexpr std::array<bool, 256> scalarEndTable = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {' ', '\t', '\n', '\r', ',', ']', '}'}) {
        t[c] = true;
    }
    return t;
}();

bool isDigit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

// Whether a number by the JSON grammar starts at `p` and is followed by the end
// of the text or by a byte that may follow it; any number of digits.
[[gnu::noinline]] bool isNumberAt(const char* p, const char* end) {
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

// The token starts of a text, a window at a time. UTF-8 is checked per window
// too, up to a character boundary, while the window is in cache.
class TokenStream {
  public:
    TokenStream(std::string_view text, JSONIndexBlocks kernel)
        : m_pos(text.data()),
          m_end(text.data() + text.size()),
          m_utf8Checked(text.data()),
          m_kernel(kernel),
          m_capacity(std::min(text.size() / 64 + 1, windowBlocks) * 64 + 65),
          m_index(std::make_unique_for_overwrite<const char*[]>(m_capacity)) {}

    /// The next token starts, at least one: addresses in the text, then
    /// `&endOfText` once the text is over; just `&malformedText` when the text is
    /// found malformed. The caller keeps the range in registers.
    struct Batch {
        const char* const* first;
        const char* const* last;
    };
    [[gnu::noinline]] Batch refill() {
        if (m_malformed || m_pos == m_end) {
            // Asked again after the end, which the grammar never does.
            return fail();
        }
        for (;;) {
            const char** out = m_index.get();
            const auto remaining = static_cast<std::size_t>(m_end - m_pos);
            const std::size_t blocks = std::min(remaining / 64, windowBlocks);
            if (blocks > 0) {
                const char* windowEnd = m_pos + blocks * 64;
                if (!checkUTF8(windowEnd)) {
                    return fail();
                }
                out = m_kernel(m_pos, m_pos, blocks, m_end, m_carry, out);
                m_pos = windowEnd;
            } else {
                // The last bytes, padded with white space to a whole block.
                std::array<char, 64> block;
                block.fill(' ');
                std::memcpy(block.data(), m_pos, remaining);
                if (!checkUTF8(m_end)) {
                    return fail();
                }
                out = m_kernel(block.data(), m_pos, 1, m_end, m_carry, out);
                m_pos = m_end;
            }
            if (m_carry.malformed) {
                return fail();
            }
            if (m_pos == m_end) {
                if (m_carry.inString != 0) {
                    return fail();  // a string left open
                }
                *out++ = &endOfText;
            }
            if (out != m_index.get()) {
                return {m_index.get(), out};
            }
        }
    }

    // Checks the UTF-8 of the text up to `upTo`, or up to the last character
    // boundary before it when it falls inside a character (the rest is checked
    // with the next window). Four continuation bytes in a row are ill-formed.
    bool checkUTF8(const char* upTo) {
        if (upTo != m_end) {
            for (int back = 0; (static_cast<unsigned char>(*upTo) & 0xC0) == 0x80; ++back) {
                if (back == 3) {
                    return false;
                }
                --upTo;
            }
        }
        if (!simdjson::validate_utf8(m_utf8Checked,
                                     static_cast<std::size_t>(upTo - m_utf8Checked))) {
            return false;
        }
        m_utf8Checked = upTo;
        return true;
    }

    Batch fail() {
        static constexpr const char* malformed[] = {&malformedText};
        m_malformed = true;
        return {malformed, malformed + 1};
    }

  public:
    const char* end() const { return m_end; }
    bool malformed() const { return m_malformed; }

  private:
    const char* m_pos;  // where the next window starts
    const char* m_end;
    const char* m_utf8Checked;
    JSONIndexBlocks m_kernel;
    std::size_t m_capacity;
    std::unique_ptr<const char*[]> m_index;
    JSONIndexCarry m_carry;
    bool m_malformed = false;
};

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

// The second stage: the grammar over the token starts. Each label is a place in
// the grammar, so each token is checked against the few it may be there; string
// tokens need nothing more, the first stage has checked their contents.
JSONScan walkTokens(TokenStream& tokens) {
    JSONScan scan;
    ContainerStack open;
    const char* const end = tokens.end();
    std::int64_t topLevelItems = 0;
    // The batch of token starts being read, in registers.
    const char* const* next = nullptr;
    const char* const* last = nullptr;
    const auto take = [&]() __attribute__((always_inline)) {
        if (next == last) [[unlikely]] {
            const TokenStream::Batch batch = tokens.refill();
            next = batch.first;
            last = batch.last;
        }
        return *next++;
    };
    const char* t = take();
    const bool topLevelArray = *t == '[';
    char parent = '\0';

    switch (*t) {
        case '{':
            goto objectBegin;
        case '[':
            goto arrayBegin;
        case '"':
            goto documentEnd;
        default:
            if (!isScalarAt(t, end)) {
                return scan;
            }
            goto documentEnd;
    }

objectBegin:
    open.push('{');
    t = take();
    if (*t == '}') {
        goto containerEnd;
    }
    if (*t != '"') {
        return scan;
    }
objectMember:  // at the key's opening quote
    t = take();
    if (*t != ':') {
        return scan;
    }
    t = take();
    switch (*t) {
        case '{':
            goto objectBegin;
        case '[':
            goto arrayBegin;
        case '"':
            break;
        default:
            if (!isScalarAt(t, end)) {
                return scan;
            }
    }
objectContinue:
    t = take();
    if (*t == ',') {
        t = take();
        if (*t != '"') {
            return scan;
        }
        goto objectMember;
    }
    if (*t == '}') {
        goto containerEnd;
    }
    return scan;

arrayBegin:
    open.push('[');
    t = take();
    if (*t == ']') {
        goto containerEnd;
    }
    topLevelItems += open.depth() == 1 ? 1 : 0;
arrayValue:
    switch (*t) {
        case '{':
            goto objectBegin;
        case '[':
            goto arrayBegin;
        case '"':
            break;
        default:
            if (!isScalarAt(t, end)) {
                return scan;
            }
    }
arrayContinue:
    t = take();
    if (*t == ',') {
        topLevelItems += open.depth() == 1 ? 1 : 0;
        t = take();
        goto arrayValue;
    }
    if (*t == ']') {
        goto containerEnd;
    }
    return scan;

containerEnd:
    parent = open.popToParent();
    if (parent == '[') {
        goto arrayContinue;
    }
    if (parent == '{') {
        goto objectContinue;
    }
documentEnd:
    if (take() != &endOfText || tokens.malformed()) {
        return scan;
    }
    scan.isValid = true;
    if (topLevelArray) {
        scan.arrayCount = topLevelItems;
    }
    return scan;
}

}  // namespace

JSONScan scanJSONWith(std::string_view text, JSONIndexKernel kernel) {
    const JSONIndexBlocks blocks = jsonIndexKernel(kernel);
    if (text.empty() || blocks == nullptr) {
        return {};
    }
    TokenStream tokens(text, blocks);
    return walkTokens(tokens);
}

JSONScan scanJSON(std::string_view text) {
    static const JSONIndexKernel best = bestJSONIndexKernel();
    return scanJSONWith(text, best);
}

bool isValidJSON(std::string_view text) {
    return scanJSON(text).isValid;
}

}  // namespace sablewick

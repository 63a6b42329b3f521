// JSONStructuralIndex.cpp: the kernels of the first stage. Each turns a block of 64
// bytes into bit masks (bit i for byte i) of quotes, backslashes, structural
// characters, white space and control characters; the same bit arithmetic then
// finds the escaped bytes, the inside of strings and the token starts.
#include "json/JSONStructuralIndex.h"

#include "json/JSONBytes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define SABLEWICK_JSON_X86 1
// Applied function by function, never as a build flag, so that the program still
// runs on x86-64 CPUs without these instructions; the kernel is only called once
// the CPU has been asked.
#define SABLEWICK_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt,pclmul")))
#endif

namespace sablewick {
namespace {

struct BlockMasks {
    std::uint64_t quote = 0;
    std::uint64_t backslash = 0;
    std::uint64_t structural = 0;  // , : [ ] { }
    std::uint64_t space = 0;       // the four JSON white-space bytes
    std::uint64_t control = 0;     // bytes up to 0x1F
};

constexpr std::uint64_t evenBits = 0x5555555555555555;

// Bytes allowed after a backslash, and hexadecimal digits (shared with the other
// checker, so that the two can't disagree on them).
using jsonbytes::escapeTable;
using jsonbytes::hexTable;

// The bytes that a backslash escapes: the one after each run of backslashes of
// odd length (a backslash that is itself escaped starts nothing). Adding a run's
// first bit to the run carries to the byte after it; the run's length is odd when
// that byte and the run's start differ in parity, so runs starting on even and on
// odd bits are added separately. A run of odd length still open at the end of
// the block escapes the next block's first byte, which is the carry-out of the
// odd-start sum (64 is even).
[[gnu::always_inline]] inline std::uint64_t escapedBytes(std::uint64_t backslashBits,
                                                         JSONIndexCarry& carry) {
    const std::uint64_t backslash = backslashBits & ~carry.escapeNext;
    const std::uint64_t starts = backslash & ~(backslash << 1);
    const std::uint64_t afterEven = (backslash + (starts & evenBits)) & ~backslash;
    std::uint64_t afterOdd = 0;
    const bool oddOverflow = __builtin_add_overflow(backslash, starts & ~evenBits, &afterOdd);
    afterOdd &= ~backslash;
    const std::uint64_t escaped =
        (afterEven & ~evenBits) | (afterOdd & evenBits) | carry.escapeNext;
    carry.escapeNext = oddOverflow ? 1 : 0;
    return escaped;
}

// Inside strings, byte i is set when an odd number of quotes come at or before it.
[[gnu::always_inline]] inline std::uint64_t prefixXorByShifts(std::uint64_t bits) {
    bits ^= bits << 1;
    bits ^= bits << 2;
    bits ^= bits << 4;
    bits ^= bits << 8;
    bits ^= bits << 16;
    bits ^= bits << 32;
    return bits;
}

// The index of the lowest set bit, and 63 when none is: without a branch for
// zero, which std::countr_zero may take.
[[gnu::always_inline]] inline int lowestBit(std::uint64_t bits) {
    return __builtin_ctzll(bits | std::uint64_t{1} << 63);
}

// Writes origin + i for each set bit i, in batches of eight written whatever the
// count, which spares a branch per token: a typical block holds one or two
// batches. The entries past the count are overwritten by the next block.
[[gnu::always_inline]] inline const char** writePositions(const char* origin, std::uint64_t bits,
                                                          const char** out) {
    const int count = std::popcount(bits);
    const auto batch = [&](const char** to) {
        for (int i = 0; i < 8; ++i) {
            to[i] = origin + lowestBit(bits);
            bits &= bits - 1;
        }
    };
    batch(out);
    if (count > 8) {
        batch(out + 8);
        const char** to = out + 16;
        while (bits != 0) {
            batch(to);
            to += 8;
        }
    }
    return out + count;
}

// Checks each escaped byte: one of the allowed letters, and after "u" four hex
// digits; those that lie in the next block are left to it (`hexDigitsDue`).
[[gnu::noinline]] bool escapesAreValid(std::uint64_t escaped, const char* data,
                                       JSONIndexCarry& carry) {
    while (escaped != 0) {
        const auto at = static_cast<std::size_t>(std::countr_zero(escaped));
        escaped &= escaped - 1;
        const auto c = static_cast<unsigned char>(data[at]);
        if (!escapeTable[c]) {
            return false;
        }
        if (c == 'u') {
            const std::size_t end = std::min<std::size_t>(at + 5, 64);
            for (std::size_t i = at + 1; i < end; ++i) {
                if (!hexTable[static_cast<unsigned char>(data[i])]) {
                    return false;
                }
            }
            carry.hexDigitsDue = static_cast<std::uint32_t>(at + 5 - end);
        }
    }
    return true;
}

// The hex digits of a "\u" escape that the last block left to this one.
[[gnu::noinline]] bool dueHexDigitsAreValid(const char* data, JSONIndexCarry& carry) {
    const std::uint32_t due = carry.hexDigitsDue;
    carry.hexDigitsDue = 0;
    for (std::uint32_t i = 0; i < due; ++i) {
        if (!hexTable[static_cast<unsigned char>(data[i])]) {
            return false;
        }
    }
    return true;
}

// Everything after the quotes' prefix XOR: string contents checked, token starts
// found. `quote` holds the unescaped quotes, `inString` the opening quote and
// the inside of each string (not its closing quote).
[[gnu::always_inline]] inline std::uint64_t finishBlock(const BlockMasks& m, std::uint64_t escaped,
                                                        std::uint64_t quote, std::uint64_t inString,
                                                        const char* data, JSONIndexCarry& carry,
                                                        std::uint64_t& bad) {
    carry.inString = static_cast<std::uint64_t>(static_cast<std::int64_t>(inString) >> 63);
    bad |= m.control & inString;
    // A backslash outside strings breaks the grammar anyway, so escapes are
    // checked wherever they are.
    if (carry.hexDigitsDue != 0 && !dueHexDigitsAreValid(data, carry)) [[unlikely]] {
        bad |= 1;
    }
    if (escaped != 0 && !escapesAreValid(escaped, data, carry)) {
        bad |= 1;
    }
    // Scalar bytes are all but structural characters and white space. A token
    // starts at a structural character and at a scalar byte that does not follow
    // another one (a quote counts as following nothing, so that the byte after a
    // closing quote starts a token). Nothing inside a string or at its closing
    // quote is a token.
    const std::uint64_t scalar = ~(m.structural | m.space);
    const std::uint64_t plain = scalar & ~quote;
    const std::uint64_t follows = (plain << 1) | carry.scalarTail;
    carry.scalarTail = plain >> 63;
    return (m.structural | (scalar & ~follows)) & ~(inString ^ quote);
}

// The portable kernel: one table look-up per byte.
constexpr std::uint8_t quoteClass = 1, backslashClass = 2, structuralClass = 4, spaceClass = 8,
                       controlClass = 16;

constexpr std::array<std::uint8_t, 256> byteClasses = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 0x20; ++c) {
        t[c] = controlClass;
    }
    for (unsigned char c : {' ', '\t', '\n', '\r'}) {
        t[c] |= spaceClass;
    }
    for (unsigned char c : {',', ':', '[', ']', '{', '}'}) {
        t[c] = structuralClass;
    }
    t['"'] = quoteClass;
    t['\\'] = backslashClass;
    return t;
}();

BlockMasks classifyPortable(const char* p) {
    BlockMasks m;
    for (unsigned i = 0; i < 64; ++i) {
        const std::uint64_t c = byteClasses[static_cast<unsigned char>(p[i])];
        m.quote |= (c & 1) << i;
        m.backslash |= (c >> 1 & 1) << i;
        m.structural |= (c >> 2 & 1) << i;
        m.space |= (c >> 3 & 1) << i;
        m.control |= (c >> 4 & 1) << i;
    }
    return m;
}

const char** indexPortable(const char* data, const char* origin, std::size_t blocks,
                           JSONIndexCarry& carry, const char** out) {
    std::uint64_t bad = 0;
    for (std::size_t b = 0; b < blocks; ++b, data += 64, origin += 64) {
        const BlockMasks m = classifyPortable(data);
        const std::uint64_t escaped = escapedBytes(m.backslash, carry);
        const std::uint64_t quote = m.quote & ~escaped;
        const std::uint64_t inString = prefixXorByShifts(quote) ^ carry.inString;
        out =
            writePositions(origin, finishBlock(m, escaped, quote, inString, data, carry, bad), out);
    }
    carry.malformed |= bad != 0;
    return out;
}

#if defined(SABLEWICK_JSON_X86)

// SSE2, which every x86-64 CPU has: four loads of 16 bytes, compares per class.
std::uint64_t bits16(__m128i a, __m128i b, __m128i c, __m128i d) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(a))) |
           static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(b))) << 16 |
           static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(c))) << 32 |
           static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(d))) << 48;
}

struct Classes16 {
    __m128i quote, backslash, structural, space, control;
};

[[gnu::always_inline]] inline Classes16 classify16(__m128i x) {
    // '[' and '{', ']' and '}' differ only in bit 0x20.
    const __m128i folded = _mm_or_si128(x, _mm_set1_epi8(0x20));
    const __m128i top = _mm_set1_epi8(0x1F);
    return {
        _mm_cmpeq_epi8(x, _mm_set1_epi8('"')),
        _mm_cmpeq_epi8(x, _mm_set1_epi8('\\')),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')),
                                  _mm_cmpeq_epi8(folded, _mm_set1_epi8('}'))),
                     _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(',')),
                                  _mm_cmpeq_epi8(x, _mm_set1_epi8(':')))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')),
                                  _mm_cmpeq_epi8(x, _mm_set1_epi8('\t'))),
                     _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n')),
                                  _mm_cmpeq_epi8(x, _mm_set1_epi8('\r')))),
        _mm_cmpeq_epi8(_mm_max_epu8(x, top), top),
    };
}

[[gnu::always_inline]] inline BlockMasks classifySSE2(const char* p) {
    const auto load = [](const char* q) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    };
    const Classes16 a = classify16(load(p));
    const Classes16 b = classify16(load(p + 16));
    const Classes16 c = classify16(load(p + 32));
    const Classes16 d = classify16(load(p + 48));
    return {
        bits16(a.quote, b.quote, c.quote, d.quote),
        bits16(a.backslash, b.backslash, c.backslash, d.backslash),
        bits16(a.structural, b.structural, c.structural, d.structural),
        bits16(a.space, b.space, c.space, d.space),
        bits16(a.control, b.control, c.control, d.control),
    };
}

const char** indexSSE2(const char* data, const char* origin, std::size_t blocks,
                       JSONIndexCarry& carry, const char** out) {
    std::uint64_t bad = 0;
    for (std::size_t b = 0; b < blocks; ++b, data += 64, origin += 64) {
        const BlockMasks m = classifySSE2(data);
        const std::uint64_t escaped = escapedBytes(m.backslash, carry);
        const std::uint64_t quote = m.quote & ~escaped;
        const std::uint64_t inString = prefixXorByShifts(quote) ^ carry.inString;
        out =
            writePositions(origin, finishBlock(m, escaped, quote, inString, data, carry, bad), out);
    }
    carry.malformed |= bad != 0;
    return out;
}

// AVX2: two loads of 32 bytes. White space and structural characters come from
// one look-up of each byte's low and high nibble (vpshufb), whose results are
// ANDed: each class is a bit set in the low-nibble entries and the high-nibble
// entries of its bytes. Bits: 1 space (0x20), 2 tab, line feed, carriage return
// (0x09 0x0A 0x0D), 4 comma (0x2C), 8 colon (0x3A), 16 brackets and braces (0x5B
// 0x5D 0x7B 0x7D).
[[gnu::always_inline]] SABLEWICK_AVX2 inline std::uint64_t bits32(__m256i low, __m256i high) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(low))) |
           static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(high))) << 32;
}

[[gnu::always_inline]] SABLEWICK_AVX2 inline __m256i nibbleClasses(__m256i x) {
    const __m256i lowTable =
        _mm256_setr_epi8(1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2 | 8, 16, 4, 2 | 16, 0, 0, 1, 0, 0, 0, 0, 0,
                         0, 0, 0, 2, 2 | 8, 16, 4, 2 | 16, 0, 0);
    const __m256i highTable =
        _mm256_setr_epi8(2, 0, 1 | 4, 8, 0, 16, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1 | 4, 8, 0,
                         16, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i highNibbles = _mm256_and_si256(_mm256_srli_epi16(x, 4), _mm256_set1_epi8(0x0F));
    return _mm256_and_si256(_mm256_shuffle_epi8(lowTable, x),
                            _mm256_shuffle_epi8(highTable, highNibbles));
}

[[gnu::always_inline]] SABLEWICK_AVX2 inline BlockMasks classifyAVX2(const char* p) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i classesLow = nibbleClasses(low);
    const __m256i classesHigh = nibbleClasses(high);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i spaceBits = _mm256_set1_epi8(1 | 2);
    const __m256i structuralBits = _mm256_set1_epi8(4 | 8 | 16);
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i backslash = _mm256_set1_epi8('\\');
    const __m256i top = _mm256_set1_epi8(0x1F);
    // The compares with zero give the bytes outside each class.
    return {
        bits32(_mm256_cmpeq_epi8(low, quote), _mm256_cmpeq_epi8(high, quote)),
        bits32(_mm256_cmpeq_epi8(low, backslash), _mm256_cmpeq_epi8(high, backslash)),
        ~bits32(_mm256_cmpeq_epi8(_mm256_and_si256(classesLow, structuralBits), zero),
                _mm256_cmpeq_epi8(_mm256_and_si256(classesHigh, structuralBits), zero)),
        ~bits32(_mm256_cmpeq_epi8(_mm256_and_si256(classesLow, spaceBits), zero),
                _mm256_cmpeq_epi8(_mm256_and_si256(classesHigh, spaceBits), zero)),
        bits32(_mm256_cmpeq_epi8(_mm256_max_epu8(low, top), top),
               _mm256_cmpeq_epi8(_mm256_max_epu8(high, top), top)),
    };
}

// The positions of the set bits of each byte value, for writing token starts
// eight bytes of the block at a time: no loop per token, no chain of bit clears.
constexpr std::array<std::array<std::uint8_t, 8>, 256> bitPositions = [] {
    std::array<std::array<std::uint8_t, 8>, 256> t{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned n = 0;
        for (std::uint8_t bit = 0; bit < 8; ++bit) {
            if ((byte >> bit & 1) != 0) {
                t[byte][n++] = bit;
            }
        }
    }
    return t;
}();

[[gnu::always_inline]] SABLEWICK_AVX2 inline const char** writePositionsAVX2(const char* origin,
                                                                             std::uint64_t bits,
                                                                             const char** out) {
    for (unsigned k = 0; k < 8; ++k) {
        const unsigned byte = static_cast<unsigned>(bits >> (8 * k)) & 0xFF;
        const __m128i positions =
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bitPositions[byte].data()));
        const __m256i base = _mm256_set1_epi64x(reinterpret_cast<long long>(origin + 8 * k));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_add_epi64(_mm256_cvtepu8_epi64(positions), base));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out + 4),
            _mm256_add_epi64(_mm256_cvtepu8_epi64(_mm_srli_si128(positions, 4)), base));
        out += std::popcount(byte);
    }
    return out;
}

// The prefix XOR is a carry-less multiply by all ones.
[[gnu::always_inline]] SABLEWICK_AVX2 inline std::uint64_t prefixXorByClmul(std::uint64_t bits) {
    const __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(bits)),
                                                 _mm_set1_epi8(static_cast<char>(0xFF)), 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
}

SABLEWICK_AVX2 const char** indexAVX2(const char* data, const char* origin, std::size_t blocks,
                                      JSONIndexCarry& carry, const char** out) {
    std::uint64_t bad = 0;
    for (std::size_t b = 0; b < blocks; ++b, data += 64, origin += 64) {
        const BlockMasks m = classifyAVX2(data);
        const std::uint64_t escaped = escapedBytes(m.backslash, carry);
        const std::uint64_t quote = m.quote & ~escaped;
        const std::uint64_t inString = prefixXorByClmul(quote) ^ carry.inString;
        out = writePositionsAVX2(origin, finishBlock(m, escaped, quote, inString, data, carry, bad),
                                 out);
    }
    carry.malformed |= bad != 0;
    return out;
}

bool cpuHasAVX2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
               __builtin_cpu_supports("pclmul");
    }();
    return has;
}

#endif

}  // namespace

JSONIndexBlocks jsonIndexKernel(JSONIndexKernel kernel) {
    switch (kernel) {
        case JSONIndexKernel::portable:
            return indexPortable;
#if defined(SABLEWICK_JSON_X86)
        case JSONIndexKernel::sse2:
            return indexSSE2;
        case JSONIndexKernel::avx2:
            return cpuHasAVX2() ? indexAVX2 : nullptr;
#else
        case JSONIndexKernel::sse2:
        case JSONIndexKernel::avx2:
            return nullptr;
#endif
    }
    return nullptr;
}

JSONIndexKernel bestJSONIndexKernel() {
#if defined(SABLEWICK_JSON_X86)
    return cpuHasAVX2() ? JSONIndexKernel::avx2 : JSONIndexKernel::sse2;
#else
    return JSONIndexKernel::portable;
#endif
}

}  // namespace sablewick

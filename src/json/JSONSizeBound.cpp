// JSONSizeBound.cpp: how large re-indenting a JSON text would make it, counted
// without re-indenting it: 64 bytes at a time, with the string and escape masks
// of SIMD JSON scanners, and the rest byte by byte.
#include "json/JSONSizeBound.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace sablewick {
namespace {

// What one byte outside strings adds to the re-indented text: `base` bytes, plus a
// line break's indentation when `newLine`, after the depth changed by `depth`.
struct ByteCost {
    std::int8_t depth = 0;
    std::uint8_t base = 1;
    std::uint8_t newLine = 0;
};

const std::array<ByteCost, 256>& byteCosts() {
    static const std::array<ByteCost, 256> table = [] {
        std::array<ByteCost, 256> costs;
        // Filled explicitly: g++ 12 zero-fills "costs{}" and skips the member defaults.
        costs.fill(ByteCost{});
        costs['['] = costs['{'] = {1, 2, 1};
        costs[']'] = costs['}'] = {-1, 2, 1};
        costs[','] = {0, 2, 1};
        costs[':'] = {0, 2, 0};
        costs[' '] = costs['\t'] = costs['\n'] = costs['\r'] = {0, 0, 0};
        return costs;
    }();
    return table;
}

// The running state of the size bound between blocks.
struct BoundState {
    std::int64_t size = 0;
    std::int64_t depth = 0;
    bool inString = false;
    bool escaped = false;  // the next byte follows an odd run of backslashes
};

void addBytesOneByOne(BoundState& state, const char* p, const char* end, int width) {
    const auto& costs = byteCosts();
    for (; p < end; ++p) {
        const char c = *p;
        const bool isEscaped = state.escaped;
        state.escaped = c == '\\' && !isEscaped;
        if (c == '"' && !isEscaped) {
            state.inString = !state.inString;
            ++state.size;
        } else if (state.inString) {
            ++state.size;
        } else {
            const ByteCost cost = costs[static_cast<unsigned char>(c)];
            state.depth += cost.depth;
            state.size += cost.base + cost.newLine * width * state.depth;
        }
    }
}

#if defined(__SSE2__)
struct Block {
    __m128i part[4];
};

std::uint64_t bytesEqual(const Block& block, char c, char orBits = 0) {
    const __m128i needle = _mm_set1_epi8(c);
    const __m128i bits = _mm_set1_epi8(orBits);
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_or_si128(block.part[i], bits);
        const auto found =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, needle)));
        mask |= static_cast<std::uint64_t>(found) << (16 * i);
    }
    return mask;
}

// Without -mpopcnt, std::popcount is a library call; this stays inline.
int bitCount(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
}

// The bytes that follow an odd-length run of backslashes (the escaped bytes), with
// `carry` saying whether the block before ended in such a run. The carry
// arithmetic is the well-known one of SIMD JSON scanners.
std::uint64_t escapedBytes(std::uint64_t backslashes, std::uint64_t& carry) {
    constexpr std::uint64_t evenBits = 0x5555555555555555ULL;
    constexpr std::uint64_t oddBits = ~evenBits;
    const std::uint64_t startEdges = backslashes & ~(backslashes << 1);
    const std::uint64_t evenStartMask = evenBits ^ carry;
    const std::uint64_t evenStarts = startEdges & evenStartMask;
    const std::uint64_t oddStarts = startEdges & ~evenStartMask;
    const std::uint64_t evenCarries = backslashes + evenStarts;
    std::uint64_t oddCarries = 0;
    const bool endsOdd = __builtin_add_overflow(backslashes, oddStarts, &oddCarries);
    oddCarries |= carry;
    carry = endsOdd ? 1 : 0;
    const std::uint64_t evenCarryEnds = evenCarries & ~backslashes;
    const std::uint64_t oddCarryEnds = oddCarries & ~backslashes;
    return (evenCarryEnds & oddBits) | (oddCarryEnds & evenBits);
}

// Bit i set when an odd number of bits at or below i are set in `x`.
std::uint64_t prefixXor(std::uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}
#endif

}  // namespace

std::size_t reindentedSizeBound(std::string_view json, int indentWidth, std::size_t limit,
                                SizeBound precision) {
    const auto cap = static_cast<std::int64_t>(std::min<std::size_t>(limit, INT64_MAX / 2));
    BoundState state;
    const char* p = json.data();
    const char* const end = p + json.size();
#if defined(__SSE2__)
    // 64 bytes at a time: masks of quotes, escapes and structural bytes, strings by
    // a prefix XOR of the unescaped quotes; only brackets and commas are visited.
    // Outside the blocks white space counts nothing, inside them one byte.
    std::uint64_t escapeCarry = 0;
    std::uint64_t stringCarry = 0;
    while (end - p >= 64 && state.size <= cap) {
        Block block;
        for (int i = 0; i < 4; ++i) {
            block.part[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        }
        const std::uint64_t escaped = escapedBytes(bytesEqual(block, '\\'), escapeCarry);
        const std::uint64_t quotes = bytesEqual(block, '"') & ~escaped;
        const std::uint64_t inString = prefixXor(quotes) ^ stringCarry;
        stringCarry = static_cast<std::uint64_t>(static_cast<std::int64_t>(inString) >> 63);
        const std::uint64_t outside = ~inString;
        // "[" and "{" differ only in the 0x20 bit, and so do "]" and "}".
        const std::uint64_t opens = bytesEqual(block, '{', 0x20) & outside;
        const std::uint64_t closes = bytesEqual(block, '}', 0x20) & outside;
        const std::uint64_t commas = bytesEqual(block, ',') & outside;
        const std::uint64_t colons = bytesEqual(block, ':') & outside;
        // White space outside strings counts as one byte here (it is dropped when
        // re-indenting): a little over the exact figure, and cheaper.
        state.size += 64 + bitCount(opens | closes | commas | colons);
        if (precision == SizeBound::blockwise) {
            // No line of the block is deeper than its depth at the start plus its
            // opening brackets.
            const int opened = bitCount(opens);
            state.size += static_cast<std::int64_t>(indentWidth) *
                          bitCount(opens | closes | commas) * (state.depth + opened);
            state.depth += opened - bitCount(closes);
        } else {
            for (std::uint64_t events = opens | closes | commas; events != 0;
                 events &= events - 1) {
                const int i = std::countr_zero(events);
                state.depth += static_cast<std::int64_t>((opens >> i) & 1) -
                               static_cast<std::int64_t>((closes >> i) & 1);
                state.size += indentWidth * state.depth;
            }
        }
        p += 64;
    }
    state.escaped = escapeCarry != 0;
    state.inString = stringCarry != 0;
#endif
    // The rest in slices, so that a hostile text stops soon after passing the cap.
    while (p < end && state.size <= cap) {
        const char* sliceEnd = end - p > 4096 ? p + 4096 : end;
        addBytesOneByOne(state, p, sliceEnd, indentWidth);
        p = sliceEnd;
    }
    return static_cast<std::size_t>(std::clamp<std::int64_t>(state.size, 0, cap + 1));
}

bool reindentationStaysBounded(std::string_view json, int indentWidth) {
    // The cheaper blockwise figure settles real JSON; only when it passes the limit
    // is the exact one worth its price.
    const std::size_t limit = json.size() * maxGrowthFactor + minGrowthAllowance;
    return reindentedSizeBound(json, indentWidth, limit, SizeBound::blockwise) <= limit ||
           reindentedSizeBound(json, indentWidth, limit, SizeBound::exact) <= limit;
}

}  // namespace sablewick

// UTF8Check.cpp: the UTF-8 check. The fast path looks at each byte together with
// the one before it: three 16-entry tables, indexed by the high nibble of the
// earlier byte, its low nibble and the high nibble of the later byte, each give a
// set of error classes that pair could belong to; a pair is ill-formed when all
// three agree on one class. Whether a continuation byte is due two or three bytes
// after a lead byte is checked with saturating subtractions.
#include "json/UTF8Check.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define SABLEWICK_UTF8_X86 1
// Applied function by function, never as a build flag: the program still runs on
// CPUs without AVX2, which take the byte-by-byte path.
#define SABLEWICK_UTF8_AVX2 __attribute__((target("avx2")))
#endif

namespace sablewick {
namespace {

// Whether all eight bytes of `word` are ASCII.
bool allASCII(std::uint64_t word) {
    return (word & 0x8080808080808080ull) == 0;
}

}  // namespace

bool isUTF8ByBytes(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (allASCII(word)) {
                i += 8;
                continue;
            }
        }
        const unsigned char lead = s[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80;  // the range of the byte after the lead
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) {
                low = 0xA0;  // no overlong forms
            } else if (lead == 0xED) {
                high = 0x9F;  // no surrogates
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) {
                low = 0x90;
            } else if (lead == 0xF4) {
                high = 0x8F;  // nothing above U+10FFFF
            }
        } else {
            return false;
        }
        if (n - i < length || s[i + 1] < low || s[i + 1] > high) {
            return false;
        }
        for (std::size_t k = 2; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

#if defined(SABLEWICK_UTF8_X86)
namespace {

// The error classes of a pair of bytes (the earlier one, "first", and the next).
constexpr std::uint8_t tooShort = 1 << 0;      // a lead byte, then no continuation byte
constexpr std::uint8_t tooLong = 1 << 1;       // ASCII, then a continuation byte
constexpr std::uint8_t overlong3 = 1 << 2;     // E0, then 80..9F
constexpr std::uint8_t tooLarge = 1 << 3;      // F4 and 90..BF, or F5..FF
constexpr std::uint8_t surrogate = 1 << 4;     // ED, then A0..BF
constexpr std::uint8_t overlong2 = 1 << 5;     // C0 or C1, then a continuation
constexpr std::uint8_t tooLarge1000 = 1 << 6;  // F5..FF, then 80..8F
constexpr std::uint8_t overlong4 = 1 << 6;     // F0, then 80..8F
constexpr std::uint8_t twoContinuations = 1 << 7;
// The classes decided by the first byte's high nibble alone.
constexpr std::uint8_t carry = tooShort | tooLong | twoContinuations;

SABLEWICK_UTF8_AVX2 __m256i table(std::uint8_t t0, std::uint8_t t1, std::uint8_t t2,
                                  std::uint8_t t3, std::uint8_t t4, std::uint8_t t5,
                                  std::uint8_t t6, std::uint8_t t7, std::uint8_t t8,
                                  std::uint8_t t9, std::uint8_t t10, std::uint8_t t11,
                                  std::uint8_t t12, std::uint8_t t13, std::uint8_t t14,
                                  std::uint8_t t15) {
    return _mm256_setr_epi8(char(t0), char(t1), char(t2), char(t3), char(t4), char(t5), char(t6),
                            char(t7), char(t8), char(t9), char(t10), char(t11), char(t12),
                            char(t13), char(t14), char(t15), char(t0), char(t1), char(t2), char(t3),
                            char(t4), char(t5), char(t6), char(t7), char(t8), char(t9), char(t10),
                            char(t11), char(t12), char(t13), char(t14), char(t15));
}

struct AVX2Checker {
    __m256i firstHigh;
    __m256i firstLow;
    __m256i secondHigh;
    __m256i incompleteBound;
    __m256i error;
    __m256i previous;
    __m256i previousIncomplete;

    SABLEWICK_UTF8_AVX2 AVX2Checker() {
        firstHigh = table(tooLong, tooLong, tooLong, tooLong, tooLong, tooLong, tooLong, tooLong,
                          twoContinuations, twoContinuations, twoContinuations, twoContinuations,
                          tooShort | overlong2, tooShort, tooShort | overlong3 | surrogate,
                          tooShort | tooLarge | tooLarge1000 | overlong4);
        firstLow =
            table(carry | overlong3 | overlong2 | overlong4, carry | overlong2, carry, carry,
                  carry | tooLarge, carry | tooLarge | tooLarge1000,
                  carry | tooLarge | tooLarge1000, carry | tooLarge | tooLarge1000,
                  carry | tooLarge | tooLarge1000, carry | tooLarge | tooLarge1000,
                  carry | tooLarge | tooLarge1000, carry | tooLarge | tooLarge1000,
                  carry | tooLarge | tooLarge1000, carry | tooLarge | tooLarge1000 | surrogate,
                  carry | tooLarge | tooLarge1000, carry | tooLarge | tooLarge1000);
        secondHigh =
            table(tooShort, tooShort, tooShort, tooShort, tooShort, tooShort, tooShort, tooShort,
                  tooLong | overlong2 | twoContinuations | overlong3 | tooLarge1000 | overlong4,
                  tooLong | overlong2 | twoContinuations | overlong3 | tooLarge,
                  tooLong | overlong2 | twoContinuations | surrogate | tooLarge,
                  tooLong | overlong2 | twoContinuations | surrogate | tooLarge, tooShort, tooShort,
                  tooShort, tooShort);
        // The last three bytes of a vector may not start a character that goes past it.
        incompleteBound = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                           -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                           -1, char(0xF0 - 1), char(0xE0 - 1), char(0xC0 - 1));
        error = _mm256_setzero_si256();
        previous = _mm256_setzero_si256();
        previousIncomplete = _mm256_setzero_si256();
    }

    // `input` shifted by `n` bytes towards its end, the last `n` bytes of `before` in front.
    template <int n>
    SABLEWICK_UTF8_AVX2 static __m256i shifted(__m256i input, __m256i before) {
        return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(before, input, 0x21), 16 - n);
    }

    SABLEWICK_UTF8_AVX2 void vector(__m256i input) {
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        const __m256i prev1 = shifted<1>(input, previous);
        const __m256i first1 =
            _mm256_shuffle_epi8(firstHigh, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble));
        const __m256i first2 = _mm256_shuffle_epi8(firstLow, _mm256_and_si256(prev1, nibble));
        const __m256i second =
            _mm256_shuffle_epi8(secondHigh, _mm256_and_si256(_mm256_srli_epi16(input, 4), nibble));
        const __m256i special = _mm256_and_si256(_mm256_and_si256(first1, first2), second);
        // A third or fourth byte of a character must be a continuation byte: the
        // subtractions leave the high bit set exactly after E0..FF and F0..FF leads.
        const __m256i prev2 = shifted<2>(input, previous);
        const __m256i prev3 = shifted<3>(input, previous);
        const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(char(0xE0 - 0x80)));
        const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(char(0xF0 - 0x80)));
        const __m256i due =
            _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
        error = _mm256_or_si256(error, _mm256_xor_si256(due, special));
        previousIncomplete = _mm256_subs_epu8(input, incompleteBound);
        previous = input;
    }

    SABLEWICK_UTF8_AVX2 void block(const unsigned char* data) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
        if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) == 0) {
            // ASCII: only a character left open before it can be wrong.
            error = _mm256_or_si256(error, previousIncomplete);
            previousIncomplete = _mm256_setzero_si256();
            previous = _mm256_setzero_si256();
            return;
        }
        vector(a);
        vector(b);
    }
};

SABLEWICK_UTF8_AVX2 bool isUTF8AVX2(const unsigned char* data, std::size_t size) {
    AVX2Checker checker;
    std::size_t i = 0;
    for (; i + 64 <= size; i += 64) {
        checker.block(data + i);
        // Ill-formed text stops early, every 4 KiB.
        if ((i & 4095) == 4032 && !_mm256_testz_si256(checker.error, checker.error)) {
            return false;
        }
    }
    if (i < size) {
        alignas(32) unsigned char last[64] = {};
        std::memcpy(last, data + i, size - i);
        checker.block(last);
    }
    const __m256i error = _mm256_or_si256(checker.error, checker.previousIncomplete);
    return _mm256_testz_si256(error, error) != 0;
}

bool cpuHasAVX2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

}  // namespace
#endif

bool isUTF8(std::string_view bytes) {
#if defined(SABLEWICK_UTF8_X86)
    if (cpuHasAVX2()) {
        return isUTF8AVX2(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
#endif
    return isUTF8ByBytes(bytes);
}

}  // namespace sablewick

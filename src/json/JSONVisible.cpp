// JSONVisible.cpp: a scan for the few lead bytes such characters start with, and
// a \u escape for each.
#include "json/JSONVisible.h"

#include "model/Text.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sablewick {
namespace {

// DEL and the bytes that start the UTF-8 form of a C1 control or a format character
// (U+0080-U+00BF, U+0600-U+073F, U+0800-U+1FFF, U+2000-U+2FFF, U+F000-U+FFFF, and the
// supplementary planes): everything else is passed over without decoding.
constexpr std::array<bool, 256> suspects = [] {
    std::array<bool, 256> table{};
    for (const unsigned char byte :
         {0x7F, 0xC2, 0xD8, 0xDB, 0xDC, 0xE0, 0xE1, 0xE2, 0xEF, 0xF0, 0xF1, 0xF2, 0xF3}) {
        table[byte] = true;
    }
    return table;
}();

// Whether the sequence at `p` (whole, `length` bytes) may be a C1 control or a format
// character: a cheap look at its second and third bytes for the blocks that hold
// them, so that ordinary text and punctuation (U+2014, U+201C, Devanagari...) is not
// looked up; the Unicode data decides for the few that pass.
bool mayNeedEscape(const unsigned char* p, std::size_t length) {
    switch (p[0]) {
        case 0xC2:
            return p[1] < 0xA0 || p[1] == 0xAD;
        case 0xE2:
            return (p[1] == 0x80 &&
                    ((p[2] >= 0x8B && p[2] <= 0x8F) || (p[2] >= 0xAA && p[2] <= 0xAE))) ||
                   (p[1] == 0x81 && p[2] >= 0xA0 && p[2] <= 0xAF);
        case 0xEF:
            return (p[1] == 0xBB && p[2] == 0xBF) || (p[1] == 0xBF && p[2] >= 0xB9 && p[2] <= 0xBB);
        case 0xD8:
            return p[1] <= 0x85 || p[1] == 0x9C;
        case 0xDB:
            return p[1] == 0x9D;
        case 0xDC:
            return p[1] == 0x8F;
        case 0xE0:
            return p[1] == 0xA2 || (p[1] == 0xA3 && p[2] == 0xA2);
        case 0xE1:
            return p[1] == 0xA0 && p[2] == 0x8E;
        case 0xF0:
            return p[1] == 0x91 || p[1] == 0x93 || p[1] == 0x9B || p[1] == 0x9D;
        case 0xF3:
            return p[1] == 0xA0;
        default:
            return length > 1;  // looked up
    }
}

std::size_t sequenceLength(unsigned char lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

void appendUnit(std::string& out, char32_t unit) {
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += digits[(unit >> shift) & 0xF];
    }
}

void appendEscape(std::string& out, char32_t c) {
    if (c > 0xFFFF) {
        c -= 0x10000;
        appendUnit(out, 0xD800 + (c >> 10));
        appendUnit(out, 0xDC00 + (c & 0x3FF));
        return;
    }
    appendUnit(out, c);
}

// The first position at or after `pos` that holds a suspect byte, or `size`: sixteen
// bytes at a time where SSE2 is there, eight bytes of plain ASCII at a time elsewhere.
std::size_t nextSuspect(const unsigned char* bytes, std::size_t pos, std::size_t size) {
#if defined(__SSE2__)
    // A byte is in [low, low + span] when subtracting `low` leaves it at most `span`.
    const auto inRange = [](__m128i v, unsigned char low, unsigned char span) {
        const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(low)));
        return _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(static_cast<char>(span))),
                              shifted);
    };
    while (pos + 16 <= size) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + pos));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(inRange(v, 0x7F, 0), inRange(v, 0xC2, 0)),
                                      _mm_or_si128(inRange(v, 0xD8, 0), inRange(v, 0xDB, 1))),
                         _mm_or_si128(inRange(v, 0xE0, 2), inRange(v, 0xEF, 4)));
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0) {
            return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
        pos += 16;
    }
#else
    while (pos + 8 <= size) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + pos, 8);
        if (((word | (word + 0x0101010101010101ULL)) & 0x8080808080808080ULL) != 0) {
            break;
        }
        pos += 8;
    }
#endif
    while (pos < size && !suspects[bytes[pos]]) {
        ++pos;
    }
    return pos;
}

struct Scan {
    bool changed = false;  // whether `out` holds the text with escapes
    std::size_t held = 0;  // bytes at the end that start a character cut short
};

// `text` with the escapes, appended to `out` only when there is one to make.
Scan escapeInto(std::string& out, std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    Scan scan;
    std::size_t copied = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        pos = nextSuspect(bytes, pos, text.size());
        if (pos == text.size()) {
            break;
        }
        std::size_t end = pos + 1;
        char32_t c = 0x7F;
        if (bytes[pos] != 0x7F) {
            const std::size_t length = sequenceLength(bytes[pos]);
            if (pos + length > text.size()) {
                scan.held = text.size() - pos;
                break;
            }
            if (!mayNeedEscape(bytes + pos, length)) {
                ++pos;  // its continuation bytes are no suspects
                continue;
            }
            end = pos;
            c = text::decodeUTF8(text, end);
            if (!((c >= 0x80 && c < 0xA0) || (end == pos + length && text::isFormatCharacter(c)))) {
                pos = end;
                continue;
            }
        }
        out.append(text, copied, pos - copied);
        appendEscape(out, c);
        scan.changed = true;
        copied = pos = end;
    }
    if (scan.changed) {
        out.append(text, copied, text.size() - scan.held - copied);
    }
    return scan;
}

}  // namespace

void JSONVisibleWriter::write(std::string_view piece) {
    std::string joined;
    if (!m_held.empty()) {
        joined = std::move(m_held);
        joined.append(piece);
        piece = joined;
    }
    m_out.clear();
    const Scan scan = escapeInto(m_out, piece);
    const std::string_view done =
        scan.changed ? std::string_view(m_out) : piece.substr(0, piece.size() - scan.held);
    if (!done.empty()) {
        m_sink(done);
    }
    m_held.assign(piece.substr(piece.size() - scan.held));
}

void JSONVisibleWriter::finish() {
    if (!m_held.empty()) {
        m_sink(m_held);  // ill-formed at the end: passed as it is, as other bytes are
        m_held.clear();
    }
}

std::string withVisibleJSONEscapes(std::string json) {
    std::string out;
    const Scan scan = escapeInto(out, json);
    if (!scan.changed) {
        return json;
    }
    out.append(json, json.size() - scan.held, scan.held);
    return out;
}

}  // namespace sablewick

// JSONFormatter.cpp: re-indenting and validity in one walk that checks the JSON
// grammar as it copies strings and scalars in bulk; UTF-8 is checked 64 bytes at a
// time (UTF8Check).
#include "json/JSONFormatter.h"

#include "json/JSONBytes.h"
#include "json/JSONScan.h"
#include "json/UTF8Check.h"
#include "model/Text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sablewick {
namespace {

// What the walk does with a byte outside strings. Valid JSON has only the four
// JSON white-space bytes there, so a byte table is enough: multi-byte characters
// occur only inside strings, which are copied whole.
enum class ByteClass : std::uint8_t { scalar, space, quote, comma, colon, opener, closer };

constexpr std::array<ByteClass, 256> byteClasses = [] {
    std::array<ByteClass, 256> t{};
    t.fill(ByteClass::scalar);
    for (unsigned char c : {' ', '\t', '\n', '\r'}) {
        t[c] = ByteClass::space;
    }
    t['"'] = ByteClass::quote;
    t[','] = ByteClass::comma;
    t[':'] = ByteClass::colon;
    t['['] = t['{'] = ByteClass::opener;
    t[']'] = t['}'] = ByteClass::closer;
    return t;
}();

// The first '"' or '\' in [p, end), or end. Strings make up most of a typical
// body, so they are searched sixteen bytes at a time.
const char* findQuoteOrBackslash(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)));
        if (mask != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
        p += 16;
    }
#endif
    while (p < end && *p != '"' && *p != '\\') {
        ++p;
    }
    return p;
}

// Bytes allowed after a backslash, and hexadecimal digits (shared with the other
// checker, so that the two can't disagree on them).
using jsonbytes::escapeTable;
using jsonbytes::hexTable;

// Whether the escape at `q` (a backslash) is well formed; `end - q >= 2`.
bool isValidEscape(const char* q, const char* end) {
    const auto e = static_cast<unsigned char>(q[1]);
    if (!escapeTable[e]) {
        return false;
    }
    if (e != 'u') {
        return true;
    }
    if (end - q < 6) {
        return false;
    }
    for (int i = 2; i < 6; ++i) {
        if (!hexTable[static_cast<unsigned char>(q[i])]) {
            return false;
        }
    }
    return true;
}

// One past the closing quote of the string opening at `p`. When the string is
// not closed, `end`, or `p` itself when validating; `p` too when validating
// finds a raw control character or a bad escape.
template <bool validate>
const char* stringEnd(const char* p, const char* end) {
    const char* q = p + 1;
    for (;;) {
        if constexpr (validate) {
            while (q < end && *q != '"' && *q != '\\' && static_cast<unsigned char>(*q) >= 0x20) {
                ++q;
            }
        } else {
            q = findQuoteOrBackslash(q, end);
        }
        if (q == end) {
            return validate ? p : end;
        }
        if (*q == '"') {
            return q + 1;
        }
        if (validate && *q != '\\') {
            return p;  // a control character
        }
        if (end - q < 2) {
            return validate ? p : end;
        }
        if (validate && !isValidEscape(q, end)) {
            return p;
        }
        q += 2;  // the backslash and the byte it escapes, which may be a quote
    }
}

// Whether [s, e) is a number or literal by the JSON grammar.
bool isScalar(const char* s, const char* e) {
    const auto size = static_cast<std::size_t>(e - s);
    switch (*s) {
        case 't':
            return size == 4 && std::memcmp(s, "true", 4) == 0;
        case 'f':
            return size == 5 && std::memcmp(s, "false", 5) == 0;
        case 'n':
            return size == 4 && std::memcmp(s, "null", 4) == 0;
        default:
            break;
    }
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto digits = [&] {
        const char* start = s;
        while (s < e && isDigit(*s)) {
            ++s;
        }
        return s > start;
    };
    if (*s == '-') {
        ++s;
    }
    if (s < e && *s == '0') {
        ++s;
    } else if (!digits()) {
        return false;
    }
    if (s < e && *s == '.') {
        ++s;
        if (!digits()) {
            return false;
        }
    }
    if (s < e && (*s == 'e' || *s == 'E')) {
        ++s;
        if (s < e && (*s == '+' || *s == '-')) {
            ++s;
        }
        if (!digits()) {
            return false;
        }
    }
    return s == e;
}

#if defined(__SSE2__)
unsigned maskOf(__m128i low, __m128i high, __m128i byte) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, byte))) |
           static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, byte))) << 16;
}

// Bytes up to 0x1F, which a string may not hold raw.
unsigned controlMaskOf(__m128i low, __m128i high) {
    const __m128i top = _mm_set1_epi8(0x1F);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(low, top), top))) |
           static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(high, top), top)))
               << 16;
}

// Copies the string opening at `p` to `out` 32 bytes at a time, storing each
// block before looking into it, and returns the end of the string; one block
// holds most strings, which keeps the loop branch predictable. Gives null when
// fewer than 32 bytes are left to load, or too few to store before `limit`, so
// the caller falls back to the byte loop; and `p` itself when validating finds a
// raw control character or a bad escape. `limit - out` must be at least 1.
template <bool validate>
[[gnu::always_inline]] inline const char* copyStringBlocks(const char* p, const char* end,
                                                           char* out, const char* limit) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const char* q = p + 1;
    char* o = out + 1;
    out[0] = '"';
    for (;;) {
        if (end - q < 32 || limit - o < 34) {
            return nullptr;
        }
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), high);
        const unsigned quotes = maskOf(low, high, quote);
        unsigned stops = maskOf(low, high, backslash);
        if constexpr (validate) {
            stops |= controlMaskOf(low, high);
        }
        // The bits below the first stop (all of them when there is none).
        const unsigned beforeStop = (stops - 1) & ~stops;
        if ((quotes & beforeStop) != 0) {
            const auto at = static_cast<std::size_t>(__builtin_ctz(quotes));
            return q + at + 1;
        }
        if (stops == 0) {
            q += 32;
            o += 32;
            continue;
        }
        const auto at = static_cast<std::size_t>(__builtin_ctz(stops));
        q += at;
        o += at;
        if (end - q < 2 || (validate && (*q != '\\' || !isValidEscape(q, end)))) {
            return validate ? p : nullptr;
        }
        // The backslash and the byte it escapes (the block store may not have
        // reached it) are taken together.
        o[0] = q[0];
        o[1] = q[1];
        q += 2;
        o += 2;
    }
}

// Copies the number or literal at `p` the same way and returns its end; it ends
// at a comma, a closer, white space or any byte outside ASCII, the only bytes
// that can follow one in valid JSON apart from a few that make it invalid. Null
// when it is not within one block.
[[gnu::always_inline]] inline const char* copyScalarBlock(const char* p, const char* end,
                                                          char* out) {
    if (end - p < 32) {
        return nullptr;
    }
    const auto stops = [](__m128i chunk) {
        return static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(',')),
                                      _mm_cmpeq_epi8(chunk, _mm_set1_epi8(']'))),
                         _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('}')),
                                      _mm_cmplt_epi8(chunk, _mm_set1_epi8('!'))))));
    };
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), high);
    const unsigned mask = (stops(low) | stops(high) << 16) & ~1u;  // the first byte belongs to it
    if (mask == 0) {
        return nullptr;  // longer than a block: rare, left to the byte loop
    }
    return p + __builtin_ctz(mask);
}
#endif

bool isJSONSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Where the walk is in the grammar: before a value, before an object member's
// key, between a key and its colon, or after a value.
enum class WalkState : std::uint8_t { value, key, colon, after };

// The re-indenting walk. It stops at the end of the input, at a line limit,
// when the output buffer is short, or (when validating) at the first byte that
// breaks the JSON grammar. When the buffer is short nothing of the pending token
// is written, so the caller can grow the buffer and call again.
//
// Its states follow the grammar, so each step branches over the few bytes that
// may come next instead of one dispatch over all of them. Validating costs little
// on top: the container stack is kept anyway for the commas, strings are
// searched for control characters with the same block loads, and scalars are
// short. Without validation (the head of text known to be valid) it never
// fails and never loops on bytes it does not expect.
template <bool validate>
class PrettyWalk {
  public:
    /// `textIsPrefix`: the text may stop anywhere in a valid one, so nothing is
    /// written that the bytes after its end could change (the line break after an
    /// opener that might yet be closed at once).
    PrettyWalk(std::string_view text, int indentWidth, std::size_t maxLines,
               bool textIsPrefix = false)
        : m_p(text.data()),
          m_end(text.data() + text.size()),
          m_width(static_cast<std::size_t>(std::max(indentWidth, 0))),
          m_newlinesLeft(maxLines == 0 ? 0 : maxLines - 1),
          m_stopAtFirstByte(maxLines == 0),
          m_textIsPrefix(textIsPrefix) {}

    bool finished() const { return m_finished; }
    bool stoppedAtLineLimit() const { return m_stoppedAtLineLimit; }
    bool invalid() const { return m_invalid; }
    /// How many bytes the pending token needs once `run` returns unfinished.
    std::size_t needed() const { return m_needed; }
    /// Commas met directly inside the outermost container so far.
    std::int64_t topLevelCommas() const { return m_topLevelCommas; }

    /// Writes into buf[used, capacity) and returns the new used size.
    std::size_t run(char* buf, std::size_t used, std::size_t capacity) {
        if (m_stopAtFirstByte) {
            m_finished = m_stoppedAtLineLimit = true;
            return used;
        }
        // Locals, not members: the byte stores below may alias any member.
        const ByteClass* const classes = byteClasses.data();
        const std::size_t width = m_width;
        std::size_t indent = m_indent;
        std::size_t newlinesLeft = m_newlinesLeft;
        WalkState state = m_state;
        char* out = buf + used;
        char* const limit = buf + capacity;
        const char* p = m_p;
        const char* const end = m_end;
        // The helpers below are forced inline: out of line, the positions they
        // update would have to live in memory.
        const auto room = [&] { return static_cast<std::size_t>(limit - out); };
        const auto save = [&] {
            m_p = p;
            m_indent = indent;
            m_newlinesLeft = newlinesLeft;
            m_state = state;
            return static_cast<std::size_t>(out - buf);
        };
        const auto suspend = [&](std::size_t bytes) {
            m_needed = bytes;
            return save();
        };
        const auto stop = [&] {
            m_finished = m_stoppedAtLineLimit = true;
            return save();
        };
        const auto fail = [&] {
            m_finished = m_invalid = true;
            return save();
        };
        // A line break and `indent` spaces; the caller made room for them.
        const auto newline = [&]() __attribute__((always_inline)) {
            *out++ = '\n';
#if defined(__SSE2__)
            // Indents are short: whole blocks of spaces beat a call to memset.
            if (room() >= indent + 16) {
                const __m128i spaces = _mm_set1_epi8(' ');
                for (std::size_t i = 0; i < indent; i += 16) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), spaces);
                }
                out += indent;
                return;
            }
#endif
            std::memset(out, ' ', indent);
            out += indent;
        };
        enum Copy { copied, needsRoom, malformed };
        const auto copyString = [&]() __attribute__((always_inline)) {
            const char* close = nullptr;
#if defined(__SSE2__)
            if (room() >= 1) {
                close = copyStringBlocks<validate>(p, end, out, limit);
            }
#endif
            if (close == nullptr) {
                close = stringEnd<validate>(p, end);
                const auto n = static_cast<std::size_t>(close - p);
                if (room() < n) {
                    m_needed = n;
                    return needsRoom;
                }
                std::memcpy(out, p, n);
            }
            if (close == p) {
                return malformed;
            }
            out += close - p;
            p = close;
            return copied;
        };
        const auto copyScalar = [&]() __attribute__((always_inline)) {
            const char* close = nullptr;
#if defined(__SSE2__)
            if (room() >= 32) {
                close = copyScalarBlock(p, end, out);
            }
#endif
            if (close == nullptr) {
                close = p + 1;
                while (close < end &&
                       classes[static_cast<unsigned char>(*close)] == ByteClass::scalar) {
                    ++close;
                }
                const auto n = static_cast<std::size_t>(close - p);
                if (room() < n) {
                    m_needed = n;
                    return needsRoom;
                }
                std::memcpy(out, p, n);
            }
            if (validate && !isScalar(p, close)) {
                return malformed;
            }
            out += close - p;
            p = close;
            return copied;
        };
        // Whether a comma or closer leads into an object.
        const auto inObject = [&] { return !m_open.empty() && m_open.back() == '{'; };

        switch (state) {
            case WalkState::value:
                goto value;
            case WalkState::key:
                goto key;
            case WalkState::colon:
                goto colon;
            case WalkState::after:
                goto after;
        }

    value:
        state = WalkState::value;
        if (p == end) {
            if (validate) {
                return fail();
            }
            goto done;
        }
        switch (*p) {
            case '"':
                switch (copyString()) {
                    case copied:
                        goto after;
                    case needsRoom:
                        return save();
                    case malformed:
                        return fail();
                }
                goto after;
            case '[':
            case '{': {
                const char* next = p + 1;
                while (next < end && isJSONSpace(*next)) {
                    ++next;
                }
                if (next == end && m_textIsPrefix) {
                    if (room() < 1) {
                        return suspend(1);
                    }
                    *out++ = *p;
                    p = end;
                    goto done;
                }
                if (next < end && (*next == ']' || *next == '}')) {
                    if (validate && (*next == ']') != (*p == '[')) {
                        return fail();
                    }
                    if (room() < 2) {
                        return suspend(2);
                    }
                    out[0] = *p;
                    out[1] = *next;
                    out += 2;
                    p = next + 1;
                    goto after;
                }
                if (room() < 2 + indent + width) {
                    return suspend(2 + indent + width);
                }
                m_open.push_back(*p);
                *out++ = *p++;
                indent += width;
                state = inObject() ? WalkState::key : WalkState::value;
                if (newlinesLeft == 0) {
                    return stop();
                }
                --newlinesLeft;
                newline();
                if (state == WalkState::key) {
                    goto key;
                }
                goto value;
            }
            case ' ':
            case '\n':
            case '\r':
            case '\t':
                ++p;
                goto value;
            case ',':
            case ':':
            case ']':
            case '}':
                if (validate) {
                    return fail();
                }
                goto after;  // handled there, so the walk always moves on
            default:
                switch (copyScalar()) {
                    case copied:
                        goto after;
                    case needsRoom:
                        return save();
                    case malformed:
                        return fail();
                }
                goto after;
        }

    key:
        state = WalkState::key;
        if (p == end) {
            if (validate) {
                return fail();
            }
            goto done;
        }
        if (isJSONSpace(*p)) {
            ++p;
            goto key;
        }
        if (*p != '"') {
            if (validate) {
                return fail();
            }
            goto value;
        }
        switch (copyString()) {
            case copied:
                break;
            case needsRoom:
                return save();
            case malformed:
                return fail();
        }

    colon:
        state = WalkState::colon;
        if (p == end) {
            if (validate) {
                return fail();
            }
            goto done;
        }
        if (isJSONSpace(*p)) {
            ++p;
            goto colon;
        }
        if (*p != ':') {
            if (validate) {
                return fail();
            }
            goto value;
        }
        if (room() < 2) {
            return suspend(2);
        }
        out[0] = ':';
        out[1] = ' ';
        out += 2;
        ++p;
        goto value;

    after:
        state = WalkState::after;
        if (p == end) {
            if (validate && !m_open.empty()) {
                return fail();
            }
            goto done;
        }
        switch (*p) {
            case ',':
                if (validate && m_open.empty()) {
                    return fail();
                }
                if (room() < 2 + indent) {
                    return suspend(2 + indent);
                }
                *out++ = ',';
                ++p;
                m_topLevelCommas += m_open.size() == 1 ? 1 : 0;
                state = inObject() ? WalkState::key : WalkState::value;
                if (newlinesLeft == 0) {
                    return stop();
                }
                --newlinesLeft;
                newline();
                if (state == WalkState::key) {
                    goto key;
                }
                goto value;
            case ']':
            case '}':
                if (validate && (m_open.empty() || (m_open.back() == '[') != (*p == ']'))) {
                    return fail();
                }
                if (room() < 2 + indent) {
                    return suspend(2 + indent);
                }
                if (newlinesLeft == 0) {
                    return stop();
                }
                --newlinesLeft;
                if (!m_open.empty()) {
                    m_open.pop_back();
                }
                indent = indent >= width ? indent - width : 0;
                newline();
                *out++ = *p++;
                goto after;
            case ' ':
            case '\n':
            case '\r':
            case '\t':
                ++p;
                goto after;
            case ':':
                if (validate) {
                    return fail();
                }
                goto colon;
            default:
                if (validate) {
                    return fail();
                }
                goto value;
        }

    done:
        m_finished = true;
        return save();
    }

  private:
    const char* m_p;
    const char* m_end;
    std::size_t m_width;
    std::size_t m_indent = 0;
    std::size_t m_newlinesLeft;
    std::size_t m_needed = 0;
    std::int64_t m_topLevelCommas = 0;
    std::string m_open;  // the open containers, "[" or "{", innermost last
    WalkState m_state = WalkState::value;
    bool m_stopAtFirstByte;
    bool m_textIsPrefix;
    bool m_finished = false;
    bool m_stoppedAtLineLimit = false;
    bool m_invalid = false;
};

// Runs the walk into `out`, growing it as needed; its capacity is reused.
// resize_and_overwrite spares the zero fill of a plain resize.
template <bool validate>
void runWalk(PrettyWalk<validate>& walk, std::string& out, std::size_t initialCapacity) {
    out.clear();
    std::size_t capacity = std::max(initialCapacity, out.capacity());
    std::size_t used = 0;
    for (;;) {
        out.resize_and_overwrite(capacity, [&](char* buf, std::size_t size) {
            used = walk.run(buf, used, size);
            return used;
        });
        if (walk.finished()) {
            return;
        }
        capacity = std::max(capacity * 2, used + walk.needed() + 64);
    }
}

// runWalk that gives up once the output would pass `maxSize` bytes: the buffer
// starts at `initialCapacity` and doubles, never past `maxSize`. False (and `out`
// empty) when the walk didn't finish within it.
template <bool validate>
bool runWalkWithin(PrettyWalk<validate>& walk, std::string& out, std::size_t initialCapacity,
                   std::size_t maxSize) {
    out.clear();
    std::size_t capacity = std::min(std::max(initialCapacity, out.capacity()), maxSize);
    std::size_t used = 0;
    for (;;) {
        out.resize_and_overwrite(capacity, [&](char* buf, std::size_t size) {
            used = walk.run(buf, used, size);
            return used;
        });
        if (walk.finished()) {
            return true;
        }
        if (capacity >= maxSize || used + walk.needed() > maxSize) {
            out.clear();
            return false;
        }
        capacity = std::min(std::max(capacity * 2, used + walk.needed() + 64), maxSize);
    }
}

}  // namespace

bool prettyJSONWithin(std::string_view input, int indentWidth, std::size_t maxSize,
                      std::string& out, bool knownValid) {
    const std::string_view text = text::trimWhitespaceAndNewlines(input);
    const std::size_t initial = text.size() * 2 + 64;
    if (knownValid) {
        PrettyWalk<false> walk(text, indentWidth, SIZE_MAX);
        return runWalkWithin(walk, out, initial, maxSize);
    }
    if (text.empty() || !isUTF8(text)) {
        out.clear();
        return false;
    }
    PrettyWalk<true> walk(text, indentWidth, SIZE_MAX);
    if (!runWalkWithin(walk, out, initial, maxSize) || walk.invalid()) {
        out.clear();
        return false;
    }
    return true;
}

JSONScan scanJSONByWalk(std::string_view text) {
    JSONScan scan;
    if (text.empty() || !isUTF8(text)) {
        return scan;
    }
    // The same checking walk as prettyJSON, with no indent, into a small buffer
    // that is overwritten whenever it fills: it stays in cache, and nothing of
    // the size of the text is allocated, unlike a parser's tape or index.
    PrettyWalk<true> walk(text, 0, SIZE_MAX);
    std::string scratch;
    std::size_t capacity = 64 * 1024;
    for (;;) {
        scratch.resize_and_overwrite(capacity, [&](char* buf, std::size_t size) {
            walk.run(buf, 0, size);
            return 0;
        });
        if (walk.finished()) {
            break;
        }
        capacity = std::max(capacity, walk.needed() + 64);
    }
    if (walk.invalid()) {
        return scan;
    }
    scan.isValid = true;
    // Elements of a top-level array: one more than its commas, unless empty.
    const std::size_t first = text.find_first_not_of(" \t\n\r");
    if (text[first] == '[') {
        const std::size_t next = text.find_first_not_of(" \t\n\r", first + 1);
        scan.arrayCount = text[next] == ']' ? 0 : walk.topLevelCommas() + 1;
    }
    return scan;
}

bool isJSONText(std::string_view text) {
    const std::string_view trimmed = text::trimWhitespaceAndNewlines(text);
    if (!trimmed.starts_with('{') && !trimmed.starts_with('[')) {
        return false;
    }
    // The same check prettyJSON makes, so that a body typed as JSON here is also
    // re-indented.
    return isValidJSON(trimmed);
}

bool prettyJSON(std::string_view input, int indentWidth, std::string& out) {
    const std::string_view text = text::trimWhitespaceAndNewlines(input);
    // The walk checks the grammar as it goes, which costs far less than a
    // separate parse; only UTF-8 validity is checked up front, in bulk.
    if (text.empty() || !isUTF8(text)) {
        out.clear();
        return false;
    }
    PrettyWalk<true> walk(text, indentWidth, SIZE_MAX);
    runWalk(walk, out, text.size() * 2 + 64);
    if (walk.invalid()) {
        out.clear();
        return false;
    }
    return true;
}

std::optional<std::string> prettyJSON(std::string_view text, int indentWidth) {
    std::string out;
    if (!prettyJSON(text, indentWidth, out)) {
        return std::nullopt;
    }
    return out;
}

PrettyJSONHead prettyJSONHead(std::string_view validJSON, int indentWidth, std::size_t maxLines) {
    PrettyJSONHead head;
    PrettyWalk<false> walk(validJSON, indentWidth, maxLines);
    runWalk(walk, head.text, std::min<std::size_t>(validJSON.size() * 2 + 64, 4096));
    head.hasMore = walk.stoppedAtLineLimit();
    return head;
}

PrettyJSONHead prettyJSONHeadOfPrefix(std::string_view validJSONPrefix, int indentWidth,
                                      std::size_t maxLines) {
    PrettyJSONHead head;
    PrettyWalk<false> walk(validJSONPrefix, indentWidth, maxLines, true);
    runWalk(walk, head.text, std::min<std::size_t>(validJSONPrefix.size() * 2 + 64, 4096));
    head.hasMore = walk.stoppedAtLineLimit();
    if (!head.hasMore) {
        // A character cut at the end of the prefix is left out whole.
        std::size_t start = head.text.size();
        while (start > 0 && head.text.size() - start < 3 &&
               (static_cast<unsigned char>(head.text[start - 1]) & 0xC0) == 0x80) {
            --start;
        }
        if (start > 0) {
            const auto lead = static_cast<unsigned char>(head.text[start - 1]);
            const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (head.text.size() - (start - 1) < length) {
                head.text.resize(start - 1);
            }
        }
    }
    return head;
}

}  // namespace sablewick

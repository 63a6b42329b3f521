// JSONFormatter.cpp: validation with simdjson, then one walk over the bytes that
// copies strings and scalars in bulk.
#include "presentation/JSONFormatter.h"

#include "model/Text.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define SABLEWICK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SABLEWICK_ASAN 1
#endif
#endif

namespace sablewick {
namespace {

// What the walk does with a byte outside strings. Valid JSON has only the four
// JSON white-space bytes there, so a byte table is enough: multi-byte characters
// occur only inside strings, which are copied whole.
enum class ByteClass : std::uint8_t { scalar, space, quote, comma, colon, opener, closer };

const std::array<ByteClass, 256>& byteClasses() {
    static const std::array<ByteClass, 256> table = [] {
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
    return table;
}

ByteClass classOf(char c) {
    return byteClasses()[static_cast<unsigned char>(c)];
}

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

// One past the closing quote of the string opening at `p`; `end` if the string
// is not closed (only possible when a caller broke the precondition).
const char* stringEnd(const char* p, const char* end) {
    ++p;
    for (;;) {
        p = findQuoteOrBackslash(p, end);
        if (end - p < 2) {
            return p < end && *p == '"' ? p + 1 : end;
        }
        if (*p == '"') {
            return p + 1;
        }
        p += 2;  // the backslash and the byte it escapes, which may be a quote
    }
}

#if defined(__SSE2__)
// Copies the string opening at `p` to `out` sixteen bytes at a time, storing
// each block before looking into it, and returns the end of the string. Needs 16
// bytes of room past the string's copy. Gives null when fewer than 16 bytes are
// left to load, so the caller falls back to the byte loop.
[[gnu::always_inline]] inline const char* copyStringBlocks(const char* p, const char* end,
                                                           char* out) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const char* q = p + 1;
    char* o = out + 1;
    out[0] = '"';
    for (;;) {
        if (end - q < 16) {
            return nullptr;
        }
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), chunk);
        const int mask = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)));
        if (mask == 0) {
            q += 16;
            o += 16;
            continue;
        }
        const int at = __builtin_ctz(static_cast<unsigned>(mask));
        q += at;
        o += at;
        if (*q == '"') {
            *o = '"';
            return q + 1;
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
// at a comma, a closer or white space, the only bytes that can follow one in
// valid JSON. Null when it is not within one block.
[[gnu::always_inline]] inline const char* copyScalarBlock(const char* p, const char* end,
                                                          char* out) {
    if (end - p < 16) {
        return nullptr;
    }
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chunk);
    const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(',')),
                                                    _mm_cmpeq_epi8(chunk, _mm_set1_epi8(']'))),
                                       _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('}')),
                                                    _mm_cmplt_epi8(chunk, _mm_set1_epi8('!'))));
    const int mask = _mm_movemask_epi8(stops) & ~1;  // the first byte is part of the scalar
    if (mask == 0) {
        return nullptr;  // longer than a block: rare, left to the byte loop
    }
    return p + __builtin_ctz(static_cast<unsigned>(mask));
}
#endif

bool isJSONSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The re-indenting walk. It stops either at the end of the input, at a line
// limit, or when the output buffer is short; in the last case nothing of the
// pending token is written, so the caller can grow the buffer and call again.
//
// It alternates between two states, "a value starts here" and "a value ended
// here", which follow the grammar: the first sees strings, scalars and openers,
// the second commas, colons and closers. Two small sets of likely bytes branch
// far better than one dispatch over all of them.
class PrettyWalk {
  public:
    PrettyWalk(std::string_view text, int indentWidth, std::size_t maxLines)
        : m_p(text.data()),
          m_end(text.data() + text.size()),
          m_width(static_cast<std::size_t>(std::max(indentWidth, 0))),
          m_newlinesLeft(maxLines == 0 ? 0 : maxLines - 1),
          m_stopAtFirstByte(maxLines == 0) {}

    bool finished() const { return m_finished; }
    bool stoppedAtLineLimit() const { return m_stoppedAtLineLimit; }
    /// How many bytes the pending token needs once `run` returns unfinished.
    std::size_t needed() const { return m_needed; }

    /// Writes into buf[used, capacity) and returns the new used size.
    std::size_t run(char* buf, std::size_t used, std::size_t capacity) {
        if (m_stopAtFirstByte) {
            m_finished = m_stoppedAtLineLimit = true;
            return used;
        }
        // Locals, not members: the byte stores below may alias any member.
        const ByteClass* const classes = byteClasses().data();
        const std::size_t width = m_width;
        std::size_t indent = m_indent;
        std::size_t newlinesLeft = m_newlinesLeft;
        bool afterValue = m_afterValue;
        char* out = buf + used;
        char* const limit = buf + capacity;
        const char* p = m_p;
        const char* const end = m_end;
        const auto room = [&] { return static_cast<std::size_t>(limit - out); };
        // With this much room, any token and its line break fit, and the block
        // copies may store past their end.
        const auto roomy = [&] {
            return room() >= static_cast<std::size_t>(end - p) + indent + 64;
        };
        const auto save = [&] {
            m_p = p;
            m_indent = indent;
            m_newlinesLeft = newlinesLeft;
            m_afterValue = afterValue;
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
        // A line break and `indent` spaces; the caller made room for them.
        const auto newline = [&] {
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
        if (afterValue) {
            goto after;
        }

    value:
        afterValue = false;
        if (p == end) {
            goto done;
        }
        switch (*p) {
            case '"': {
                const char* close = nullptr;
#if defined(__SSE2__)
                if (roomy()) {
                    close = copyStringBlocks(p, end, out);
                }
#endif
                if (close != nullptr) {
                    out += close - p;
                    p = close;
                } else {
                    close = stringEnd(p, end);
                    const auto n = static_cast<std::size_t>(close - p);
                    if (room() < n) {
                        return suspend(n);
                    }
                    std::memcpy(out, p, n);
                    out += n;
                    p = close;
                }
                // A key is usually followed by its colon at once.
                if (p < end && *p == ':' && room() >= 2) {
                    out[0] = ':';
                    out[1] = ' ';
                    out += 2;
                    ++p;
                    goto value;
                }
                goto after;
            }
            case '[':
            case '{': {
                const char* next = p + 1;
                while (next < end && isJSONSpace(*next)) {
                    ++next;
                }
                if (next < end && (*next == ']' || *next == '}')) {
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
                *out++ = *p++;
                indent += width;
                if (newlinesLeft == 0) {
                    return stop();
                }
                --newlinesLeft;
                newline();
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
                goto after;  // not a value start in valid JSON; handled there
            default: {
#if defined(__SSE2__)
                if (roomy()) {
                    if (const char* close = copyScalarBlock(p, end, out)) {
                        out += close - p;
                        p = close;
                        goto after;
                    }
                }
#endif
                const char* close = p + 1;
                while (close < end &&
                       classes[static_cast<unsigned char>(*close)] == ByteClass::scalar) {
                    ++close;
                }
                const auto n = static_cast<std::size_t>(close - p);
                if (room() < n) {
                    return suspend(n);
                }
                std::memcpy(out, p, n);
                out += n;
                p = close;
                goto after;
            }
        }

    after:
        afterValue = true;
        if (p == end) {
            goto done;
        }
        switch (*p) {
            case ',':
                if (room() < 2 + indent) {
                    return suspend(2 + indent);
                }
                *out++ = ',';
                ++p;
                if (newlinesLeft == 0) {
                    return stop();
                }
                --newlinesLeft;
                newline();
                goto value;
            case ']':
            case '}':
                if (room() < 2 + indent) {
                    return suspend(2 + indent);
                }
                if (newlinesLeft == 0) {
                    return stop();
                }
                --newlinesLeft;
                indent = indent >= width ? indent - width : 0;
                newline();
                *out++ = *p++;
                goto after;
            case ':':
                if (room() < 2) {
                    return suspend(2);
                }
                out[0] = ':';
                out[1] = ' ';
                out += 2;
                ++p;
                goto value;
            case ' ':
            case '\n':
            case '\r':
            case '\t':
                ++p;
                goto after;
            default:
                goto value;  // not possible after a value in valid JSON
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
    bool m_stopAtFirstByte;
    bool m_afterValue = false;
    bool m_finished = false;
    bool m_stoppedAtLineLimit = false;
};

// Runs the walk into `out`, growing it as needed; its capacity is reused.
// resize_and_overwrite spares the zero fill of a plain resize.
void runWalk(PrettyWalk& walk, std::string& out, std::size_t initialCapacity) {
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

// The exact RFC 8259 grammar, for the inputs simdjson refuses although the
// grammar allows them: integers beyond 64 bits, numbers beyond the double
// range, escapes of unpaired surrogates and nesting deeper than its limit.
// UTF-8 validity is checked separately.
class GrammarCheck {
  public:
    explicit GrammarCheck(std::string_view text)
        : m_p(text.data()), m_end(text.data() + text.size()) {}

    bool valid() {
        std::vector<char> open;  // the kind of each open container, innermost last
        skipSpace();
        for (;;) {
            // A value is expected here.
            if (m_p == m_end) {
                return false;
            }
            const char c = *m_p;
            if (c == '[' || c == '{') {
                ++m_p;
                skipSpace();
                if (m_p < m_end && *m_p == (c == '[' ? ']' : '}')) {
                    ++m_p;
                } else {
                    open.push_back(c);
                    if (c == '{' && !member()) {
                        return false;
                    }
                    continue;
                }
            } else if (!scalar()) {
                return false;
            }
            // After a value: a separator, a closer, or the end.
            for (;;) {
                skipSpace();
                if (open.empty()) {
                    return m_p == m_end;
                }
                if (m_p == m_end) {
                    return false;
                }
                const char kind = open.back();
                if (*m_p == ',') {
                    ++m_p;
                    skipSpace();
                    if (kind == '{' && !member()) {
                        return false;
                    }
                    break;
                }
                if (*m_p != (kind == '[' ? ']' : '}')) {
                    return false;
                }
                ++m_p;
                open.pop_back();
            }
        }
    }

  private:
    // A key and its colon, leaving the position at the member's value.
    bool member() {
        if (m_p == m_end || *m_p != '"' || !string()) {
            return false;
        }
        skipSpace();
        if (m_p == m_end || *m_p != ':') {
            return false;
        }
        ++m_p;
        skipSpace();
        return true;
    }

    bool scalar() {
        switch (*m_p) {
            case '"':
                return string();
            case 't':
                return literal("true");
            case 'f':
                return literal("false");
            case 'n':
                return literal("null");
            default:
                return number();
        }
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(m_end - m_p) < word.size() ||
            std::string_view(m_p, word.size()) != word) {
            return false;
        }
        m_p += word.size();
        return true;
    }

    bool string() {
        ++m_p;
        while (m_p < m_end) {
            const auto c = static_cast<unsigned char>(*m_p++);
            if (c == '"') {
                return true;
            }
            if (c < 0x20) {
                return false;
            }
            if (c != '\\') {
                continue;
            }
            if (m_p == m_end) {
                return false;
            }
            const char e = *m_p++;
            if (e == 'u') {
                for (int i = 0; i < 4; ++i) {
                    if (m_p == m_end || !std::isxdigit(static_cast<unsigned char>(*m_p))) {
                        return false;
                    }
                    ++m_p;
                }
            } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                return false;
            }
        }
        return false;
    }

    bool digits() {
        const char* start = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9') {
            ++m_p;
        }
        return m_p > start;
    }

    bool number() {
        if (m_p < m_end && *m_p == '-') {
            ++m_p;
        }
        if (m_p < m_end && *m_p == '0') {
            ++m_p;
        } else if (!digits()) {
            return false;
        }
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (!digits()) {
                return false;
            }
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-')) {
                ++m_p;
            }
            if (!digits()) {
                return false;
            }
        }
        return true;
    }

    void skipSpace() {
        while (m_p < m_end && classOf(*m_p) == ByteClass::space) {
            ++m_p;
        }
    }

    const char* m_p;
    const char* m_end;
};

// Whether simdjson may read SIMDJSON_PADDING bytes past the end of `text` in
// place. It only reads them, so they need to be mapped, not owned: either the
// caller's buffer goes on (`slackAfter`), or the last byte is far enough from
// the end of its page. AddressSanitizer would rightly object to the latter.
bool canParseInPlace(std::string_view text, std::size_t slackAfter) {
    if (slackAfter >= simdjson::SIMDJSON_PADDING) {
        return true;
    }
#if defined(SABLEWICK_ASAN)
    return false;
#else
    constexpr std::uintptr_t pageSize = 4096;  // the smallest page on the platforms we build for
    const auto last = reinterpret_cast<std::uintptr_t>(text.data() + text.size() - 1);
    return last % pageSize + simdjson::SIMDJSON_PADDING < pageSize;
#endif
}

// `slackAfter` counts the readable bytes after the text that belong to the caller.
bool isValidJSON(std::string_view text, std::size_t slackAfter) {
    if (text.empty()) {
        return false;
    }
    // One parser per thread keeps its buffers, so repeated calls do not touch fresh memory.
    thread_local simdjson::dom::parser parser;
    const bool inPlace = canParseInPlace(text, slackAfter);
    simdjson::dom::element root;
    const simdjson::error_code error = parser.parse(text.data(), text.size(), !inPlace).get(root);
    switch (error) {
        case simdjson::SUCCESS:
            return true;
        case simdjson::NUMBER_ERROR:
        case simdjson::STRING_ERROR:
        case simdjson::DEPTH_ERROR:
        case simdjson::CAPACITY:
        case simdjson::MEMALLOC:
            return simdjson::validate_utf8(text.data(), text.size()) && GrammarCheck(text).valid();
        default:
            return false;
    }
}

}  // namespace

bool isValidJSON(std::string_view text) {
    return isValidJSON(text, 0);
}

bool prettyJSON(std::string_view input, int indentWidth, std::string& out) {
    const std::string_view text = text::trimWhitespaceAndNewlines(input);
    const auto slackAfter =
        static_cast<std::size_t>((input.data() + input.size()) - (text.data() + text.size()));
    if (text.empty() || !isValidJSON(text, slackAfter)) {
        out.clear();
        return false;
    }
    PrettyWalk walk(text, indentWidth, SIZE_MAX);
    runWalk(walk, out, text.size() * 2 + 64);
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
    PrettyWalk walk(validJSON, indentWidth, maxLines);
    runWalk(walk, head.text, std::min<std::size_t>(validJSON.size() * 2 + 64, 4096));
    head.hasMore = walk.stoppedAtLineLimit();
    return head;
}

}  // namespace sablewick

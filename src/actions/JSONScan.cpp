// JSONScan.cpp: simdjson's first stage finds every token and checks UTF-8, strings
// and their raw control characters; a light walk over the token positions then
// checks the grammar. No document is built, so the only memory is the token index.
#include "actions/JSONScan.h"

#include "presentation/JSONFormatter.h"

#include <simdjson.h>

#include <array>
#include <cstring>
#include <memory>
#include <sys/mman.h>
#include <vector>

namespace sablewick {
namespace {

// Bytes that may follow a scalar: JSON white space and the structural characters.
// A quote may not: the first stage does not mark a string glued to a scalar as a
// token of its own, so the scalar check is what rejects it.
const std::array<bool, 256>& tokenEnds() {
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        for (unsigned char c : {' ', '\t', '\n', '\r', ',', ':', '[', ']', '{', '}'}) {
            t[c] = true;
        }
        return t;
    }();
    return table;
}

bool isDigit(unsigned char c) {
    return static_cast<unsigned>(c - '0') < 10u;
}

bool isHexDigit(unsigned char c) {
    return isDigit(c) || static_cast<unsigned>((c | 0x20) - 'a') < 6u;
}

const unsigned char* skipDigits(const unsigned char* p, const unsigned char* end) {
    while (p < end && isDigit(*p)) {
        ++p;
    }
    return p;
}

// The scalar starting at `p`: a literal or a number by its grammar (of any size),
// followed by white space, a structural character or `limit` (where the next
// token starts, or the end of the text).
bool isScalar(const unsigned char* p, const unsigned char* limit) {
    auto tokenEndsAt = [limit](const unsigned char* q) { return q == limit || tokenEnds()[*q]; };
    auto literal = [&](std::string_view word) {
        return static_cast<std::size_t>(limit - p) >= word.size() &&
               std::memcmp(p, word.data(), word.size()) == 0 && tokenEndsAt(p + word.size());
    };
    switch (*p) {
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            break;
    }
    if (*p == '-') {
        ++p;
    }
    if (p == limit) {
        return false;
    }
    if (*p == '0') {
        ++p;
    } else if (isDigit(*p)) {
        p = skipDigits(p, limit);
    } else {
        return false;
    }
    if (p < limit && *p == '.') {
        const unsigned char* digits = ++p;
        p = skipDigits(p, limit);
        if (p == digits) {
            return false;
        }
    }
    if (p < limit && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < limit && (*p == '+' || *p == '-')) {
            ++p;
        }
        const unsigned char* digits = p;
        p = skipDigits(p, limit);
        if (p == digits) {
            return false;
        }
    }
    return tokenEndsAt(p);
}

// The escapes of the string that opens at `open` and closes before `limit` (the
// next token). The first stage has already made sure the string is closed and
// holds no raw control characters.
bool hasValidEscapes(const unsigned char* open, const unsigned char* limit) {
    const unsigned char* p = open + 1;
    for (;;) {
        while (p < limit && *p != '"' && *p != '\\') {
            ++p;
        }
        if (p + 1 >= limit) {
            return p < limit && *p == '"';
        }
        if (*p == '"') {
            return true;
        }
        switch (p[1]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                p += 2;
                break;
            case 'u':
                // Any four hexadecimal digits: the grammar allows unpaired surrogates.
                if (limit - p < 6 || !isHexDigit(p[2]) || !isHexDigit(p[3]) || !isHexDigit(p[4]) ||
                    !isHexDigit(p[5])) {
                    return false;
                }
                p += 6;
                break;
            default:
                return false;
        }
    }
}

// The grammar over the token positions the first stage found. Each position is
// the first byte of a structural character, a string or a scalar; only JSON white
// space lies between one token's end and the next position. The walk is written
// as a state machine with gotos, so each state knows what comes next and most
// branches are predictable.
class TokenWalk {
  public:
    TokenWalk(const unsigned char* buf, std::size_t size, const std::uint32_t* index,
              std::uint32_t count)
        : m_buf(buf), m_size(size), m_index(index), m_count(count), m_nextBackslash(buf) {}

    JSONScan run() {
        JSONScan invalid;
        std::vector<unsigned char> open;  // per open container, innermost last: 1 for an array
        open.reserve(64);
        const bool rootIsArray = m_buf[m_index[0]] == '[';
        std::int64_t elements = 0;
        std::uint32_t i = 0;
        const unsigned char* p = nullptr;

        // The root value.
        if (!take(i, p)) {
            return invalid;
        }
        switch (*p) {
            case '[':
                open.push_back(1);
                goto arrayBegin;
            case '{':
                open.push_back(0);
                goto objectBegin;
            default:
                if (!isValue(i, p)) {
                    return invalid;
                }
                goto documentEnd;
        }

    objectBegin:
        if (!take(i, p)) {
            return invalid;
        }
        if (*p == '}') {
            goto scopeEnd;
        }
        goto objectKey;

    objectNextKey:
        if (!take(i, p)) {
            return invalid;
        }
    objectKey:
        if (*p != '"' || !isString(i, p) || !take(i, p) || *p != ':' || !take(i, p)) {
            return invalid;
        }
        switch (*p) {
            case '[':
                open.push_back(1);
                goto arrayBegin;
            case '{':
                open.push_back(0);
                goto objectBegin;
            default:
                if (!isValue(i, p)) {
                    return invalid;
                }
        }
    objectContinue:
        if (!take(i, p)) {
            return invalid;
        }
        if (*p == ',') {
            goto objectNextKey;
        }
        if (*p == '}') {
            goto scopeEnd;
        }
        return invalid;

    arrayBegin:
        if (i < m_count && m_buf[m_index[i]] == ']') {
            ++i;
            goto scopeEnd;  // the closer always matches here
        }
    arrayValue:
        if (open.size() == 1 && rootIsArray) {
            ++elements;
        }
        if (!take(i, p)) {
            return invalid;
        }
        switch (*p) {
            case '[':
                open.push_back(1);
                goto arrayBegin;
            case '{':
                open.push_back(0);
                goto objectBegin;
            default:
                if (!isValue(i, p)) {
                    return invalid;
                }
        }
    arrayContinue:
        if (!take(i, p)) {
            return invalid;
        }
        if (*p == ',') {
            goto arrayValue;
        }
        if (*p == ']') {
            goto scopeEnd;
        }
        return invalid;

    scopeEnd:
        // Every jump here has checked that the closer matches the innermost container.
        open.pop_back();
        if (open.empty()) {
            goto documentEnd;
        }
        if (open.back() != 0) {
            goto arrayContinue;
        }
        goto objectContinue;

    documentEnd:
        if (i != m_count) {
            return invalid;
        }
        JSONScan scan;
        scan.isValid = true;
        if (rootIsArray) {
            scan.arrayCount = elements;
        }
        return scan;
    }

  private:
    // The token at position `i`, advancing `i`; false past the last token.
    bool take(std::uint32_t& i, const unsigned char*& p) const {
        if (i >= m_count) {
            return false;
        }
        p = m_buf + m_index[i++];
        return true;
    }

    // Where the token after the one taken last starts (the text's end after the
    // last token).
    const unsigned char* nextStart(std::uint32_t i) const {
        return i < m_count ? m_buf + m_index[i] : m_buf + m_size;
    }

    // A string or scalar value at `p` (taken, `i` already past it).
    bool isValue(std::uint32_t i, const unsigned char* p) {
        if (*p == '"') {
            return isString(i, p);
        }
        return isScalar(p, nextStart(i));
    }

    // Only strings holding a backslash need their escapes looked at. The next
    // backslash in the text is kept and searched again only once passed, so the
    // search runs over the text once in all, whatever the number of strings.
    bool isString(std::uint32_t i, const unsigned char* p) {
        const unsigned char* limit = nextStart(i);
        if (m_nextBackslash <= p) {
            const void* hit = std::memchr(p, '\\', static_cast<std::size_t>(m_buf + m_size - p));
            m_nextBackslash =
                hit != nullptr ? static_cast<const unsigned char*>(hit) : m_buf + m_size;
        }
        if (m_nextBackslash >= limit) {
            return true;
        }
        m_nextBackslash = p;  // search again after this string
        return hasValidEscapes(p, limit);
    }

    const unsigned char* m_buf;
    std::size_t m_size;
    const std::uint32_t* m_index;
    std::uint32_t m_count;
    const unsigned char* m_nextBackslash;
};

// The index of a large body is fresh memory, and touching it page by page costs
// about a tenth of the scan; huge pages cut the number of faults 512-fold. This is
// only advice on memory the index owns; the kernel may ignore it.
void adviseHugePages(const std::uint32_t* index, std::size_t textSize) {
    constexpr std::uintptr_t hugePage = 2u << 20;
    const std::size_t bytes = (textSize + 64) * sizeof(std::uint32_t);
    if (bytes < 4 * hugePage) {
        return;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(index);
    const std::uintptr_t first = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(hugePage - 1);
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
}

}  // namespace

JSONScan scanJSON(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    // Beyond the first stage's 32-bit positions (or if its index cannot be
    // allocated) the formatter's own check still answers validity.
    auto fallback = [&] {
        JSONScan scan;
        scan.isValid = isValidJSON(text);
        return scan;
    };
    if (text.size() >= simdjson::SIMDJSON_MAXSIZE_BYTES) {
        return fallback();
    }
    // The first stage reads its last partial block through a local copy, so the
    // text needs no padding and is never copied. The index is made per call:
    // nothing stays allocated between runs.
    std::unique_ptr<simdjson::internal::dom_parser_implementation> stage;
    if (simdjson::get_active_implementation()->create_dom_parser_implementation(
            text.size(), 1, stage) != simdjson::SUCCESS) {
        return fallback();
    }
    adviseHugePages(stage->structural_indexes.get(), text.size());
    const auto* buf = reinterpret_cast<const unsigned char*>(text.data());
    switch (stage->stage1(buf, text.size(), simdjson::stage1_mode::regular)) {
        case simdjson::SUCCESS:
            return TokenWalk(buf, text.size(), stage->structural_indexes.get(),
                             stage->n_structural_indexes)
                .run();
        case simdjson::UTF8_ERROR:
        case simdjson::UNCLOSED_STRING:
        case simdjson::UNESCAPED_CHARS:
        case simdjson::EMPTY:
            return {};
        default:
            return fallback();
    }
}

}  // namespace sablewick

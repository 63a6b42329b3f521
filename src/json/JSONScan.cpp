// JSONScan.cpp: the scan in two stages. The first (JSONStructuralIndex.cpp) finds
// where tokens start, a window of the text at a time, and checks string contents
// and UTF-8 in bulk; the second walks those token starts through the RFC 8259
// grammar, reading only numbers and literals byte by byte. Only a window's worth
// of token addresses is kept, so memory stays small whatever the size of the text.
#include "json/JSONScan.h"

#include "json/JSONFormatter.h"
#include "json/JSONScanParts.h"
#include "json/JSONStructuralIndex.h"
#include "json/UTF8Check.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace sablewick {
namespace {

using jsonscan::ContainerStack;
using jsonscan::isScalarAt;

// Stands for the end of the text in the token stream, and for a first stage that
// found the text malformed: neither byte starts a JSON token, so the grammar
// refuses either wherever a token is expected; only `endOfText` may follow the
// top-level value.
constexpr char endOfText = '\0';
constexpr char malformedText = '\0';

constexpr std::size_t windowBlocks = 256;  // 16 KiB of text per refill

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
                out = m_kernel(m_pos, m_pos, blocks, m_carry, out);
                m_pos = windowEnd;
            } else {
                // The last bytes, padded with white space to a whole block.
                std::array<char, 64> block;
                block.fill(' ');
                std::memcpy(block.data(), m_pos, remaining);
                if (!checkUTF8(m_end)) {
                    return fail();
                }
                out = m_kernel(block.data(), m_pos, 1, m_carry, out);
                m_pos = m_end;
            }
            if (m_carry.malformed) {
                return fail();
            }
            if (m_pos == m_end) {
                if (m_carry.inString != 0 || m_carry.hexDigitsDue != 0) {
                    return fail();  // a string or an escape left open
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
        if (!isUTF8(
                std::string_view(m_utf8Checked, static_cast<std::size_t>(upTo - m_utf8Checked)))) {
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

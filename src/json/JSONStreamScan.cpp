// JSONStreamScan.cpp: the scan of JSONScan.cpp made resumable. The body goes
// through three phases: the leading white space (decoded character by
// character, as the trimming does), the text from its first other character on
// (the structural index and the grammar walk over its token starts), and what
// follows the top-level value, which must be white space to the end for the
// trimmed body to be valid. UTF-8 is checked over the whole body on the side.
//
// One walk gives both verdicts: ill-formed UTF-8 is replaced only by bytes the
// grammar treats like the bytes replaced (non-ASCII ones, which start or continue
// a scalar and are refused there, and are taken as they are inside strings), and
// the trimming stops at a replaced character as it does at the ill-formed one.
// So the walk over the raw bytes gives the verdict on the repaired body, and the
// strict verdict adds well-formed UTF-8.
#include "json/JSONStreamScan.h"

#include "json/JSONScanParts.h"
#include "json/JSONStructuralIndex.h"
#include "json/UTF8Check.h"
#include "model/Text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace sablewick {
namespace {

using jsonscan::ContainerStack;
using jsonscan::isDigit;
using jsonscan::scalarEndTable;

// Stands for the end of the body in the token stream: it starts no JSON token,
// so the grammar refuses it wherever a token is expected.
constexpr char endOfText = '\0';

constexpr std::size_t windowBlocks = 256;  // 16 KiB of text per call of the kernel

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool isJSONSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Well-formed UTF-8 over pieces: each piece is checked up to its last character
// start, and the bytes from there wait for the next piece.
class UTF8Check {
  public:
    void feed(std::string_view bytes) {
        if (!m_valid) {
            return;
        }
        if (m_tailSize > 0) {
            std::size_t i = 0;
            while (i < bytes.size() && m_tailSize < m_tail.size() && isContinuationByte(bytes[i])) {
                m_tail[m_tailSize++] = bytes[i++];
            }
            if (i == bytes.size() && m_tailSize < m_tail.size()) {
                return;
            }
            bytes.remove_prefix(i);
            if (!finish()) {
                return;
            }
        }
        // A lead byte among the last four starts a character the next piece may
        // end; anything else is decided here (four continuation bytes never are).
        std::size_t cut = bytes.size();
        for (std::size_t back = 1; back <= std::min<std::size_t>(4, bytes.size()); ++back) {
            const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
            if ((c & 0xC0) != 0x80) {
                cut = c >= 0xC0 ? bytes.size() - back : bytes.size();
                break;
            }
        }
        m_valid = isUTF8(std::string_view(bytes.data(), cut));
        m_tailSize = bytes.size() - cut;
        std::memcpy(m_tail.data(), bytes.data() + cut, m_tailSize);
    }

    /// Checks what waits for more bytes; the verdict on everything fed.
    bool finish() {
        if (m_valid && m_tailSize > 0) {
            m_valid = isUTF8(std::string_view(m_tail.data(), m_tailSize));
        }
        m_tailSize = 0;
        return m_valid;
    }

  private:
    std::array<char, 4> m_tail{};
    std::size_t m_tailSize = 0;
    bool m_valid = true;
};

// The length of the character at the start of `bytes` as text::decodeUTF8 reads
// it (an ill-formed sequence is one U+FFFD), and the character; 0 when more bytes
// could change it, which `atEnd` rules out.
std::size_t characterAt(std::string_view bytes, bool atEnd, char32_t& c) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    std::size_t length = 0;
    c = text::decodeUTF8(bytes, length);
    if (length < bytes.size() || atEnd) {
        return length;
    }
    const std::size_t wanted = lead >= 0xF5   ? 1
                               : lead >= 0xF0 ? 4
                               : lead >= 0xE0 ? 3
                               : lead >= 0xC2 ? 2
                                              : 1;
    return bytes.size() >= wanted ? length : 0;
}

// Reads white space character by character across pieces, keeping the bytes of
// a character split between them.
class SpaceReader {
  public:
    /// Where the first character that is not `isWhitespaceOrNewline` starts: its
    /// bytes kept from earlier pieces (`kept`), then `bytes` from `from` on.
    struct Stop {
        std::string_view kept;
        std::size_t from = 0;
    };

    /// Skips the white space at the start of `bytes` (after what was kept).
    std::optional<Stop> skip(std::string_view bytes, bool atEnd) {
        std::size_t i = 0;
        while (m_size > 0) {
            std::size_t length = 0;
            char32_t c = 0;
            if (i < bytes.size()) {
                m_bytes[m_size++] = bytes[i++];
                length = characterAt({m_bytes.data(), m_size}, false, c);
                if (length == 0) {
                    continue;
                }
                if (length < m_size) {
                    --i;  // the byte just added starts the next character
                    m_size = length;
                }
            } else if (atEnd) {
                // Undecided until now, so one ill-formed character: the text starts.
                length = characterAt({m_bytes.data(), m_size}, true, c);
                if (!isSpace(c)) {
                    const Stop stop{{m_bytes.data(), m_size}, i};
                    m_size = 0;
                    return stop;
                }
                std::memmove(m_bytes.data(), m_bytes.data() + length, m_size - length);
                m_size -= length;
                continue;
            } else {
                return std::nullopt;
            }
            if (!isSpace(c)) {
                const Stop stop{{m_bytes.data(), m_size}, i};
                m_size = 0;
                return stop;
            }
            m_size = 0;
        }
        while (i < bytes.size()) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b == ' ' || (b >= '\t' && b <= '\r')) {
                m_onlyJSONSpace &= isJSONSpace(b);
                ++i;
                continue;
            }
            char32_t c = 0;
            const std::size_t length = characterAt(bytes.substr(i), atEnd, c);
            if (length == 0) {
                m_size = bytes.size() - i;
                std::memcpy(m_bytes.data(), bytes.data() + i, m_size);
                return std::nullopt;
            }
            if (!isSpace(c)) {
                return Stop{{}, i};
            }
            i += length;
        }
        return std::nullopt;
    }

    /// Whether every character skipped was JSON white space.
    bool onlyJSONSpace() const { return m_onlyJSONSpace; }

  private:
    bool isSpace(char32_t c) {
        if (!text::isWhitespaceOrNewline(c)) {
            return false;
        }
        m_onlyJSONSpace &= isJSONSpace(c);
        return true;
    }

    std::array<char, 4> m_bytes{};
    std::size_t m_size = 0;
    bool m_onlyJSONSpace = true;
};

// A number or literal checked byte by byte, so that one running past the bytes
// at hand is checked on as more arrive without keeping it.
class ScalarCheck {
  public:
    /// Starts at the scalar's first byte; false when no scalar starts with it.
    bool start(char first) {
        m_literal = {};
        switch (first) {
            case 't':
                m_literal = "rue";
                m_state = State::literal;
                return true;
            case 'f':
                m_literal = "alse";
                m_state = State::literal;
                return true;
            case 'n':
                m_literal = "ull";
                m_state = State::literal;
                return true;
            case '-':
                m_state = State::minus;
                return true;
            case '0':
                m_state = State::zero;
                return true;
            default:
                m_state = State::integer;
                return isDigit(first);
        }
    }

    /// Reads on from `p`: the first byte that does not continue the scalar, or
    /// `end` when all do.
    const char* run(const char* p, const char* end) {
        for (; p != end; ++p) {
            const char c = *p;
            switch (m_state) {
                case State::literal:
                    if (m_literal.empty() || c != m_literal.front()) {
                        return p;
                    }
                    m_literal.remove_prefix(1);
                    continue;
                case State::minus:
                    if (c == '0') {
                        m_state = State::zero;
                    } else if (isDigit(c)) {
                        m_state = State::integer;
                    } else {
                        return p;
                    }
                    continue;
                case State::zero:
                case State::integer:
                    if (m_state == State::integer && isDigit(c)) {
                        continue;
                    }
                    if (c == '.') {
                        m_state = State::dot;
                    } else if (c == 'e' || c == 'E') {
                        m_state = State::exponent;
                    } else {
                        return p;
                    }
                    continue;
                case State::dot:
                    if (!isDigit(c)) {
                        return p;
                    }
                    m_state = State::fraction;
                    continue;
                case State::fraction:
                    if (isDigit(c)) {
                        continue;
                    }
                    if (c != 'e' && c != 'E') {
                        return p;
                    }
                    m_state = State::exponent;
                    continue;
                case State::exponent:
                    if (c == '+' || c == '-') {
                        m_state = State::exponentSign;
                        continue;
                    }
                    [[fallthrough]];
                case State::exponentSign:
                    if (!isDigit(c)) {
                        return p;
                    }
                    m_state = State::exponentDigits;
                    continue;
                case State::exponentDigits:
                    if (!isDigit(c)) {
                        return p;
                    }
                    continue;
            }
        }
        return p;
    }

    /// Whether the bytes read so far make a whole number or literal.
    bool complete() const {
        switch (m_state) {
            case State::literal:
                return m_literal.empty();
            case State::zero:
            case State::integer:
            case State::fraction:
            case State::exponentDigits:
                return true;
            case State::minus:
            case State::dot:
            case State::exponent:
            case State::exponentSign:
                return false;
        }
        return false;
    }

  private:
    enum class State : std::uint8_t {
        literal,
        minus,
        zero,
        integer,
        dot,
        fraction,
        exponent,
        exponentSign,
        exponentDigits,
    };
    State m_state = State::integer;
    std::string_view m_literal;  // the letters of a literal still to come
};

// Where the walk resumes: each names the place in the grammar where the next
// token is taken.
enum class WalkState : std::uint8_t {
    documentStart,
    objectFirst,  // after "{"
    objectColon,  // after a key
    objectValue,  // after ":"
    objectNext,   // after a member's value
    objectKey,    // after "," in an object
    arrayFirst,   // after "["
    arrayValue,   // after "," in an array
    arrayNext,    // after an element
    documentEnd,  // after the top-level value
};

enum class Phase : std::uint8_t {
    leading,   // in the leading white space
    text,      // indexing and walking the text
    trailing,  // after the top-level value: white space must follow to the end
    decided,   // the grammar's verdict is known
};

}  // namespace

struct JSONStreamScan::State {
    State()
        : kernel(jsonIndexKernel(bestJSONIndexKernel())),
          index(std::make_unique_for_overwrite<const char*[]>(windowBlocks * 64 + 65)) {}

    void feed(std::string_view bytes) {
        utf8.feed(bytes);
        switch (phase) {
            case Phase::leading:
                if (const auto stop = leading.skip(bytes, false)) {
                    startText(stop->kept, bytes.substr(stop->from));
                }
                return;
            case Phase::text:
                pushText(bytes);
                return;
            case Phase::trailing:
                feedTrailing(bytes, false);
                return;
            case Phase::decided:
                return;
        }
    }

    JSONStreamVerdict finish() {
        JSONStreamVerdict verdict;
        verdict.isUTF8 = utf8.finish();
        if (phase == Phase::leading) {
            if (const auto stop = leading.skip({}, true)) {
                startText(stop->kept, {});
            }
        }
        if (phase == Phase::text) {
            std::memset(pending.data() + pendingSize, ' ', pending.size() - pendingSize);
            scanRegion(pending.data(), pendingSize, true);
        }
        if (phase == Phase::trailing) {
            feedTrailing({}, true);
            if (phase == Phase::trailing) {
                decide(true);
            }
        }
        verdict.firstCharacter = firstCharacter;
        verdict.isValidRepaired = phase == Phase::decided && valid;
        verdict.scan.isValid = verdict.isValidRepaired && verdict.isUTF8;
        if (verdict.scan.isValid && topLevelArray) {
            verdict.scan.arrayCount = topLevelItems;
        }
        if (verdict.isValidRepaired) {
            verdict.trimmedEndsAreJSONSpace = leading.onlyJSONSpace() && trailing.onlyJSONSpace();
            verdict.prettyLineCount =
                static_cast<int>(std::min<std::int64_t>(lines, JSONStreamVerdict::lineCountLimit));
        }
        return verdict;
    }

    void decide(bool isValid) {
        phase = Phase::decided;
        valid = isValid;
    }

    // The trimmed body starts: with `kept` bytes, then `rest`.
    void startText(std::string_view kept, std::string_view rest) {
        firstCharacter = kept.empty() ? rest.front() : kept.front();
        phase = Phase::text;
        pushText(kept);
        pushText(rest);
    }

    // Whole blocks are indexed where they lie; the bytes of a block split between
    // pieces are gathered in `pending` first.
    void pushText(std::string_view bytes) {
        while (!bytes.empty() && phase == Phase::text) {
            if (pendingSize > 0 || bytes.size() < 64) {
                const std::size_t n = std::min(pending.size() - pendingSize, bytes.size());
                std::memcpy(pending.data() + pendingSize, bytes.data(), n);
                pendingSize += n;
                bytes.remove_prefix(n);
                if (pendingSize == pending.size()) {
                    pendingSize = 0;
                    scanRegion(pending.data(), pending.size(), false);
                }
                continue;
            }
            const std::size_t whole = bytes.size() / 64 * 64;
            scanRegion(bytes.data(), whole, false);
            bytes.remove_prefix(whole);
        }
        if (phase == Phase::trailing) {
            feedTrailing(bytes, false);
        }
    }

    // Indexes and walks [begin, begin + size), whole blocks but for the last
    // region of the body (`atEnd`), whose block `begin` pads with spaces.
    void scanRegion(const char* begin, std::size_t size, bool atEnd) {
        const char* const end = begin + size;
        if (scalarPending) {
            const char* stop = scalar.run(begin, end);
            if (stop == end && !atEnd) {
                return;  // the kernel need not see bytes within a scalar
            }
            scalarPending = false;
            if (!endScalar(stop, end, atEnd)) {
                return;
            }
        }
        const std::size_t blocks = (size + 63) / 64;
        for (std::size_t done = 0; done < blocks && phase == Phase::text;) {
            const std::size_t n = std::min(blocks - done, windowBlocks);
            const char* data = begin + done * 64;
            const char** out = kernel(data, data, n, carry, index.get());
            done += n;
            if (carry.malformed) {
                decide(false);
                return;
            }
            walk(index.get(), out, end, atEnd);
        }
        if (atEnd && phase == Phase::text) {
            if (carry.inString != 0 || carry.hexDigitsDue != 0) {
                decide(false);  // a string or an escape left open
                return;
            }
            const char* const last[] = {&endOfText};
            walk(last, last + 1, end, atEnd);
        }
    }

    // The scalar read up to `stop` ends there (or at the end of the body): its
    // verdict, which after the top-level value also starts what follows.
    bool endScalar(const char* stop, const char* end, bool atEnd) {
        const bool complete = scalar.complete();
        if (scalarIsTopLevel) {
            if (!complete) {
                decide(false);
                return false;
            }
            if (stop == end && atEnd) {
                decide(true);
                return false;
            }
            startTrailing(stop, end);
            return false;
        }
        if (!complete || (stop != end && !scalarEndTable[static_cast<unsigned char>(*stop)])) {
            decide(false);
            return false;
        }
        return true;
    }

    // Checks the scalar at `t`, which the walk has just taken; false when it is
    // not one. Most end within the bytes at hand and are checked there.
    [[gnu::always_inline]] bool isScalarAt(const char* t, const char* end, bool atEnd) {
        // `t` may be the end-of-text mark, outside the text: only its byte is read.
        switch (*t) {
            case 't':
            case 'n':
                if (end - t > 4) {
                    return std::memcmp(t, *t == 't' ? "true" : "null", 4) == 0 &&
                           scalarEndTable[static_cast<unsigned char>(t[4])];
                }
                break;
            case 'f':
                if (end - t > 5) {
                    return std::memcmp(t, "false", 5) == 0 &&
                           scalarEndTable[static_cast<unsigned char>(t[5])];
                }
                break;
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
#if defined(__SSE2__)
                if (end - t >= 16) {
                    const int verdict = jsonscan::numberIn16(t);
                    if (verdict >= 0) {
                        return verdict == 1;
                    }
                }
#endif
                break;
            default:
                return false;
        }
        return isScalarAtByBytes(t, end, atEnd, false);
    }

    [[gnu::noinline]] bool isScalarAtByBytes(const char* t, const char* end, bool atEnd,
                                             bool topLevel) {
        if (!scalar.start(*t)) {
            decide(false);
            return false;
        }
        scalarIsTopLevel = topLevel;
        const char* stop = scalar.run(t + 1, end);
        if (stop == end && !atEnd) {
            scalarPending = true;
            return true;
        }
        return endScalar(stop, end, atEnd);
    }

    // The top-level value has ended: from `from` on, only white space may follow.
    void startTrailing(const char* from, const char* end) {
        phase = Phase::trailing;
        feedTrailing({from, static_cast<std::size_t>(end - from)}, false);
    }

    void feedTrailing(std::string_view bytes, bool atEnd) {
        if (trailing.skip(bytes, atEnd)) {
            decide(false);
        }
    }

    // The grammar over the token starts in [next, last), resumed where the last
    // batch left it. `end` bounds the bytes the scalars may be read from.
    void walk(const char* const* next, const char* const* last, const char* end, bool atEnd) {
        std::int64_t items = topLevelItems;
        std::int64_t lineCount = lines;
        const char* t = nullptr;
        char parent = '\0';
        // Takes the next token, or saves the place and returns when the batch is over.
#define SABLEWICK_TAKE(place)         \
    if (next == last) {               \
        walkState = WalkState::place; \
        goto suspend;                 \
    }                                 \
    t = *next++;

        switch (walkState) {
            case WalkState::documentStart:
                goto documentStart;
            case WalkState::objectFirst:
                goto objectFirst;
            case WalkState::objectColon:
                goto objectColon;
            case WalkState::objectValue:
                goto objectValue;
            case WalkState::objectNext:
                goto objectNext;
            case WalkState::objectKey:
                goto objectKey;
            case WalkState::arrayFirst:
                goto arrayFirst;
            case WalkState::arrayValue:
                goto arrayValue;
            case WalkState::arrayNext:
                goto arrayNext;
            case WalkState::documentEnd:
                goto documentEnd;
        }

    documentStart:
        SABLEWICK_TAKE(documentStart)
        topLevelArray = *t == '[';
        switch (*t) {
            case '{':
                goto objectBegin;
            case '[':
                goto arrayBegin;
            case '"':
                goto documentEnd;
            default:
                walkState = WalkState::documentEnd;
                if (isScalarAtByBytes(t, end, atEnd, true)) {
                    goto suspend;  // a number running past `end`
                }
                return;
        }

    objectBegin:
        open.push('{');
    objectFirst:
        SABLEWICK_TAKE(objectFirst)
        if (*t == '}') {
            goto containerEnd;
        }
        lineCount += 2;
        if (*t != '"') {
            return decide(false);
        }
    objectColon:
        SABLEWICK_TAKE(objectColon)
        if (*t != ':') {
            return decide(false);
        }
    objectValue:
        SABLEWICK_TAKE(objectValue)
        switch (*t) {
            case '{':
                goto objectBegin;
            case '[':
                goto arrayBegin;
            case '"':
                break;
            default:
                if (!isScalarAt(t, end, atEnd)) {
                    return decide(false);
                }
        }
    objectNext:
        SABLEWICK_TAKE(objectNext)
        if (*t == ',') {
            ++lineCount;
            goto objectKey;
        }
        if (*t == '}') {
            goto containerEnd;
        }
        return decide(false);
    objectKey:
        SABLEWICK_TAKE(objectKey)
        if (*t != '"') {
            return decide(false);
        }
        goto objectColon;

    arrayBegin:
        open.push('[');
    arrayFirst:
        SABLEWICK_TAKE(arrayFirst)
        if (*t == ']') {
            goto containerEnd;
        }
        lineCount += 2;
        items += open.depth() == 1 ? 1 : 0;
    arrayElement:
        switch (*t) {
            case '{':
                goto objectBegin;
            case '[':
                goto arrayBegin;
            case '"':
                break;
            default:
                if (!isScalarAt(t, end, atEnd)) {
                    return decide(false);
                }
        }
    arrayNext:
        SABLEWICK_TAKE(arrayNext)
        if (*t == ',') {
            ++lineCount;
            items += open.depth() == 1 ? 1 : 0;
            goto arrayValue;
        }
        if (*t == ']') {
            goto containerEnd;
        }
        return decide(false);
    arrayValue:
        SABLEWICK_TAKE(arrayValue)
        goto arrayElement;

    containerEnd:
        parent = open.popToParent();
        if (parent == '[') {
            goto arrayNext;
        }
        if (parent == '{') {
            goto objectNext;
        }
    documentEnd:
        SABLEWICK_TAKE(documentEnd)
        topLevelItems = items;
        lines = lineCount;
        if (t == &endOfText) {
            return decide(true);
        }
        // The bytes before `t` are JSON white space, which the trailing check
        // would skip.
        return startTrailing(t, end);

    suspend:
        topLevelItems = items;
        lines = lineCount;
#undef SABLEWICK_TAKE
    }

    JSONIndexBlocks kernel;
    std::unique_ptr<const char*[]> index;
    JSONIndexCarry carry;
    std::array<char, 64> pending{};
    std::size_t pendingSize = 0;

    UTF8Check utf8;
    SpaceReader leading;
    SpaceReader trailing;
    std::optional<char> firstCharacter;
    Phase phase = Phase::leading;
    bool valid = false;

    WalkState walkState = WalkState::documentStart;
    ContainerStack open;
    ScalarCheck scalar;
    bool scalarPending = false;
    bool scalarIsTopLevel = false;
    bool topLevelArray = false;
    std::int64_t topLevelItems = 0;
    std::int64_t lines = 1;
    bool abandoned = false;
};

JSONStreamScan::JSONStreamScan() : m_state(std::make_unique<State>()) {}

JSONStreamScan::~JSONStreamScan() = default;

void JSONStreamScan::feed(std::string_view bytes) {
    if (!m_state->abandoned) {
        m_state->feed(bytes);
    }
}

std::optional<char> JSONStreamScan::firstCharacter() const {
    return m_state->firstCharacter;
}

void JSONStreamScan::abandon() {
    m_state->abandoned = true;
}

JSONStreamVerdict JSONStreamScan::finish() {
    if (m_state->abandoned) {
        JSONStreamVerdict verdict;
        verdict.firstCharacter = m_state->firstCharacter;
        return verdict;
    }
    return m_state->finish();
}

}  // namespace sablewick

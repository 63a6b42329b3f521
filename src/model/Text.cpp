// Text.cpp: case mapping, trimming and normalisation over ICU, which is loaded
// only when a text that isn't ASCII needs it.
#include "model/Text.h"

#include "model/ICU.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>

namespace sablewick::text {
namespace {

// Gates the ICU work in this file: lowercased, uppercased, canonicallyEqual and canonicalHash use
// it to answer ASCII text with plain byte loops. Empty text counts as ASCII.
bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ICU functions are reached through this table, so a call to it on an ASCII path would undo the
// late loading.
const icuapi::Common& icu() {
    return icuapi::common();
}

std::u16string toUTF16(std::string_view text) {
    std::u16string out(text.size(), u'\0');  // never more units than UTF-8 bytes
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    // Ill-formed input doesn't fail here: it is replaced by U+FFFD, so what comes out is
    // well-formed UTF-16.
    icu().u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                               static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    // When the text fills the buffer exactly, ICU only warns that it couldn't add a terminator.
    // Warnings count as success in requireICU, and the length is passed separately.
    requireICU(status, "reading UTF-8");
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// An unpaired surrogate makes u_strToUTF8 fail, which ends the process in requireICU. Callers pass
// text that started in toUTF16, where none can arise. A surrogate pair takes four bytes, well
// within the six reserved for its two units.
std::string toUTF8(std::u16string_view text) {
    std::string out(text.size() * 3, '\0');  // at most three bytes per UTF-16 unit
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    icu().u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                      static_cast<int32_t>(text.size()), &status);
    requireICU(status, "writing UTF-8");
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Runs an ICU string function that writes into a buffer, growing the buffer once
// when ICU says how much it needs.
template <typename Function>
std::u16string intoBuffer(std::size_t guess, Function&& function, const char* what) {
    std::u16string out(std::max<std::size_t>(guess, 1), u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = function(out.data(), static_cast<int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // On overflow, ICU returns the full length needed. Upper-casing 20 "ß" starts with 28
        // units, learns that it needs 40 and runs again with exactly 40.
        out.assign(static_cast<std::size_t>(length), u'\0');
        // ICU functions return at once when handed a failed status, so the second run would do
        // nothing without this reset.
        status = U_ZERO_ERROR;
        length = function(out.data(), static_cast<int32_t>(out.size()), &status);
    }
    requireICU(status, what);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// The instance belongs to ICU and must not be closed. It is looked up once, even when threads
// race; if the lookup throws, the next call tries again.
const UNormalizer2* nfc() {
    static const UNormalizer2* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UNormalizer2* n = icu().unorm2_getNFCInstance(&status);
        // A null instance with a success status is turned into a failure, so callers never get
        // null.
        requireICU(n == nullptr && U_SUCCESS(status) ? U_MISSING_RESOURCE_ERROR : status,
                   "the NFC normaliser");
        return n;
    }();
    return instance;
}

// Composes sequences: "e" followed by U+0301 becomes the single U+00E9. Ill-formed bytes take part
// as U+FFFD, because the text passes through toUTF16 first.
std::string normalizedNFC(std::string_view text) {
    const std::u16string source = toUTF16(text);
    return toUTF8(intoBuffer(
        source.size() + source.size() / 2 + 4,
        [&](UChar* out, int32_t capacity, UErrorCode* status) {
            return icu().unorm2_normalize(nfc(), source.data(), static_cast<int32_t>(source.size()),
                                          out, capacity, status);
        },
        "normalising"));
}

enum class Case { lower, upper };

// The result can be longer or shorter than the input, so the mapping can't be done in place. The
// lambda may run twice and reads `source` by reference both times.
std::string caseMapped(std::string_view text, Case mapping) {
    const std::u16string source = toUTF16(text);
    return toUTF8(intoBuffer(
        source.size() + 8,
        [&](UChar* out, int32_t capacity, UErrorCode* status) {
            // "" is the root locale: no language's special rules.
            return mapping == Case::lower
                       ? icu().u_strToLower(out, capacity, source.data(),
                                            static_cast<int32_t>(source.size()), "", status)
                       : icu().u_strToUpper(out, capacity, source.data(),
                                            static_cast<int32_t>(source.size()), "", status);
        },
        "mapping letter case"));
}

// Bytes of multi-byte UTF-8 sequences lie outside A-Z, so this can run over any UTF-8 text byte by
// byte without damaging it.
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// One character-break iterator per thread, cloned from a shared prototype (an
// iterator holds the state of the text it walks). A walk that starts inside
// another one on the same thread gets an iterator of its own.
class GraphemeBreaks {
  public:
    GraphemeBreaks() {
        thread_local std::unique_ptr<UBreakIterator, Closer> cached;
        thread_local bool inUse = false;
        // The flag is set only after the clone has succeeded. If clone() throws, the flag stays
        // false and the next walk on this thread tries again.
        if (!inUse) {
            if (!cached) {
                cached = clone();
            }
            m_iterator = cached.get();
            m_inUse = &inUse;
            inUse = true;
        } else {
            // The outer walk still needs its position in the cached iterator, so a nested walk
            // pays for a clone that dies with this object.
            m_own = clone();
            m_iterator = m_own.get();
        }
    }
    ~GraphemeBreaks() {
        // Only the object that borrowed the cached iterator releases it; a nested one leaves the
        // outer walk's flag alone. The flag is thread-local, so the object must be destroyed on
        // the thread that made it.
        if (m_inUse != nullptr) {
            *m_inUse = false;
        }
    }
    // A copy would clear the flag while the other object was still walking.
    GraphemeBreaks(const GraphemeBreaks&) = delete;
    GraphemeBreaks& operator=(const GraphemeBreaks&) = delete;

    UBreakIterator* iterator() { return m_iterator; }
    static void loadRules() { (void)prototype(); }

  private:
    struct Closer {
        void operator()(UBreakIterator* iterator) const { icu().ubrk_close(iterator); }
    };

    // Never walked, only cloned, which is why it can be shared between threads. It lives until the
    // process ends.
    static const UBreakIterator* prototype() {
        static const UBreakIterator* const made = [] {
            UErrorCode status = U_ZERO_ERROR;
            // "" is the root locale's rules: extended grapheme clusters.
            UBreakIterator* iterator = icu().ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
            requireICU(iterator == nullptr && U_SUCCESS(status) ? U_MISSING_RESOURCE_ERROR : status,
                       "the character break rules");
            return iterator;
        }();
        return made;
    }

    static std::unique_ptr<UBreakIterator, Closer> clone() {
        UErrorCode status = U_ZERO_ERROR;
        // The pointer is owned before the status is checked, so an iterator returned along with a
        // failure is still closed.
        std::unique_ptr<UBreakIterator, Closer> copy(icu().ubrk_clone(prototype(), &status));
        // A null clone without an error counts as a memory failure, so it throws std::bad_alloc
        // instead of ending the process.
        requireICU(copy == nullptr && U_SUCCESS(status) ? U_MEMORY_ALLOCATION_ERROR : status,
                   "copying the character break rules");
        return copy;
    }

    // The iterator to walk with: either the thread's cached one or the one in m_own.
    UBreakIterator* m_iterator = nullptr;
    std::unique_ptr<UBreakIterator, Closer> m_own;
    // Points to the thread's flag when the cached iterator is borrowed, and is null when m_own is
    // used.
    bool* m_inUse = nullptr;
};

// The text must not be empty, or size() - 1 wraps round. Steps back over continuation bytes, at
// most three, as a scalar has no more than four bytes. In "a€" (61 E2 82 AC) it goes from index 3
// to the lead byte at 1.
std::size_t lastScalarStart(std::string_view text) {
    std::size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80 && text.size() - i < 4) {
        --i;
    }
    return i;
}

// Returns a view into the caller's bytes, so those must outlive the result. Text made up only of
// trimmed characters gives an empty view.
template <typename Predicate>
std::string_view trim(std::string_view text, Predicate isTrimmed) {
    while (!text.empty()) {
        std::size_t pos = 0;
        char32_t c = decodeUTF8(text, pos);
        if (!isTrimmed(c)) {
            break;
        }
        text.remove_prefix(pos);
    }
    while (!text.empty()) {
        std::size_t start = lastScalarStart(text);
        std::size_t pos = start;
        char32_t c = decodeUTF8(text, pos);
        // If decoding stops short of the end, stray bytes follow the character. In 61 20 80 the
        // step back lands on the space, which ends at 2 and not 3; cutting there would drop the 80
        // too.
        if (pos != text.size() || !isTrimmed(c)) {
            break;
        }
        text.remove_suffix(text.size() - start);
    }
    return text;
}

}  // namespace

std::string lowercased(std::string_view text) {
    // Within ASCII the root mapping changes only the letters, so the loop gives what ICU would
    // give.
    if (isASCII(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return out;
    }
    return caseMapped(text, Case::lower);
}

std::string uppercased(std::string_view text) {
    if (isASCII(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
        return out;
    }
    return caseMapped(text, Case::upper);
}

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = asciiLower(c);
    }
    return out;
}

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    // The sizes must be compared first: std::equal reads as many bytes from `b` as `a` has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

bool startsWithIgnoringASCIICase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equalsIgnoringASCIICase(text.substr(0, prefix.size()), prefix);
}

namespace {

bool isTag(char32_t c) {
    return c >= 0xE0020 && c <= 0xE007F;
}

// Whether an emoji can go on after `c` with a zero-width joiner: an emoji, a skin
// tone, or the emoji presentation selector.
bool canJoinAfter(char32_t c) {
    return c == 0xFE0F ||
           icu().u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EXTENDED_PICTOGRAPHIC) ||
           icu().u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_MODIFIER);
}

}  // namespace

bool isFormatCharacter(char32_t c) {
    // No ASCII character is in this category, so the range test spares a call to ICU.
    return c >= 0x80 && icu().u_charType(static_cast<UChar32>(c)) == U_FORMAT_CHAR;
}

std::string withVisibleFormatCharacters(std::string_view text) {
    if (std::all_of(text.begin(), text.end(),
                    [](char byte) { return static_cast<unsigned char>(byte) < 0x80; })) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    // Zero is neither an emoji nor a tag, so a joiner or tag at the very start has nothing to
    // attach to.
    char32_t previous = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = decodeUTF8(text, pos);
        bool visible = !isFormatCharacter(c);
        // A joiner stays only with an emoji on both sides: it is kept between U+1F469 and U+1F4BB,
        // but replaced between "a" and "b" or at the end of the text.
        if (!visible && c == 0x200D && pos < text.size() && canJoinAfter(previous)) {
            // Looks ahead with a copy of the position, so the next character still gets its own
            // turn in the loop.
            std::size_t after = pos;
            visible = icu().u_hasBinaryProperty(static_cast<UChar32>(decodeUTF8(text, after)),
                                                UCHAR_EXTENDED_PICTOGRAPHIC);
        } else if (!visible && isTag(c)) {
            visible = previous == 0x1F3F4 || isTag(previous);  // a subdivision flag
        }
        appendUTF8(out, visible ? c : char32_t{0xFFFD});
        previous = c;
    }
    return out;
}

bool isWhitespace(char32_t c) {
    // Line breaks are left out here; isWhitespaceOrNewline adds them. ASCII is answered without
    // ICU.
    if (c < 0x80) {
        return c == ' ' || c == '\t';
    }
    return icu().u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isWhitespaceOrNewline(char32_t c) {
    return isWhitespace(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isUnicodeWhiteSpace(char32_t c) {
    if (c < 0x80) {
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    }
    return icu().u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

std::string_view trimWhitespace(std::string_view text) {
    return trim(text, isWhitespace);
}

std::string_view trimWhitespaceAndNewlines(std::string_view text) {
    return trim(text, isWhitespaceOrNewline);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    // ASCII text is its own normal form, so differing ASCII texts are never equivalent.
    if (isASCII(a) && isASCII(b)) {
        return false;
    }
    return normalizedNFC(a) == normalizedNFC(b);
}

std::size_t canonicalHash(std::string_view text) {
    if (isASCII(text)) {
        return std::hash<std::string_view>{}(text);
    }
    // Must give the same value as the ASCII branch when the normal form is ASCII, as for U+212A
    // and "K". It does, because the standard makes std::hash agree for a string and a view of the
    // same characters.
    return std::hash<std::string>{}(normalizedNFC(text));
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text. For "a%4" the "%" is at 1 and 1 + 2 reaches the
        // size 3, so it fails; "%41" passes and gives 4 * 16 + 1 = 65, "A".
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        int hi = hexDigitValue(text[i + 1]);
        int lo = hexDigitValue(text[i + 2]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    // Checked on the whole result, since one character may be spread over several escapes:
    // "%C3%A9" is valid only once both bytes are joined.
    if (!isValidUTF8(out)) {
        return std::nullopt;
    }
    return out;
}

bool isValidUTF8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    int32_t length = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < length) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        // Moves `i` on without reading past `length`. Truncated sequences, overlong forms and
        // encoded surrogates all come back negative.
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

std::string repairUTF8(std::string_view bytes) {
    if (isValidUTF8(bytes)) {
        return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size() + 16);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Each decode moves `pos` forward by at least one byte, so the loop ends on any input.
        appendUTF8(out, decodeUTF8(bytes, pos));
    }
    return out;
}

// Takes `c` to be a scalar value no higher than 0x10FFFF, as decodeUTF8 returns. U+20AC falls in
// the three-byte range and gives E2 82 AC.
void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

char32_t decodeUTF8(std::string_view text, std::size_t& pos) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    if (s[pos] < 0x80) {
        return s[pos++];
    }
    int32_t i = static_cast<int32_t>(pos);
    UChar32 c;
    // U8_NEXT consumes the maximal ill-formed prefix and reports it as negative.
    U8_NEXT(s, i, static_cast<int32_t>(text.size()), c);
    pos = static_cast<std::size_t>(i);
    // A U+FFFD that was really in the text looks the same as a decoding error; callers that must
    // tell them apart use isValidUTF8.
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

void loadICUAhead() {
    // Makes the shared prototype, not each thread's clone. The two characters below are picked to
    // get past the early returns in their functions, so that ICU's property lookups really run.
    GraphemeBreaks::loadRules();
    (void)isFormatCharacter(0xAD);
    (void)canJoinAfter(0x1F600);
}

void forEachGrapheme(std::string_view text, GraphemeVisitor onCluster) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t p = 0;
    // An ASCII byte is settled here only when the next byte is ASCII too. In "e" followed by
    // U+0301 the mark belongs to the "e", so the loop stops before the "e" and ICU starts there.
    while (p < n && s[p] < 0x80 && (p + 1 == n || s[p + 1] < 0x80)) {
        const std::size_t length = (s[p] == '\r' && p + 1 < n && s[p + 1] == '\n') ? 2 : 1;
        if (!onCluster(p, p + length)) {
            return;
        }
        p += length;
    }
    if (p == n) {
        return;
    }
    // A boundary is a safe place for ICU to start.
    UErrorCode status = U_ZERO_ERROR;
    UText ut = UTEXT_INITIALIZER;
    icu().utext_openUTF8(&ut, text.data() + p, static_cast<int64_t>(n - p), &status);
    GraphemeBreaks breaks;
    UBreakIterator* iterator = breaks.iterator();
    // A failed utext_openUTF8 leaves its error in `status`, which makes this call do nothing, so
    // one check below covers both.
    icu().ubrk_setUText(iterator, &ut, &status);
    if (U_FAILURE(status)) {
        // Closed before requireICU, which may throw and would skip the close at the end.
        icu().utext_close(&ut);
        requireICU(status, "walking characters");
    }
    std::size_t begin = p;
    for (int32_t end = icu().ubrk_next(iterator); end != UBRK_DONE;
         end = icu().ubrk_next(iterator)) {
        // ICU counts bytes from where it started, so `p` is added back. In "abé" the ASCII loop
        // reports 0-1 and ICU starts at 1; its ends 1 and 3 become 2 and 4.
        const std::size_t stop = p + static_cast<std::size_t>(end);
        if (!onCluster(begin, stop)) {
            break;
        }
        begin = stop;
    }
    icu().utext_close(&ut);
}

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    forEachGrapheme(text, [&](std::size_t, std::size_t) {
        ++count;
        return true;
    });
    return count;
}

bool hasAtLeastCharacters(std::string_view text, std::size_t count) {
    if (count == 0) {
        return true;
    }
    std::size_t seen = 0;
    // Stops the walk at the cluster that reaches `count`: with 3, the visitor returns true, true,
    // then false.
    forEachGrapheme(text, [&](std::size_t, std::size_t) { return ++seen < count; });
    return seen >= count;
}

void requireICU(std::int32_t status, const char* what) {
    const auto code = static_cast<UErrorCode>(status);
    // ICU's warnings pass as success too, such as the one for a missing terminator.
    if (U_SUCCESS(code)) {
        return;
    }
    if (code == U_MEMORY_ALLOCATION_ERROR) {
        throw std::bad_alloc();
    }
    std::fprintf(stderr, "sablewick: ICU failed on %s (%s); the ICU installation is broken.\n",
                 what, icu().u_errorName(code));
    std::abort();
}

std::string groupedDigits(std::uint64_t number) {
    const std::string digits = std::to_string(number);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when a multiple of three digits remain. In "51961" that
        // happens at index 2, with three left: "51,961". The test on `i` keeps "123" from starting
        // with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out.push_back(',');
        }
        out.push_back(digits[i]);
    }
    return out;
}

}  // namespace sablewick::text

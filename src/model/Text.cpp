// Text.cpp: case mapping, trimming and normalisation over ICU.
#include "model/Text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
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

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

const icu::Normalizer2& nfc() {
    static const icu::Normalizer2* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
        requireICU(n == nullptr && U_SUCCESS(status) ? U_MISSING_RESOURCE_ERROR : status,
                   "the NFC normaliser");
        return n;
    }();
    return *instance;
}

std::string normalizedNFC(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString n = nfc().normalize(u, status);
    std::string out;
    n.toUTF8String(out);
    return out;
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// One character-break iterator per thread, made from a shared prototype (an
// iterator holds the state of the text it walks). A walk that starts inside
// another one on the same thread gets an iterator of its own.
class GraphemeBreaks {
  public:
    static icu::BreakIterator& prototype() {
        static const std::unique_ptr<icu::BreakIterator> made = [] {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::BreakIterator> iterator(
                icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
            requireICU(iterator == nullptr && U_SUCCESS(status) ? U_MISSING_RESOURCE_ERROR : status,
                       "the character break rules");
            return iterator;
        }();
        return *made;
    }

    GraphemeBreaks() {
        thread_local std::unique_ptr<icu::BreakIterator> cached;
        thread_local bool inUse = false;
        if (!inUse) {
            if (!cached) {
                cached = clone();
            }
            m_iterator = cached.get();
            m_inUse = &inUse;
            inUse = true;
        } else {
            m_own = clone();
            m_iterator = m_own.get();
        }
    }
    ~GraphemeBreaks() {
        if (m_inUse != nullptr) {
            *m_inUse = false;
        }
    }
    GraphemeBreaks(const GraphemeBreaks&) = delete;
    GraphemeBreaks& operator=(const GraphemeBreaks&) = delete;

    icu::BreakIterator& iterator() { return *m_iterator; }

  private:
    static std::unique_ptr<icu::BreakIterator> clone() {
        std::unique_ptr<icu::BreakIterator> copy(prototype().clone());
        if (!copy) {
            throw std::bad_alloc();
        }
        return copy;
    }

    icu::BreakIterator* m_iterator = nullptr;
    std::unique_ptr<icu::BreakIterator> m_own;
    bool* m_inUse = nullptr;
};

std::size_t lastScalarStart(std::string_view text) {
    std::size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80 && text.size() - i < 4) {
        --i;
    }
    return i;
}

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
        if (pos != text.size() || !isTrimmed(c)) {
            break;
        }
        text.remove_suffix(text.size() - start);
    }
    return text;
}

}  // namespace

std::string lowercased(std::string_view text) {
    if (isASCII(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return out;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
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
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toUpper(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = asciiLower(c);
    }
    return out;
}

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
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
           u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EXTENDED_PICTOGRAPHIC) ||
           u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_MODIFIER);
}

}  // namespace

std::string withVisibleFormatCharacters(std::string_view text) {
    if (std::all_of(text.begin(), text.end(),
                    [](char byte) { return static_cast<unsigned char>(byte) < 0x80; })) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    char32_t previous = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = decodeUTF8(text, pos);
        bool visible = c < 0x80 || u_charType(static_cast<UChar32>(c)) != U_FORMAT_CHAR;
        if (!visible && c == 0x200D && pos < text.size() && canJoinAfter(previous)) {
            std::size_t after = pos;
            visible = u_hasBinaryProperty(static_cast<UChar32>(decodeUTF8(text, after)),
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
    if (c < 0x80) {
        return c == ' ' || c == '\t';
    }
    return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isWhitespaceOrNewline(char32_t c) {
    return isWhitespace(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isUnicodeWhiteSpace(char32_t c) {
    if (c < 0x80) {
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    }
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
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
        appendUTF8(out, decodeUTF8(bytes, pos));
    }
    return out;
}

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
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

void forEachGrapheme(std::string_view text, GraphemeVisitor onCluster) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t p = 0;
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
    utext_openUTF8(&ut, text.data() + p, static_cast<int64_t>(n - p), &status);
    GraphemeBreaks breaks;
    icu::BreakIterator& iterator = breaks.iterator();
    iterator.setText(&ut, status);
    if (U_FAILURE(status)) {
        utext_close(&ut);
        requireICU(status, "walking characters");
    }
    std::size_t begin = p;
    for (int32_t end = iterator.next(); end != icu::BreakIterator::DONE; end = iterator.next()) {
        const std::size_t stop = p + static_cast<std::size_t>(end);
        if (!onCluster(begin, stop)) {
            break;
        }
        begin = stop;
    }
    utext_close(&ut);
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
    forEachGrapheme(text, [&](std::size_t, std::size_t) { return ++seen < count; });
    return seen >= count;
}

void requireICU(std::int32_t status, const char* what) {
    const auto code = static_cast<UErrorCode>(status);
    if (U_SUCCESS(code)) {
        return;
    }
    if (code == U_MEMORY_ALLOCATION_ERROR) {
        throw std::bad_alloc();
    }
    std::fprintf(stderr, "sablewick: ICU failed on %s (%s); the ICU installation is broken.\n",
                 what, u_errorName(code));
    std::abort();
}

}  // namespace sablewick::text

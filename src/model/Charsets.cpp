// Charsets.cpp: ICU's converter to UTF-16 a block at a time, then UTF-16 to UTF-8.
#include "model/Charsets.h"

#include "model/ICU.h"
#include "model/Text.h"

#include <array>
#include <new>

namespace sablewick {

struct CharsetDecoder::Converter {
    UConverter* converter = nullptr;
    UChar pendingHigh = 0;
};

namespace {

void replacementCallback(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                         UConverterCallbackReason reason, UErrorCode* status) {
    if (reason > UCNV_IRREGULAR) {
        return;  // reset, close or clone: nothing to write
    }
    *status = U_ZERO_ERROR;
    const UChar replacement = 0xFFFD;
    icuapi::common().ucnv_cbToUWriteUChars(args, &replacement, 1, 0, status);
}

}  // namespace

std::unique_ptr<CharsetDecoder> CharsetDecoder::open(std::string_view charset) {
    if (charset.empty() || charset.size() > 64 || charset.find('\0') != std::string_view::npos) {
        return nullptr;
    }
    const std::string name(charset);
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = icuapi::common().ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status) || converter == nullptr) {
        if (status == U_MEMORY_ALLOCATION_ERROR) {
            throw std::bad_alloc();
        }
        return nullptr;
    }
    // ICU's own substitute is U+001A, a control character, for a single bad byte in
    // converters that have a one-byte substitute (Shift_JIS, EUC...): always U+FFFD.
    icuapi::common().ucnv_setToUCallBack(converter, replacementCallback, nullptr, nullptr, nullptr,
                                         &status);
    if (U_FAILURE(status)) {
        icuapi::common().ucnv_close(converter);
        return nullptr;
    }
    return std::unique_ptr<CharsetDecoder>(new CharsetDecoder(new Converter{converter}));
}

CharsetDecoder::~CharsetDecoder() {
    icuapi::common().ucnv_close(m_converter->converter);
    delete m_converter;
}

std::string CharsetDecoder::name() const {
    UErrorCode status = U_ZERO_ERROR;
    const char* name = icuapi::common().ucnv_getName(m_converter->converter, &status);
    return U_SUCCESS(status) && name != nullptr ? std::string(name) : std::string();
}

void CharsetDecoder::decode(std::string_view bytes, bool last, std::string& out) {
    const icuapi::Common& icu = icuapi::common();
    std::array<UChar, 8192> units;
    std::array<char, 8192 * 3> utf8;
    const char* source = bytes.data();
    const char* const sourceEnd = bytes.data() + bytes.size();
    for (;;) {
        // A high surrogate left at the end of the last block pairs with what follows.
        std::size_t kept = 0;
        if (m_converter->pendingHigh != 0) {
            units[0] = m_converter->pendingHigh;
            m_converter->pendingHigh = 0;
            kept = 1;
        }
        UChar* target = units.data() + kept;
        UErrorCode status = U_ZERO_ERROR;
        icu.ucnv_toUnicode(m_converter->converter, &target, units.data() + units.size(), &source,
                           sourceEnd, nullptr, last, &status);
        const bool more = status == U_BUFFER_OVERFLOW_ERROR;
        if (!more) {
            text::requireICU(status, "decoding a charset");
        }
        auto count = static_cast<std::int32_t>(target - units.data());
        // Also when the block is full: its pair's low half starts the next block.
        if ((!last || more) && count > 0 && (units[count - 1] & 0xFC00) == 0xD800) {
            m_converter->pendingHigh = units[--count];
        }
        std::int32_t length = 0;
        UErrorCode converted = U_ZERO_ERROR;
        icu.u_strToUTF8WithSub(utf8.data(), static_cast<std::int32_t>(utf8.size()), &length,
                               units.data(), count, 0xFFFD, nullptr, &converted);
        text::requireICU(converted, "writing UTF-8");
        out.append(utf8.data(), static_cast<std::size_t>(length));
        if (!more) {
            return;
        }
    }
}

std::optional<std::string> decodedText(std::string_view bytes, std::string_view charset) {
    auto decoder = CharsetDecoder::open(charset);
    if (!decoder) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(bytes.size());
    decoder->decode(bytes, true, out);
    return out;
}

}  // namespace sablewick

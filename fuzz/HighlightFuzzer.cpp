// HighlightFuzzer.cpp: the token scanners against ICU on arbitrary UTF-16 text
// (pairs of bytes as code units, so unpaired surrogates occur too).
#include "presentation/Highlighting.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sablewick;
    std::u16string text(size / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    }
    if (tokenMatches(text) != tokenMatchesICU(text)) {
        std::abort();
    }
    return 0;
}

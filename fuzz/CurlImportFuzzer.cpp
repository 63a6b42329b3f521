// CurlImportFuzzer.cpp: hands arbitrary bytes to parseCurlCommand.
#include "curl_import/CurlImport.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = sablewick::parseCurlCommand(text);
    if (!parsed) {
        // Every error has its fixed message.
        if (sablewick::message(parsed.error()).empty()) {
            __builtin_trap();
        }
    }
    return 0;
}

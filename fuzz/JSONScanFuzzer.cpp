// JSONScanFuzzer.cpp: scanJSON on arbitrary bytes, with each first-stage kernel
// this CPU runs, must give exactly the verdict and count of the formatter's
// checking walk (scanJSONByWalk); and simdjson's where its grammar is the same
// one (it refuses big numbers, escapes of unpaired surrogates and deep nesting,
// which are valid JSON, so those refusals are not compared). The UTF-8 check the
// scans rest on must give simdjson's verdict, fast path and byte by byte.
#include "json/JSONScan.h"
#include "json/JSONStructuralIndex.h"
#include "json/UTF8Check.h"

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sablewick;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool utf8 = simdjson::validate_utf8(text.data(), text.size());
    if (isUTF8(text) != utf8 || isUTF8ByBytes(text) != utf8) {
        std::abort();
    }
    const JSONScan reference = scanJSONByWalk(text);
    if (scanJSON(text) != reference) {
        std::abort();
    }
    for (auto kernel : {JSONIndexKernel::portable, JSONIndexKernel::sse2, JSONIndexKernel::avx2}) {
        if (jsonIndexKernel(kernel) != nullptr && scanJSONWith(text, kernel) != reference) {
            std::abort();
        }
    }
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    switch (parser.parse(simdjson::padded_string(text)).get(root)) {
        case simdjson::SUCCESS: {
            if (!reference.isValid) {
                std::abort();
            }
            const bool array = root.is_array();
            if (array != reference.arrayCount.has_value() ||
                (array &&
                 static_cast<std::int64_t>(root.get_array().size()) != *reference.arrayCount)) {
                std::abort();
            }
            break;
        }
        case simdjson::NUMBER_ERROR:
        case simdjson::STRING_ERROR:
        case simdjson::DEPTH_ERROR:
        case simdjson::CAPACITY:
            break;
        default:
            if (reference.isValid) {
                std::abort();
            }
    }
    return 0;
}

// ImportURLFuzzer.cpp: makeImportURL on arbitrary command bytes (the first byte
// picks "send now"). The URL must be the fixed prefix, a value made only of
// unreserved characters and upper-case %XX escapes, and "&send=1" exactly when
// asked; the value must percent-decode to the command byte for byte, and a query
// reader that splits at "&" and "=" and reads "+" as a space must get it back too.
#include "actions/CurlIntents.h"
#include "model/RequestDraft.h"
#include "model/Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace sablewick;

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "ImportURLFuzzer: %s\n", what);
        std::abort();
    }
}

int upperHexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Characters that stand for themselves in the value; "&", "=", "+" and "#" never do.
bool isPlainValueCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~!$'()*,;:@/?").find(c) != std::string_view::npos;
}

// Decodes the value strictly, byte for byte; no result on any other character.
std::optional<std::string> decodeValue(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%') {
            if (i + 2 >= value.size()) {
                return std::nullopt;
            }
            const int high = upperHexValue(value[i + 1]);
            const int low = upperHexValue(value[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (isPlainValueCharacter(value[i])) {
            out.push_back(value[i]);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool sendNow = (data[0] & 1) != 0;
    const std::string_view command(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string url = makeImportURL(command, sendNow);

    constexpr std::string_view prefix = "mirelet://import?curl=";
    constexpr std::string_view sendSuffix = "&send=1";
    std::string_view value = url;
    check(value.starts_with(prefix), "URL without its prefix");
    value.remove_prefix(prefix.size());
    if (sendNow) {
        check(value.ends_with(sendSuffix), "send now without \"&send=1\"");
        value.remove_suffix(sendSuffix.size());
    }
    const std::optional<std::string> decoded = decodeValue(value);
    check(decoded.has_value(), "value with a character outside the encoding");
    check(*decoded == command, "value does not decode to the command");

    // The model's own query reader (decoding fails on ill-formed UTF-8, and then
    // leaves the part as written, so only well-formed commands come back as text).
    RequestDraft draft;
    draft.url = url;
    syncParamsFromURL(draft);
    check(draft.params.size() == (sendNow ? 2u : 1u), "wrong number of query parameters");
    check(draft.params[0].key == "curl", "first parameter is not \"curl\"");
    if (text::isValidUTF8(command)) {
        check(draft.params[0].value == command, "query reader gets another command");
    }
    if (sendNow) {
        check(draft.params[1].key == "send" && draft.params[1].value == "1", "wrong send flag");
    }
    return 0;
}

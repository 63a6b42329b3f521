// PrettyJSONFuzzer.cpp: prettyJSON on arbitrary bytes. Its verdict must match
// isValidJSON and, where simdjson is decisive, simdjson's; a result must be valid
// JSON again, equal to the input once white space outside strings is removed from
// both, stable under a second pass, and its head must agree with it. Texts that
// could re-indent to more than 4 MB (deep nesting) are checked through their head.
#include "json/JSONFormatter.h"
#include "model/Text.h"

#include <simdjson.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// `json` without the white space outside its strings. The text is valid JSON, so
// a quote outside a string opens one and an unescaped quote inside closes it.
std::string withoutSpaceOutsideStrings(std::string_view json) {
    std::string out;
    bool inString = false;
    bool escaped = false;
    for (char c : json) {
        if (inString) {
            out.push_back(c);
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            out.push_back(c);
            inString = c == '"';
        }
    }
    return out;
}

// An upper bound on the size of the re-indented `json`: every line break it can
// get, each followed by the deepest indent. Nesting makes the output quadratic in
// the input, so a deep 64 KB text re-indents to gigabytes.
std::size_t prettySizeBound(std::string_view json, int indentWidth) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    std::size_t breaks = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : json) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            ++breaks;
        } else if (c == ']' || c == '}' || c == ',') {
            depth -= depth > 0 ? 1 : 0;
            ++breaks;
        }
    }
    const auto indent = static_cast<std::size_t>(std::max(indentWidth, 0));
    return json.size() + breaks * (deepest * indent + 1);
}

// Inputs whose output could be larger are only checked through their first lines,
// which is all the product ever shows of a body.
constexpr std::size_t largestPrettyOutput = 4 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sablewick;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first byte picks the indent width, so that 0 and wide indents are covered too.
    const int indentWidth = size > 0 ? data[0] % 5 : 2;
    const std::string_view trimmed = text::trimWhitespaceAndNewlines(input);
    const bool valid = isValidJSON(trimmed);
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    switch (parser.parse(simdjson::padded_string(trimmed)).get(root)) {
        case simdjson::SUCCESS:
            if (!valid || trimmed.empty()) {
                std::abort();
            }
            break;
        // simdjson refuses some valid texts with these: big numbers, escapes
        // of unpaired surrogates, deep nesting.
        case simdjson::NUMBER_ERROR:
        case simdjson::STRING_ERROR:
        case simdjson::DEPTH_ERROR:
            break;
        default:
            if (valid) {
                std::abort();
            }
    }
    if (prettySizeBound(trimmed, indentWidth) > largestPrettyOutput) {
        if (valid) {
            const PrettyJSONHead head = prettyJSONHead(trimmed, indentWidth, 100);
            if (!head.hasMore || std::count(head.text.begin(), head.text.end(), '\n') != 99) {
                std::abort();
            }
        }
        return 0;
    }
    const std::optional<std::string> pretty = prettyJSON(input, indentWidth);
    if (valid != pretty.has_value()) {
        std::abort();
    }
    if (!pretty) {
        return 0;
    }
    if (!isValidJSON(*pretty)) {
        std::abort();
    }
    if (withoutSpaceOutsideStrings(trimmed) != withoutSpaceOutsideStrings(*pretty)) {
        std::abort();
    }
    // Only white space outside strings changes, so a second pass changes nothing.
    if (prettyJSON(*pretty, indentWidth) != pretty) {
        std::abort();
    }
    std::size_t lines = 1;
    for (char c : *pretty) {
        lines += c == '\n' ? 1 : 0;
    }
    for (std::size_t n :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, lines / 2, lines - 1, lines, lines + 1}) {
        const PrettyJSONHead head = prettyJSONHead(trimmed, indentWidth, n);
        // The first n lines end just before the n-th line feed.
        std::size_t cut = std::string::npos;
        if (n < lines) {
            cut = 0;
            for (std::size_t line = 0, pos = 0; line < n; ++line) {
                cut = pretty->find('\n', pos);
                pos = cut + 1;
            }
        }
        const std::string expected = pretty->substr(0, cut);
        if (head.text != expected || head.hasMore != (n < lines)) {
            std::abort();
        }
    }
    return 0;
}

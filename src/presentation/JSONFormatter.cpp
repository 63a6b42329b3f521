// JSONFormatter.cpp: validation with simdjson, then one walk over the characters.
#include "presentation/JSONFormatter.h"

#include "model/Text.h"

#include <simdjson.h>

namespace sablewick {
namespace {

bool isJSONSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

bool isValidJSON(std::string_view text) {
    thread_local simdjson::dom::parser parser;
    simdjson::padded_string padded(text);
    simdjson::dom::element root;
    return parser.parse(padded).get(root) == simdjson::SUCCESS;
}

bool prettyJSON(std::string_view text, int indentWidth, std::string& out) {
    auto result = prettyJSON(text, indentWidth);
    out = result.value_or(std::string());
    return result.has_value();
}

PrettyJSONHead prettyJSONHead(std::string_view validJSON, int indentWidth, std::size_t maxLines) {
    std::string all = prettyJSON(validJSON, indentWidth).value_or(std::string());
    std::size_t pos = 0;
    for (std::size_t line = 0; line < maxLines; ++line) {
        pos = all.find('\n', pos);
        if (pos == std::string::npos) {
            return {all, false};
        }
        ++pos;
    }
    if (maxLines == 0) {
        return {std::string(), true};
    }
    return {all.substr(0, pos - 1), true};
}

std::optional<std::string> prettyJSON(std::string_view input, int indentWidth) {
    std::string_view text = text::trimWhitespaceAndNewlines(input);
    if (text.empty() || !isValidJSON(text)) {
        return std::nullopt;
    }
    // Valid JSON holds no white space outside strings but the four JSON ones, and
    // every byte of a multi-byte character is copied as it stands.
    std::string out;
    out.reserve(text.size() * 2);
    const std::string unit(static_cast<std::size_t>(indentWidth), ' ');
    int depth = 0;
    auto newline = [&] {
        out.push_back('\n');
        for (int i = 0; i < depth; ++i) {
            out += unit;
        }
    };
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        switch (c) {
            case '"': {
                std::size_t j = i + 1;
                while (text[j] != '"') {
                    j += text[j] == '\\' ? 2 : 1;
                }
                out.append(text.data() + i, j + 1 - i);
                i = j;
                break;
            }
            case ',':
                out.push_back(',');
                newline();
                break;
            case ':':
                out += ": ";
                break;
            case '[':
            case '{': {
                std::size_t j = i + 1;
                while (j < n && isJSONSpace(text[j])) {
                    ++j;
                }
                if (j < n && (text[j] == ']' || text[j] == '}')) {
                    out.push_back(c);
                    out.push_back(text[j]);
                    i = j;
                } else {
                    out.push_back(c);
                    ++depth;
                    newline();
                }
                break;
            }
            case ']':
            case '}':
                --depth;
                newline();
                out.push_back(c);
                break;
            default:
                if (!isJSONSpace(c)) {
                    out.push_back(c);
                }
        }
    }
    return out;
}

}  // namespace sablewick

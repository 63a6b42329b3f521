// DataOptions.cpp: data and form options, the body decision, query percent-encoding.
#include "curl_import/DataOptions.h"

#include "model/PercentEncoding.h"
#include "model/Text.h"

#include "json/JSONFormatter.h"
#include "json/JSONScan.h"
#include "json/JSONSizeBound.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sablewick {

namespace {

std::string joinedWithAmpersands(std::vector<std::string>&& parts) {
    if (parts.size() == 1) {
        return std::move(parts.front());
    }
    std::size_t size = parts.empty() ? 0 : parts.size() - 1;
    for (const std::string& part : parts) {
        size += part.size();
    }
    std::string joined;
    joined.reserve(size);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            joined.push_back('&');
        }
        joined.append(parts[i]);
    }
    return joined;
}

bool hasHeaderNamed(const RequestDraft& draft, std::string_view name) {
    for (const KeyValue& row : draft.headers) {
        if (sameFieldName(row.key, name)) {
            return true;
        }
    }
    return false;
}

constexpr int indentWidth = 2;

}  // namespace

void applyBodyOption(CurlBodyState& state, std::string_view option,
                     std::optional<std::string> value, std::vector<std::string>& warnings) {
    if (option == "-d" || option == "--data" || option == "--data-ascii" ||
        option == "--data-binary") {
        state.sawData = true;
        if (value) {
            if (value->starts_with('@')) {
                warnings.push_back("Body is read from file \u201C" + value->substr(1) +
                                   "\u201D \u2014 paste the file's content into the Body tab.");
            }
            state.dataParts.push_back(*std::move(value));
        }
    } else if (option == "--data-raw") {
        state.sawData = true;
        if (value) {
            state.dataParts.push_back(*std::move(value));
        }
    } else if (option == "--data-urlencode") {
        state.sawData = true;
        if (value) {
            state.dataParts.push_back(encodeDataURLArgument(*value));
        }
    } else if (option == "--json") {
        state.jsonMode = true;
        state.sawData = true;
        if (value) {
            state.dataParts.push_back(*std::move(value));
        }
    } else if (option == "-F" || option == "--form") {
        if (value) {
            state.formRows.push_back(parseFormArgument(*value, FormLiteral::no));
        }
    } else if (option == "--form-string") {
        if (value) {
            state.formRows.push_back(parseFormArgument(*value, FormLiteral::yes));
        }
    }
}

FinishedBody finishBody(CurlBodyState&& state, RequestDraft& draft, std::string urlText,
                        GetMode getMode) {
    // GET mode applies only to data that has values; a form, or a data option
    // without a value, still gives a body.
    if (getMode == GetMode::on && !state.dataParts.empty()) {
        urlText.push_back(urlText.find('?') == std::string::npos ? '?' : '&');
        urlText.append(joinedWithAmpersands(std::move(state.dataParts)));
        return {std::move(urlText), "GET"};
    }
    if (!state.formRows.empty()) {
        draft.bodyMode = BodyMode::multipart;
        draft.formFields = std::move(state.formRows);
        // The request builder writes its own multipart type with its own boundary.
        std::erase_if(draft.headers, [](const KeyValue& row) {
            return sameFieldName(row.key, "Content-Type") &&
                   text::startsWithIgnoringASCIICase(row.value, "multipart/");
        });
        return {std::move(urlText), "POST"};
    }
    if (!state.sawData) {
        return {std::move(urlText), "GET"};
    }
    draft.bodyMode = BodyMode::raw;
    draft.rawBody = joinedWithAmpersands(std::move(state.dataParts));
    const bool declared = declaredContentType(draft).has_value();
    // Set when the body was just checked as JSON, so re-indenting need not check it again.
    bool checkedValid = false;
    if (state.jsonMode) {
        if (!declared) {
            setHeader(draft, "Content-Type", "application/json");
        }
        if (!hasHeaderNamed(draft, "Accept")) {
            setHeader(draft, "Accept", "application/json");
        }
    } else if (!declared) {
        checkedValid = isJSONText(draft.rawBody);
        setHeader(draft, "Content-Type",
                  checkedValid ? "application/json" : "application/x-www-form-urlencoded");
    }
    // Re-indentation follows the type actually declared, the user's own included.
    const std::optional<std::string> contentType = declaredContentType(draft);
    if (contentType && text::asciiLowercased(*contentType).find("json") != std::string::npos) {
        if (reindentationStaysBounded(draft.rawBody, indentWidth)) {
            if (checkedValid) {
                const std::string_view trimmed = text::trimWhitespaceAndNewlines(draft.rawBody);
                draft.rawBody = prettyJSONHead(trimmed, indentWidth, SIZE_MAX).text;
            } else if (std::optional<std::string> pretty = prettyJSON(draft.rawBody, indentWidth)) {
                draft.rawBody = *std::move(pretty);
            }
        }
    }
    return {std::move(urlText), "POST"};
}

FormField parseFormArgument(std::string_view argument, FormLiteral literal) {
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const std::string_view rest =
        equals == std::string_view::npos ? std::string_view() : argument.substr(equals + 1);
    if (literal == FormLiteral::no && (rest.starts_with('@') || rest.starts_with('<'))) {
        // ";type=..." and ";filename=..." after the path are dropped.
        const std::string_view path = rest.substr(1, rest.find(';') - 1);
        return FormField{.name = std::string(name), .value = std::string(path), .isFile = true};
    }
    return FormField{.name = std::string(name), .value = std::string(rest), .isFile = false};
}

std::string encodeDataURLArgument(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos) {
        return percentEncodeQueryValue(argument);
    }
    const std::string_view name = argument.substr(0, equals);
    std::string encoded = percentEncodeQueryValue(argument.substr(equals + 1));
    if (name.empty()) {
        return encoded;
    }
    std::string out;
    out.reserve(name.size() + 1 + encoded.size());
    out.append(name).append("=").append(encoded);
    return out;
}

}  // namespace sablewick

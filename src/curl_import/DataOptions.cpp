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

// Appends `query` to the query of `urlText`, before a fragment if there is one
// (a fragment is never sent, so data after "#" would be lost).
void appendToQuery(std::string& urlText, std::string_view query) {
    const std::size_t fragment = urlText.find('#');
    const std::size_t end = fragment == std::string::npos ? urlText.size() : fragment;
    const bool hasQuery = urlText.substr(0, end).find('?') != std::string::npos;
    std::string piece(hasQuery ? "&" : "?");
    piece.append(query);
    urlText.insert(end, piece);
}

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

namespace {
void applyOneBodyOption(CurlBodyState& state, std::string_view option,
                        std::optional<std::string> value, std::vector<std::string>& warnings,
                        ValueSource source);
}  // namespace

void applyBodyOption(CurlBodyState& state, std::string_view option,
                     std::optional<std::string> value, std::vector<std::string>& warnings,
                     ValueSource source) {
    const std::size_t partsBefore = state.dataParts.size();
    applyOneBodyOption(state, option, std::move(value), warnings, source);
    // A piece from any other data option ends a run of "--json" pieces.
    if (option != "--json" && state.dataParts.size() != partsBefore) {
        state.lastPartIsJSON = false;
    }
}

void applyUploadBody(CurlBodyState& state, std::string content) {
    state.upload = std::move(content);
}

void applyURLQuery(CurlBodyState& state, std::string_view argument) {
    // "+" in front: the rest is already encoded and goes as it is.
    state.queryParts.push_back(argument.starts_with('+') ? std::string(argument.substr(1))
                                                         : encodeDataURLArgument(argument));
}

namespace {

// The warning for a body file that is not read.
void warnAboutBodyFile(std::string_view value, ValueSource source,
                       std::vector<std::string>& warnings) {
    if (source == ValueSource::asWritten && value.starts_with('@')) {
        warnings.push_back("Body is read from file \u201C" + std::string(value.substr(1)) +
                           "\u201D \u2014 paste the file's content into the Body tab." +
                           std::string(allowFilesHint));
    }
}

void applyOneBodyOption(CurlBodyState& state, std::string_view option,
                        std::optional<std::string> value, std::vector<std::string>& warnings,
                        ValueSource source) {
    if (option == "-d" || option == "--data" || option == "--data-ascii" ||
        option == "--data-binary") {
        state.sawData = true;
        if (value) {
            warnAboutBodyFile(*value, source, warnings);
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
            warnAboutBodyFile(*value, source, warnings);
            // Pieces of JSON follow each other with nothing between them, as curl sends
            // them: '--json {"a": --json 1}' is one value.
            if (state.lastPartIsJSON) {
                state.dataParts.back() += *value;
            } else {
                state.dataParts.push_back(*std::move(value));
            }
            state.lastPartIsJSON = true;
            return;
        }
    } else if (option == "-F" || option == "--form") {
        if (value) {
            state.formRows.push_back(parseFormArgument(*value, FormLiteral::no, warnings));
        }
    } else if (option == "--form-string") {
        if (value) {
            state.formRows.push_back(parseFormArgument(*value, FormLiteral::yes, warnings));
        }
    }
}

}  // namespace

FinishedBody finishBody(CurlBodyState&& state, RequestDraft& draft, std::string urlText,
                        GetMode getMode, std::vector<std::string>& warnings, BodyLayout layout) {
    // "--url-query" pieces join the URL's query whatever else happens.
    if (!state.queryParts.empty()) {
        appendToQuery(urlText, joinedWithAmpersands(std::move(state.queryParts)));
    }
    // GET mode applies only to data that has values; a form, or a data option
    // without a value, still gives a body.
    if (getMode == GetMode::on && !state.dataParts.empty()) {
        appendToQuery(urlText, joinedWithAmpersands(std::move(state.dataParts)));
        if (!state.upload) {
            return {std::move(urlText), "GET"};
        }
        state.sawData = false;
    }
    if (state.upload) {
        // curl refuses "-T" with data or a form; the file is what is sent here.
        if (state.sawData || !state.formRows.empty()) {
            warnings.push_back(
                "Ignored the data and form options: -T sends the file, and a request has one "
                "body.");
        }
        draft.bodyMode = BodyMode::raw;
        draft.rawBody = *std::move(state.upload);
        return {std::move(urlText), "PUT"};
    }
    if (!state.formRows.empty()) {
        // curl refuses data and a form together; the form is what is sent here, and
        // the data is named so that nothing goes missing unseen.
        if (state.sawData) {
            const std::string dropped = joinedWithAmpersands(std::move(state.dataParts));
            warnings.push_back(dropped.empty()
                                   ? std::string("Ignored the data option: a form is sent, and a "
                                                 "request has one body.")
                                   : "Ignored the data \u201C" + dropped +
                                         "\u201D: a form is sent, and a request has one body.");
        }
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
    const bool removed =
        std::any_of(draft.headers.begin(), draft.headers.end(), [](const KeyValue& row) {
            return !row.enabled && row.value.empty() && sameFieldName(row.key, "Content-Type");
        });
    const bool declared = removed || declaredContentType(draft).has_value();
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
    if (layout == BodyLayout::reindentJSON && contentType &&
        text::asciiLowercased(*contentType).find("json") != std::string::npos) {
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

namespace {

// A piece of a "-F" argument: text in double quotes (\" and \\ inside stand for "
// and \) or plain text up to `stop`. Reads from `at` and moves it past the piece.
// An unclosed quote leaves the text as written, quote included.
std::string formPiece(std::string_view text, std::size_t& at, std::string_view stop) {
    if (at < text.size() && text[at] == '"') {
        std::string unquoted;
        for (std::size_t i = at + 1; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size() &&
                (text[i + 1] == '"' || text[i + 1] == '\\')) {
                unquoted.push_back(text[++i]);
            } else if (text[i] == '"') {
                at = i + 1;
                return unquoted;
            } else {
                unquoted.push_back(text[i]);
            }
        }
    }
    const std::size_t end = std::min(text.find_first_of(stop, at), text.size());
    std::string plain(text.substr(at, end - at));
    at = end;
    return plain;
}

// Where a ";name=" setting starts at `at`, the setting's name; else none.
std::optional<std::string_view> settingAt(std::string_view text, std::size_t at) {
    static constexpr std::string_view names[] = {"type", "filename", "headers", "encoder"};
    if (at >= text.size() || text[at] != ';') {
        return std::nullopt;
    }
    for (const std::string_view name : names) {
        const std::string_view rest = text.substr(at + 1);
        if (rest.size() > name.size() && rest[name.size()] == '=' &&
            text::equalsIgnoringASCIICase(rest.substr(0, name.size()), name)) {
            return name;
        }
    }
    return std::nullopt;
}

}  // namespace

FormField parseFormArgument(std::string_view argument, FormLiteral literal,
                            std::vector<std::string>& warnings) {
    const std::size_t equals = argument.find('=');
    FormField field{.name = std::string(argument.substr(0, equals))};
    if (equals == std::string_view::npos) {
        return field;
    }
    const std::string_view rest = argument.substr(equals + 1);
    if (literal == FormLiteral::yes) {
        field.value = std::string(rest);
        return field;
    }
    std::size_t at = 0;
    field.isFile = rest.starts_with('@') || rest.starts_with('<');
    if (field.isFile) {
        // A path ends at the first ";", unless it is quoted.
        at = 1;
        field.value = formPiece(rest, at, ";");
    } else if (rest.starts_with('"')) {
        field.value = formPiece(rest, at, "");
        if (at < rest.size() && !settingAt(rest, at)) {
            // Text after the closing quote that starts no setting: the quotes were
            // part of the text.
            at = 0;
            field.value.clear();
        }
    }
    if (!field.isFile && at == 0) {
        // Text runs to the first ";" that starts a setting; any other ";" is text.
        std::size_t end = rest.find(';');
        while (end != std::string_view::npos && !settingAt(rest, end)) {
            end = rest.find(';', end + 1);
        }
        end = std::min(end, rest.size());
        field.value = std::string(rest.substr(0, end));
        at = end;
    }
    while (at < rest.size()) {
        const std::optional<std::string_view> setting = settingAt(rest, at);
        if (!setting) {
            // Not a setting the form knows: the rest stays part of the path's text.
            field.value += formPiece(rest, at, "");
            break;
        }
        at += 1 + setting->size() + 1;
        std::string value = formPiece(rest, at, ";");
        if (*setting == "type") {
            field.contentType = std::move(value);
        } else if (*setting == "filename" && field.isFile) {
            field.fileName = std::move(value);
        } else {
            warnings.push_back("Ignored \u201C;" + std::string(*setting) + "=" + value +
                               "\u201D in form field \u201C" + field.name + "\u201D.");
        }
    }
    return field;
}

namespace {

// The content as curl encodes it: every byte but the unreserved characters as "%XX",
// then each space as "+", as form data writes it.
std::string formEncoded(std::string_view content) {
    std::string encoded = percentEncodeUnreserved(content);
    std::string out;
    out.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded.compare(i, 3, "%20") == 0) {
            out.push_back('+');
            i += 2;
        } else {
            out.push_back(encoded[i]);
        }
    }
    return out;
}

}  // namespace

std::string encodeDataURLArgument(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos) {
        return formEncoded(argument);
    }
    const std::string_view name = argument.substr(0, equals);
    std::string encoded = formEncoded(argument.substr(equals + 1));
    if (name.empty()) {
        return encoded;
    }
    std::string out;
    out.reserve(name.size() + 1 + encoded.size());
    out.append(name).append("=").append(encoded);
    return out;
}

}  // namespace sablewick

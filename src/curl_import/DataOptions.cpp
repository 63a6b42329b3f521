// DataOptions.cpp: data and form options, the body decision, query percent-encoding.
#include "curl_import/DataOptions.h"

#include "json/JSONFormatter.h"
#include "json/JSONScan.h"
#include "json/JSONSizeBound.h"
#include "model/PercentEncoding.h"
#include "model/Text.h"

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
// (a fragment is never sent, so data after "#" would be lost). As curl joins them:
// "&" only after a query that has something and doesn't already end in "&".
void appendToQuery(std::string& urlText, std::string_view query) {
    const std::size_t fragment = urlText.find('#');
    const std::size_t end = fragment == std::string::npos ? urlText.size() : fragment;
    const std::size_t mark = urlText.substr(0, end).find('?');
    std::string piece;
    if (mark == std::string::npos) {
        piece = "?";
    } else if (mark + 1 < end && urlText[end - 1] != '&') {
        piece = "&";
    }
    piece.append(query);
    urlText.insert(end, piece);
}

// Percent-encodes as curl's data and query options do: letters, digits and "-._~"
// stay, a space becomes "+", every other byte is "%" and two upper-case hex digits.
std::string curlEscape(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(c);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0xf]);
        }
    }
    return out;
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
    applyOneBodyOption(state, option, std::move(value), warnings, source);
}

void applyUploadBody(CurlBodyState& state, std::string content) {
    state.upload = std::move(content);
}

void applyURLQuery(CurlBodyState& state, std::string_view argument) {
    // An empty piece adds nothing, not even a separator.
    if (argument.empty() || argument == "+") {
        return;
    }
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
            // A piece of JSON follows the data before it with nothing between them, as
            // curl sends it: '--json {"a": --json 1}' is one value, and so is
            // "-d [1 --json 2]".
            if (!state.dataParts.empty()) {
                state.dataParts.back() += *value;
            } else {
                state.dataParts.push_back(*std::move(value));
            }
            return;
        }
    } else if (option == "-F" || option == "--form") {
        if (value) {
            FormArgument read = readFormArgument(*value, FormLiteral::no, warnings);
            for (FormField& field : read.fields) {
                state.formRows.push_back(std::move(field));
            }
        }
    } else if (option == "--form-string") {
        if (value) {
            state.formRows.push_back(parseFormArgument(*value, FormLiteral::yes, warnings));
        }
    }
}

}  // namespace

namespace {

// The fields --json adds: its Content-Type unless the command declares or removes one,
// and its Accept unless the command has one.
void addJSONFields(RequestDraft& draft) {
    const bool removed =
        std::any_of(draft.headers.begin(), draft.headers.end(), [](const KeyValue& row) {
            return !row.enabled && row.value.empty() && sameFieldName(row.key, "Content-Type");
        });
    if (!removed && !declaredContentType(draft)) {
        setHeader(draft, "Content-Type", "application/json");
    }
    if (!hasHeaderNamed(draft, "Accept")) {
        setHeader(draft, "Accept", "application/json");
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
        if (state.jsonMode) {
            // --json's header fields go with the query as with a body, as curl sends them.
            addJSONFields(draft);
        }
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
        // A pasted "multipart/..." type stays: the request builder keeps its subtype
        // and parameters and puts its own boundary in, as curl adds its boundary.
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
        addJSONFields(draft);
    } else if (!declared) {
        checkedValid = isJSONText(draft.rawBody);
        setHeader(draft, "Content-Type",
                  checkedValid ? "application/json" : "application/x-www-form-urlencoded");
    }
    // Re-indentation follows the type actually declared, the user's own included.
    const std::optional<std::string> contentType = declaredContentType(draft);
    if (layout == BodyLayout::reindentJSON && contentType &&
        text::asciiLowercased(*contentType).find("json") != std::string::npos) {
        // Text whose indentation would outgrow the limit stays as written: the walk
        // gives up when its output passes it.
        const std::size_t limit = draft.rawBody.size() * maxGrowthFactor + minGrowthAllowance;
        std::string pretty;
        if (prettyJSONWithin(draft.rawBody, indentWidth, limit, pretty, checkedValid)) {
            draft.rawBody = std::move(pretty);
        }
    }
    return {std::move(urlText), "POST"};
}

namespace {

bool isFormBlank(char c) {
    return c == ' ' || c == '\t';
}

// Reads one word of a "-F" argument at `at`, as curl's form parser does: blanks
// before it are skipped; a word in double quotes (\" and \\ inside stand for " and
// \) ends at its closing quote, and text after that up to the next separator is
// dropped with a warning; any other word runs to the first of `stops`, without the
// blanks at its end. `at` ends at the separator (or the end).
std::string formWord(std::string_view text, std::size_t& at, std::string_view stops,
                     std::vector<std::string>& warnings) {
    while (at < text.size() && isFormBlank(text[at])) {
        ++at;
    }
    if (at < text.size() && text[at] == '"') {
        std::string unquoted;
        for (std::size_t i = at + 1; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size() &&
                (text[i + 1] == '"' || text[i + 1] == '\\')) {
                unquoted.push_back(text[++i]);
            } else if (text[i] == '"') {
                at = i + 1;
                const std::size_t end = std::min(text.find_first_of(stops, at), text.size());
                if (!text::trimWhitespace(text.substr(at, end - at)).empty()) {
                    warnings.push_back("Ignored \u201C" + std::string(text.substr(at, end - at)) +
                                       "\u201D after a quoted form value, as curl does.");
                }
                at = end;
                return unquoted;
            } else {
                unquoted.push_back(text[i]);
            }
        }
        // No closing quote: the word is read as plain text, its quote included.
    }
    const std::size_t end = std::min(text.find_first_of(stops, at), text.size());
    std::size_t last = end;
    while (last > at && isFormBlank(text[last - 1])) {
        --last;
    }
    std::string word(text.substr(at, last - at));
    at = end;
    return word;
}

// Whether `text` at `at` starts with `keyword` ("type="), in any letter case.
bool keywordAt(std::string_view text, std::size_t at, std::string_view keyword) {
    return text::startsWithIgnoringASCIICase(text.substr(at), keyword);
}

// The end of a ";type=" value that starts at `at`: it runs, parameters and quoted
// strings included, to the ";" before another setting curl knows (filename, headers,
// encoder) or to the first of `stops` that is not ";".
std::size_t typeEnd(std::string_view text, std::size_t at, std::string_view stops) {
    bool quoted = false;
    for (std::size_t i = at; i < text.size(); ++i) {
        if (quoted) {
            if (text[i] == '\\') {
                ++i;
            } else if (text[i] == '"') {
                quoted = false;
            }
            continue;
        }
        if (text[i] == '"') {
            quoted = true;
        } else if (text[i] == ';') {
            std::size_t next = i + 1;
            while (next < text.size() && isFormBlank(text[next])) {
                ++next;
            }
            if (keywordAt(text, next, "filename=") || keywordAt(text, next, "headers=") ||
                keywordAt(text, next, "encoder=")) {
                return i;
            }
        } else if (stops.find(text[i]) != std::string_view::npos) {
            return i;
        }
    }
    return text.size();
}

// Whether `type` reads as curl takes a part's type: "major/minor", neither empty.
bool wellFormedType(std::string_view type) {
    const std::size_t slash = type.find('/');
    if (slash == 0 || slash == std::string_view::npos || slash + 1 == type.size()) {
        return false;
    }
    const std::string_view major = type.substr(0, slash);
    return major.find(' ') == std::string_view::npos &&
           std::string_view(";, \n").find(type[slash + 1]) == std::string_view::npos;
}

// One part of a "-F" argument: a word and its ";name=value" settings, from `at` to
// `end` (a "," between files, or the end). The word is in `field.value`.
void readFormPart(std::string_view text, std::size_t& at, std::string_view separators,
                  FormField& field, FormArgument& argument, std::vector<std::string>& warnings) {
    field.value = formWord(text, at, separators, warnings);
    while (at < text.size() && text[at] == ';') {
        ++at;
        while (at < text.size() && isFormBlank(text[at])) {
            ++at;
        }
        if (keywordAt(text, at, "type=")) {
            at += 5;
            while (at < text.size() && isFormBlank(text[at])) {
                ++at;
            }
            const std::size_t end = typeEnd(text, at, separators.substr(1));
            std::string type(text.substr(at, end - at));
            while (!type.empty() && isFormBlank(type.back())) {
                type.pop_back();
            }
            if (!wellFormedType(type) && !argument.refusal) {
                argument.refusal = "the type \u201C" + type + "\u201D of form field \u201C" +
                                   field.name +
                                   "\u201D isn't a type (Illegally formatted "
                                   "content-type field!).";
            }
            field.contentType = std::move(type);
            at = end;
        } else if (keywordAt(text, at, "filename=")) {
            at += 9;
            std::string name = formWord(text, at, separators, warnings);
            if (argument.textFromFile) {
                warnings.push_back("Ignored the file name \u201C" + name +
                                   "\u201D of form field \u201C" + field.name +
                                   "\u201D: its text is read from a file, and curl "
                                   "sends no file name for it.");
            } else {
                field.fileName = std::move(name);
            }
        } else if (keywordAt(text, at, "headers=")) {
            at += 8;
            if (at < text.size() && (text[at] == '@' || text[at] == '<')) {
                ++at;
                argument.headerFiles.push_back({.field = argument.fields.size(),
                                                .position = field.partHeaders.size(),
                                                .path = formWord(text, at, separators, warnings)});
            } else {
                while (at < text.size() && isFormBlank(text[at])) {
                    ++at;
                }
                std::string line = formWord(text, at, separators, warnings);
                if (!line.empty()) {
                    field.partHeaders.push_back(std::move(line));
                }
            }
        } else if (keywordAt(text, at, "encoder=")) {
            at += 8;
            const std::string encoder = formWord(text, at, separators, warnings);
            static constexpr std::array<std::string_view, 5> encoders{"7bit", "8bit", "binary",
                                                                      "quoted-printable", "base64"};
            const auto known = std::ranges::find_if(encoders, [&](std::string_view name) {
                return text::equalsIgnoringASCIICase(name, encoder);
            });
            if (known == encoders.end()) {
                if (!argument.refusal) {
                    argument.refusal = "the encoder \u201C" + encoder +
                                       "\u201D of form field \u201C" + field.name +
                                       "\u201D isn't one curl knows.";
                }
            } else {
                field.encoder = std::string(*known);
            }
        } else {
            // An unknown setting is skipped up to the next ";", as curl skips it.
            const std::size_t end = std::min(text.find_first_of(separators, at), text.size());
            if (end > at) {
                warnings.push_back("Ignored \u201C;" + std::string(text.substr(at, end - at)) +
                                   "\u201D in form field \u201C" + field.name +
                                   "\u201D: curl skips a setting it doesn't know.");
            }
            at = end;
        }
    }
}

}  // namespace

FormArgument readFormArgument(std::string_view argument, FormLiteral literal,
                              std::vector<std::string>& warnings) {
    FormArgument read;
    const std::size_t equals = argument.find('=');
    FormField field{.name = std::string(argument.substr(0, equals))};
    if (equals == std::string_view::npos || literal == FormLiteral::yes) {
        if (equals != std::string_view::npos) {
            field.value = std::string(argument.substr(equals + 1));
        }
        read.fields.push_back(std::move(field));
        return read;
    }
    const std::string_view rest = argument.substr(equals + 1);
    if (rest.starts_with('@')) {
        // One file or several ("@a.txt,b.txt"), each with its own settings; several go
        // nested in one part of the field's name.
        std::size_t at = 1;
        for (;;) {
            FormField file{.name = field.name, .isFile = true, .joinsPrevious = at > 1};
            readFormPart(rest, at, ";,", file, read, warnings);
            read.fields.push_back(std::move(file));
            if (at >= rest.size() || rest[at] != ',') {
                break;
            }
            ++at;
        }
        return read;
    }
    std::size_t at = 0;
    read.textFromFile = rest.starts_with('<');
    if (read.textFromFile) {
        at = 1;
    }
    readFormPart(rest, at, ";", field, read, warnings);
    read.fields.push_back(std::move(field));
    return read;
}

FormField parseFormArgument(std::string_view argument, FormLiteral literal,
                            std::vector<std::string>& warnings) {
    FormArgument read = readFormArgument(argument, literal, warnings);
    return std::move(read.fields.front());
}

std::string encodeDataURLArgument(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos) {
        return curlEscape(argument);
    }
    const std::string_view name = argument.substr(0, equals);
    std::string encoded = curlEscape(argument.substr(equals + 1));
    if (name.empty()) {
        return encoded;
    }
    std::string out;
    out.reserve(name.size() + 1 + encoded.size());
    out.append(name).append("=").append(encoded);
    return out;
}

}  // namespace sablewick

// CurlImport.cpp: the option interpreter that turns a command's words into a draft.
#include "curl_import/CurlImport.h"

#include "curl_import/CommandFiles.h"
#include "curl_import/CommandSplit.h"
#include "curl_import/DataOptions.h"
#include "curl_import/OptionTable.h"
#include "curl_import/ShellWords.h"
#include "curl_import/ShortFlags.h"
#include "curl_import/TransferOptionTable.h"
#include "curl_import/URLGlob.h"
#include "json/UTF8Check.h"
#include "model/PercentEncoding.h"
#include "model/Text.h"
#include "model/TransferValues.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <locale.h>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sablewick {

void parseHeaderLine(std::string_view line, RequestDraft& draft) {
    if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        std::string value(text::trimWhitespace(line.substr(colon + 1)));
        // "Name:" with nothing after it removes the field, as curl does, also one the
        // client would add itself: a disabled row with no value says so.
        const bool removes = value.empty();
        draft.headers.push_back(KeyValue{
            .key = std::string(text::trimWhitespace(line.substr(0, colon))),
            .value = std::move(value),
            .enabled = !removes,
        });
    } else if (line.ends_with(';')) {
        // curl's way of sending a header with an empty value.
        line.remove_suffix(1);
        draft.headers.push_back(KeyValue{.key = std::string(text::trimWhitespace(line))});
    }
}

namespace {

std::string base64(std::string_view bytes) {
    // EVP_EncodeBlock takes an int length, so long input goes in whole 3-byte groups.
    constexpr std::size_t chunk = 3 * (std::size_t{1} << 28);
    std::string out;
    out.resize((bytes.size() + 2) / 3 * 4 + 1);
    std::size_t written = 0;
    for (std::size_t offset = 0; offset < bytes.size(); offset += chunk) {
        const std::size_t length = std::min(chunk, bytes.size() - offset);
        written += static_cast<std::size_t>(
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                            reinterpret_cast<const unsigned char*>(bytes.data() + offset),
                            static_cast<int>(length)));
    }
    out.resize(written);
    return out;
}

// The whole value must read as a double, as strtod reads it in the POSIX locale
// (whatever the process locale is); strtod would skip leading white space, which is
// refused instead.
std::optional<double> readSeconds(const std::string& value) {
    static const locale_t posixLocale = [] {
        locale_t created = newlocale(LC_ALL_MASK, "C", locale_t{});
        if (created == locale_t{}) {
            throw std::bad_alloc();  // the "C" locale always exists: only memory can lack
        }
        return created;
    }();
    if (value.empty() || std::string_view(" \t\n\v\f\r").find(value[0]) != std::string_view::npos) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double seconds = strtod_l(value.c_str(), &end, posixLocale);
    if (end != value.c_str() + value.size()) {
        return std::nullopt;
    }
    return seconds;
}

std::string inTypographicQuotes(std::string_view textInQuotes) {
    std::string out;
    out.reserve(textInQuotes.size() + 6);
    out.append("\u201C").append(textInQuotes).append("\u201D");
    return out;
}

// The headers that options other than "-H" set.
enum class NamedHeader { authorization, userAgent, referer, cookie };

constexpr std::array<std::string_view, 4> namedHeaderNames{"Authorization", "User-Agent", "Referer",
                                                           "Cookie"};

struct CurlImportState {
    RequestDraft draft;
    std::optional<std::string> explicitMethod;  // from "-X", or "PUT" implied by "-T"
    std::optional<std::string> urlText;         // "--url" or the first positional word
    bool getMode = false;
    bool headMode = false;
    CurlBodyState body;
    std::vector<std::string> warnings;
    std::optional<std::string> user;  // the last "-u" value
    // The schemes "--basic", "--digest", "--ntlm", "--negotiate", "--anyauth" and
    // "--oauth2-bearer" named (`AuthBit`), as curl adds them up; none: Basic.
    unsigned authBits = 0;
    std::optional<std::size_t> bearerRow;  // the Authorization row "--oauth2-bearer" set
    const ImportOptions* options = nullptr;
    // The first file that could not be read; the import fails with it.
    std::optional<CurlParseError> fileError;
    // An option curl doesn't know, in front of the word that would be the URL.
    std::optional<CurlParseError> unknownOption;
    // The local files the options name (`ParsedCurl::files`).
    std::vector<NamedLocalFile> files;
    // The file "-T" named, when it was read.
    std::optional<std::string> uploadPath;
    // What curl refuses to combine: "--fail" with "--fail-with-body", "-i" with "-J".
    bool fail = false;
    bool failWithBody = false;
    bool include = false;
    bool remoteHeaderName = false;
    bool sawUpload = false;  // "-T" with a value, read or not
    bool globOff = false;    // "-g": URLs and upload paths are taken as written
    // The URLs of the file "--url @file" named, when it was read: each is a request,
    // taken as written (no glob).
    std::vector<std::string> urlsFromFile;
    // A "-T" value that may be a glob: its option word and the value.
    std::optional<std::pair<std::string, std::string>> uploadGlob;
    // Why curl would refuse the command, from the first option that makes it refuse.
    std::optional<std::string> refusal;
    // The first row of each named header, in any letter case. setHeader walks every
    // row, so repeating "-A" after many "-H" rows would take quadratic time; rows
    // are only appended during the walk, so a first row, once found, stays first.
    std::array<std::optional<std::size_t>, 4> namedRows;
    // The id of that first row when its option ("-A") made it rather than "-H".
    std::array<std::optional<UUID>, 4> optionRowIds;
    // "--compressed": ask for the content codings curl asks for.
    bool compressed = false;
    bool cookieJoined = false;  // the Cookie row holds what "-b NAME=VALUE" gave
};

std::size_t indexOf(NamedHeader header) {
    return static_cast<std::size_t>(header);
}

// Notes a row just appended if it is the first of a named header.
void noteAppendedRow(CurlImportState& state) {
    const std::size_t row = state.draft.headers.size() - 1;
    const std::string_view key = state.draft.headers[row].key;
    for (std::size_t i = 0; i < namedHeaderNames.size(); ++i) {
        if (!state.namedRows[i] && sameFieldName(key, namedHeaderNames[i])) {
            state.namedRows[i] = row;
        }
    }
}

// Whether a "-H" field of this name takes the place of the option's value, wherever
// it stands in the command, as it does in curl.
bool headerOptionYields(NamedHeader header) {
    return header == NamedHeader::userAgent || header == NamedHeader::referer;
}

// What setHeader does, without walking the rows. For "-A" and "-e" a "-H" row of
// the same name wins instead, and an empty value ("-A ''") removes the field, as in curl.
void setNamedHeader(CurlImportState& state, NamedHeader header, std::string value) {
    std::vector<KeyValue>& headers = state.draft.headers;
    const std::size_t index = indexOf(header);
    const bool removes = headerOptionYields(header) && value.empty();
    if (const std::optional<std::size_t> row = state.namedRows[index]) {
        if (headerOptionYields(header) && !state.optionRowIds[index]) {
            return;
        }
        headers[*row].value = std::move(value);
        headers[*row].enabled = !removes;
        return;
    }
    headers.push_back(KeyValue{.key = std::string(namedHeaderNames[index]),
                               .value = std::move(value),
                               .enabled = !removes});
    state.namedRows[index] = headers.size() - 1;
    state.optionRowIds[index] = headers.back().id;
}

// A "-H" row that came after "-A" or "-e" takes the place of the option's row.
void dropYieldingRows(CurlImportState& state) {
    std::vector<KeyValue>& headers = state.draft.headers;
    for (const NamedHeader header : {NamedHeader::userAgent, NamedHeader::referer}) {
        const std::optional<UUID>& id = state.optionRowIds[indexOf(header)];
        if (!id) {
            continue;
        }
        const auto row = std::find_if(headers.begin(), headers.end(),
                                      [&](const KeyValue& r) { return r.id == *id; });
        const std::string_view name = namedHeaderNames[indexOf(header)];
        if (row != headers.end() && std::any_of(row + 1, headers.end(), [&](const KeyValue& other) {
                return sameFieldName(other.key, name);
            })) {
            headers.erase(row);
        }
    }
}

// What curl's --compressed asks for: every content coding its libcurl decodes.
constexpr std::string_view curlContentCodings = "deflate, gzip, br, zstd";

// "--compressed" asks for curl's list, unless the command names the field itself.
void applyCompressed(CurlImportState& state) {
    if (!state.compressed || std::any_of(state.draft.headers.begin(), state.draft.headers.end(),
                                         [](const KeyValue& row) {
                                             return sameFieldName(row.key, "Accept-Encoding");
                                         })) {
        return;
    }
    state.draft.headers.push_back(
        KeyValue{.key = "Accept-Encoding", .value = std::string(curlContentCodings)});
}

enum AuthBit : unsigned {
    basicBit = 1,
    digestBit = 2,
    ntlmBit = 4,
    negotiateBit = 8,
    bearerBit = 16,
    anyBit = 32,
};

unsigned authBitOf(std::string_view name) {
    if (name == "basic") {
        return basicBit;
    }
    if (name == "digest") {
        return digestBit;
    }
    if (name == "ntlm") {
        return ntlmBit;
    }
    if (name == "negotiate") {
        return negotiateBit;
    }
    return anyBit;  // "anyauth"
}

// The user information of an absolute URL text ("user:secret" of
// "http://user:secret@host/"), and where it stands, "@" included; none without one.
struct URLUser {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text;
};

std::optional<URLUser> urlUserOf(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t begin = scheme + 3;
    const std::size_t authorityEnd = std::min(url.find_first_of("/?#", begin), url.size());
    const std::size_t at = url.substr(0, authorityEnd).rfind('@');
    if (at == std::string_view::npos || at < begin) {
        return std::nullopt;
    }
    return URLUser{begin, at + 1, std::string(url.substr(begin, at - begin))};
}

// Curl adds up the schemes it is given. One of Basic or Bearer alone is sent with the
// first request; any other scheme, or several, wait for the server's challenge, and
// then "-u" (or the URL's user and password, which follow the same rules) answers it,
// never sent before, reversibly encoded, to a server that did not ask for Basic.
void applyAuthScheme(CurlImportState& state) {
    const unsigned bits = state.authBits;
    const bool challenge =
        (bits & (digestBit | ntlmBit | negotiateBit | anyBit)) != 0 ||
        bits == (basicBit | bearerBit) ||
        std::any_of(state.draft.transferOptions.begin(), state.draft.transferOptions.end(),
                    [](const TransferOption& o) { return o.option == "--aws-sigv4"; });
    if (!challenge) {
        return;
    }
    std::vector<KeyValue>& headers = state.draft.headers;
    const std::optional<std::size_t> row = state.namedRows[indexOf(NamedHeader::authorization)];
    const bool ownBasic =
        row && state.user && headers[*row].value == "Basic " + base64(*state.user);
    const bool ownBearer = row && state.bearerRow == row;
    if (ownBearer) {
        state.warnings.push_back(
            "Sent no Bearer token: next to another scheme, curl sends it only when the server "
            "asks for Bearer.");
    }
    if (ownBasic || ownBearer) {
        headers.erase(headers.begin() + static_cast<std::ptrdiff_t>(*row));
    }
    // The name and password, from "-u" or else from the URL (percent-decoded there).
    std::optional<std::pair<std::string, std::string>> user;
    if (state.user) {
        const std::size_t colon = state.user->find(':');
        user.emplace(state.user->substr(0, colon),
                     colon == std::string::npos ? std::string() : state.user->substr(colon + 1));
    }
    if (const std::optional<URLUser> inURL = urlUserOf(state.draft.url)) {
        if (!user) {
            const std::size_t colon = inURL->text.find(':');
            std::string name = inURL->text.substr(0, colon);
            std::string password =
                colon == std::string::npos ? std::string() : inURL->text.substr(colon + 1);
            user.emplace(text::percentDecode(name).value_or(name),
                         text::percentDecode(password).value_or(password));
        }
        state.draft.url.erase(inURL->begin, inURL->end - inURL->begin);
        syncParamsFromURL(state.draft);
    }
    if (!user) {
        return;
    }
    AuthScheme scheme = AuthScheme::any;
    if (bits == digestBit || bits == ntlmBit || bits == negotiateBit) {
        scheme = bits == digestBit ? AuthScheme::digest
                 : bits == ntlmBit ? AuthScheme::ntlm
                                   : AuthScheme::negotiate;
    }
    state.draft.credentials = Credentials{
        .scheme = scheme, .user = std::move(user->first), .password = std::move(user->second)};
}

enum class ValueUse { unused, used };

bool allowsFiles(const CurlImportState& state) {
    return state.options != nullptr && state.options->allowFiles;
}

// Notes a local file an option names; "-" is standard input, not a file.
void noteNamedFile(CurlImportState& state, std::string_view option, std::string_view path) {
    if (path != "-") {
        state.files.push_back(
            NamedLocalFile{.option = std::string(option), .path = std::string(path)});
    }
}

// A form field that sends a local file ("-F name=@path" or "name=<path") is read
// when the request is sent; without files allowed it is left out, and said so.
void checkFormFile(CurlImportState& state, std::string_view option) {
    if (state.body.formRows.empty() || !state.body.formRows.back().isFile) {
        return;
    }
    FormField& field = state.body.formRows.back();
    noteNamedFile(state, option, field.value);
    if (!allowsFiles(state)) {
        field.enabled = false;
        state.warnings.push_back("Left out form field " + inTypographicQuotes(field.name) +
                                 ": it sends file " + inTypographicQuotes(field.value) + "." +
                                 std::string(allowFilesHint));
    }
}

// The content of the file at `path` that `option` names; on failure the import's
// error is noted (the first one stays) and there is none.
std::optional<std::string> readNamedFile(CurlImportState& state, std::string_view option,
                                         const std::string& path) {
    auto content = readCommandFile(path);
    if (!content) {
        if (!state.fileError) {
            state.fileError = CurlParseError(std::string(option), path, content.error().reason);
        }
        return std::nullopt;
    }
    if (!isUTF8(*content)) {
        state.warnings.push_back("File " + inTypographicQuotes(path) +
                                 " isn't UTF-8 text: its bytes are sent as they are.");
    }
    return *std::move(content);
}

// "-" (and for "-T" also ".") names standard input, which holds the paste, if
// anything: it is never read.
// Standard input, when the command line lets the import read it (`ImportOptions`).
std::optional<std::string> standardInputOf(const CurlImportState& state) {
    if (state.options == nullptr || !state.options->standardInput) {
        return std::nullopt;
    }
    return state.options->standardInput();
}

void warnAboutStandardInput(CurlImportState& state, std::string_view option,
                            std::string_view value) {
    state.warnings.push_back("Sent " + inTypographicQuotes(value) +
                             " as written: " + std::string(option) +
                             " reads it from standard input, which Sablewick doesn't read.");
}

// A data option whose value names a file: "@path" for "-d", "--data",
// "--data-ascii", "--data-binary" and "--json"; "name@path" or "@path" for
// "--data-urlencode". With files allowed, the content goes as curl would send it;
// otherwise the value goes as written, with a warning.
void applyDataOption(CurlImportState& state, std::string_view option, std::string value) {
    const bool urlencode = option == "--data-urlencode";
    const bool names = urlencode ? namedDataFile(value).has_value()
                                 : option != "--data-raw" && value.starts_with('@');
    if (names) {
        noteNamedFile(state, option,
                      urlencode ? namedDataFile(value)->path : std::string_view(value).substr(1));
    }
    if (!names || !allowsFiles(state)) {
        if (urlencode && names) {
            state.warnings.push_back("Sent " + inTypographicQuotes(value) +
                                     " as written: --data-urlencode reads the file after "
                                     "\u201C@\u201D." +
                                     std::string(allowFilesHint));
        }
        applyBodyOption(state.body, option, std::move(value), state.warnings);
        return;
    }
    if (urlencode) {
        const NamedDataFile named = *namedDataFile(value);
        if (named.path == "-") {
            warnAboutStandardInput(state, option, value);
            applyBodyOption(state.body, option, std::move(value), state.warnings);
            return;
        }
        if (std::optional<std::string> content =
                readNamedFile(state, option, std::string(named.path))) {
            // "name=content" keeps the name and encodes the content; "=content", all of it.
            std::string argument(named.name);
            argument.append("=").append(*content);
            applyBodyOption(state.body, "--data-raw", encodeDataURLArgument(argument),
                            state.warnings, ValueSource::file);
        }
        return;
    }
    const std::string path = value.substr(1);
    std::optional<std::string> content;
    if (path == "-" && !(content = standardInputOf(state))) {
        warnAboutStandardInput(state, option, value);
        applyBodyOption(state.body, option, std::move(value), state.warnings, ValueSource::file);
        return;
    }
    if (path != "-") {
        content = readNamedFile(state, option, path);
    }
    if (!content) {
        return;
    }
    if (option == "-d" || option == "--data" || option == "--data-ascii") {
        // curl drops the file's line breaks and NUL bytes for these; "--data-binary"
        // keeps every byte.
        std::erase_if(*content, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    }
    applyBodyOption(state.body, option == "--json" ? "--json" : "--data-raw", *std::move(content),
                    state.warnings, ValueSource::file);
}

// "--url-query name@path" or "@path": the file's content, encoded, when files are
// allowed; "+" in front means the rest goes as it is.
void applyURLQueryOption(CurlImportState& state, const std::string& value) {
    // A piece that goes as it is must already be fit for a URL: curl refuses one with
    // a blank or a control character in it.
    if (value.starts_with('+') && std::any_of(value.begin(), value.end(), [](char c) {
            return static_cast<unsigned char>(c) <= ' ' || c == '\x7f';
        })) {
        if (!state.refusal) {
            state.refusal = "--url-query " + inTypographicQuotes(value) +
                            " puts a blank or a control character into the URL (URL using "
                            "bad/illegal format or missing URL).";
        }
        return;
    }
    const std::optional<NamedDataFile> named =
        value.starts_with('+') ? std::nullopt : namedDataFile(value);
    if (named) {
        noteNamedFile(state, "--url-query", named->path);
    }
    if (!named) {
        applyURLQuery(state.body, value);
    } else if (!allowsFiles(state)) {
        state.warnings.push_back("Sent " + inTypographicQuotes(value) +
                                 " as written: --url-query reads the file after \u201C@\u201D." +
                                 std::string(allowFilesHint));
        applyURLQuery(state.body, value);
    } else if (named->path == "-") {
        warnAboutStandardInput(state, "--url-query", value);
        applyURLQuery(state.body, value);
    } else if (std::optional<std::string> content =
                   readNamedFile(state, "--url-query", std::string(named->path))) {
        std::string argument(named->name);
        argument.append("=").append(*content);
        applyURLQuery(state.body, argument);
    }
}

// "-H @path": one header per line of the file, when files are allowed.
void applyHeaderFile(CurlImportState& state, std::string_view option, const std::string& value) {
    const std::string path = value.substr(1);
    noteNamedFile(state, option, path);
    if (!allowsFiles(state)) {
        state.warnings.push_back("Headers are read from file " + inTypographicQuotes(path) +
                                 ", which isn't supported." + std::string(allowFilesHint));
        return;
    }
    if (path == "-") {
        warnAboutStandardInput(state, option, value);
        return;
    }
    const std::optional<std::string> content = readNamedFile(state, option, path);
    if (!content) {
        return;
    }
    std::string_view lines = *content;
    while (!lines.empty()) {
        const std::size_t newline = std::min(lines.find('\n'), lines.size());
        std::string_view line = lines.substr(0, newline);
        lines.remove_prefix(std::min(newline + 1, lines.size()));
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        const std::size_t rowsBefore = state.draft.headers.size();
        parseHeaderLine(line, state.draft);
        if (state.draft.headers.size() > rowsBefore) {
            noteAppendedRow(state);
        }
    }
}

// Keeps a transfer option: an option of a group replaces the earlier ones of its
// group, any other the earlier uses of itself, unless its uses add up.
void addTransferOption(CurlImportState& state, std::string_view name, std::string value,
                       bool repeats = false, std::string_view group = {}) {
    std::vector<TransferOption>& options = state.draft.transferOptions;
    if (!repeats) {
        std::erase_if(options, [&](const TransferOption& kept) {
            if (kept.option == name) {
                return true;
            }
            const HonouredOption* other = honouredOption(kept.option);
            return !group.empty() && other != nullptr && other->group == group;
        });
    }
    options.push_back(TransferOption{std::string(name), std::move(value)});
}

// "-e URL;auto": the Referer row, and libcurl's own Referer on each redirect.
void applyReferer(CurlImportState& state, std::string value) {
    const bool automatic = value.ends_with(";auto");
    if (automatic) {
        value.resize(value.size() - 5);
    }
    std::erase_if(state.draft.transferOptions,
                  [](const TransferOption& o) { return o.option == "--referer"; });
    if (automatic) {
        state.draft.transferOptions.push_back(TransferOption{"--referer", ";auto"});
    }
    if (!value.empty() || !automatic) {
        setNamedHeader(state, NamedHeader::referer, std::move(value));
    }
}

std::string withItsValue(std::string_view word, const OptionInfo& option, const std::string* value);

// Whether curl takes `value` for the honoured option `name`; curl refuses a command
// with a number it can't read.
bool takesValue(std::string_view name, std::string_view value) {
    if (name == "--max-redirs") {
        return transferCount(value).value_or(-2) >= -1;
    }
    if (name == "--speed-limit" || name == "--speed-time") {
        return transferCount(value).value_or(-1) >= 0;
    }
    if (name == "--connect-timeout" || name == "--expect100-timeout") {
        return transferSeconds(value).has_value();
    }
    if (name == "--max-filesize" || name == "--limit-rate") {
        return transferSize(value).has_value();
    }
    if (name == "--local-port") {
        return localPortRange(value).has_value();
    }
    return true;
}

// An option about how or where the request goes: kept for the transport, but a file
// option only with --allow-files ("--cacert", "--cert", "--unix-socket").
ValueUse applyTransferOption(CurlImportState& state, const std::string& word,
                             const OptionInfo& option, std::string* value) {
    const HonouredOption& honoured = *honouredOption(word);
    if (option.negated) {
        std::erase_if(state.draft.transferOptions,
                      [&](const TransferOption& o) { return o.option == honoured.name; });
        return ValueUse::unused;
    }
    if (option.takesValue && value == nullptr) {
        return ValueUse::unused;
    }
    std::string text = option.takesValue ? *value : std::string();
    // A pinned key given as hashes names no file.
    const bool namesFile = honoured.namesFile && !(honoured.name.ends_with("pinnedpubkey") &&
                                                   text.starts_with("sha256//"));
    if (namesFile) {
        noteNamedFile(state, word, text);
    }
    if (namesFile && !allowsFiles(state)) {
        state.warnings.push_back("Ignored " + withItsValue(word, option, value) + ": " +
                                 std::string(honoured.instead) + std::string(allowFilesHint));
        return option.takesValue ? ValueUse::used : ValueUse::unused;
    }
    if (!takesValue(honoured.name, text)) {
        state.warnings.push_back("Ignored " + withItsValue(word, option, value) +
                                 ": curl doesn't take that value.");
        return ValueUse::used;
    }
    addTransferOption(state, honoured.name, std::move(text), honoured.repeats, honoured.group);
    return option.takesValue ? ValueUse::used : ValueUse::unused;
}

// "--tls-max" or "--tls-max “1.2”": an option word with the value it took.
std::string withItsValue(std::string_view word, const OptionInfo& option,
                         const std::string* value) {
    std::string out(word);
    if (option.takesValue && value != nullptr) {
        out.append(" ").append(inTypographicQuotes(*value));
    }
    return out;
}

// The file "-T" names (`value`): its content is the body, when files are allowed.
void applyUploadValue(CurlImportState& state, std::string_view option, const std::string& value) {
    if ((value == "-" || value == ".") && allowsFiles(state)) {
        if (std::optional<std::string> content = standardInputOf(state)) {
            // Sent as curl sends standard input: in chunks, under the URL as written.
            applyUploadBody(state.body, *std::move(content));
            addTransferOption(state, "--upload-file", value);
        } else {
            warnAboutStandardInput(state, option, value);
        }
    } else if (allowsFiles(state)) {
        if (std::optional<std::string> content = readNamedFile(state, option, value)) {
            applyUploadBody(state.body, *std::move(content));
            state.uploadPath = value;
            // The transport sends the file as an upload, framed as curl frames one.
            addTransferOption(state, "--upload-file", value);
        }
    } else {
        state.warnings.push_back("Uploading file " + inTypographicQuotes(value) +
                                 " with -T isn't supported. Use the Body tab instead." +
                                 std::string(allowFilesHint));
    }
}

// "--url @path": one URL per line of the file (blank lines and lines that start with
// "#" are skipped), each a request of its own, when files are allowed.
void applyURLFile(CurlImportState& state, std::string_view option, const std::string& value) {
    const std::string path = value.substr(1);
    if (!allowsFiles(state) || path == "-") {
        if (path == "-") {
            warnAboutStandardInput(state, option, value);
        } else {
            state.warnings.push_back(
                "Sent " + inTypographicQuotes(value) + " as written: " + std::string(option) +
                " reads the URLs from the file after \u201C@\u201D." + std::string(allowFilesHint));
        }
        state.urlText = value;
        return;
    }
    const std::optional<std::string> content = readNamedFile(state, option, path);
    if (!content) {
        return;
    }
    std::vector<std::string> urls;
    std::string_view lines = *content;
    while (!lines.empty()) {
        const std::size_t newline = std::min(lines.find('\n'), lines.size());
        const std::string_view line = text::trimWhitespaceAndNewlines(lines.substr(0, newline));
        lines.remove_prefix(std::min(newline + 1, lines.size()));
        if (!line.empty() && !line.starts_with('#')) {
            urls.emplace_back(line);
        }
    }
    if (urls.empty()) {
        state.warnings.push_back("The file " + inTypographicQuotes(path) + " that " +
                                 std::string(option) + " names holds no URL.");
        return;
    }
    state.urlText = urls.front();
    state.urlsFromFile = std::move(urls);
}

// The header lines of a file that "-F 'a=b;headers=@path'" names, as curl reads them:
// blanks at line ends dropped, empty lines and lines starting with "#" skipped, a
// line starting with a blank continuing the one before, its blanks kept.
std::vector<std::string> formHeaderLines(std::string_view content) {
    std::vector<std::string> lines;
    while (!content.empty()) {
        const std::size_t newline = std::min(content.find('\n'), content.size());
        std::string_view line = content.substr(0, newline);
        content.remove_prefix(std::min(newline + 1, content.size()));
        while (!line.empty() &&
               (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        if ((line.front() == ' ' || line.front() == '\t') && !lines.empty()) {
            lines.back() += line;
        } else {
            lines.emplace_back(line);
        }
    }
    return lines;
}

// "-F" or "--form": its rows, read as curl's form parser reads them. The text of
// "name=<path" is read from the file when files are allowed; otherwise it is sent
// as written, with a warning.
void applyFormOption(CurlImportState& state, std::string_view option, const std::string& value) {
    FormArgument read = readFormArgument(value, FormLiteral::no, state.warnings);
    if (read.refusal && !state.refusal) {
        state.refusal = std::move(read.refusal);
    }
    if (read.textFromFile) {
        FormField& field = read.fields.front();
        const std::string path = field.value;
        noteNamedFile(state, option, path);
        if (!allowsFiles(state)) {
            // Left out, as a file part is: nothing of the file goes without permission.
            field.value = "<" + path;
            field.enabled = false;
            state.warnings.push_back("Left out form field " + inTypographicQuotes(field.name) +
                                     ": it sends file " + inTypographicQuotes(path) + "." +
                                     std::string(allowFilesHint));
        } else if (path == "-") {
            warnAboutStandardInput(state, option, "<" + path);
            field.value = "<" + path;
        } else if (std::optional<std::string> content = readNamedFile(state, option, path)) {
            field.value = *std::move(content);
        } else {
            return;
        }
    }
    // Later files first, so the places of earlier ones stay where they were.
    for (auto file = read.headerFiles.rbegin(); file != read.headerFiles.rend(); ++file) {
        FormField& field = read.fields.at(std::min(file->field, read.fields.size() - 1));
        noteNamedFile(state, option, file->path);
        if (!allowsFiles(state)) {
            state.warnings.push_back("Left out the header lines of form field " +
                                     inTypographicQuotes(field.name) + ": they are in file " +
                                     inTypographicQuotes(file->path) + "." +
                                     std::string(allowFilesHint));
        } else if (std::optional<std::string> content = readNamedFile(state, option, file->path)) {
            const std::vector<std::string> lines = formHeaderLines(*content);
            field.partHeaders.insert(
                field.partHeaders.begin() +
                    static_cast<std::ptrdiff_t>(std::min(file->position, field.partHeaders.size())),
                lines.begin(), lines.end());
        }
    }
    for (FormField& field : read.fields) {
        state.body.formRows.push_back(std::move(field));
        checkFormFile(state, option);
    }
}

// Notes the options curl refuses to combine, in either spelling.
void noteRefusalFlag(CurlImportState& state, std::string_view word, const OptionInfo& option) {
    const std::string_view name = word.starts_with("--no-") && option.negated
                                      ? word.substr(5)
                                      : word.substr(word.find_first_not_of('-'));
    const bool on = !option.negated;
    if (name == "f" || name == "fail") {
        state.fail = on;
    } else if (name == "fail-with-body") {
        state.failWithBody = on;
    } else if (name == "i" || name == "include") {
        state.include = on;
    } else if (name == "J" || name == "remote-header-name") {
        state.remoteHeaderName = on;
    } else if (name == "g" || name == "globoff") {
        state.globOff = on;
    }
}

// Why curl refuses the options of one request, when it does.
std::optional<std::string> refusalOf(const CurlImportState& state) {
    if (state.refusal) {
        return state.refusal;
    }
    if (state.fail && state.failWithBody) {
        return "You must select either --fail or --fail-with-body, not both.";
    }
    if (state.include && state.remoteHeaderName) {
        return "showing headers and --remote-header-name cannot be combined.";
    }
    if (state.headMode) {
        const char* other = nullptr;
        if (state.sawUpload) {
            other = "PUT (-T, --upload-file)";
        } else if (!state.body.formRows.empty()) {
            other = "multipart formpost (-F, --form)";
        } else if (state.body.sawData && !state.getMode) {
            other = "POST (-d, --data)";
        }
        if (other != nullptr) {
            return std::string("You can only select one HTTP request method! You asked for both ") +
                   other + " and HEAD (-I, --head).";
        }
    }
    return std::nullopt;
}

// A word that names no option: the URL, when none came yet, or an extra argument; a
// word that looks like an option curl doesn't know is ignored, with a warning.
ValueUse interpretOtherWord(CurlImportState& state, std::string& word, const std::string* value) {
    if (word.starts_with('-') && text::hasAtLeastCharacters(word, 2)) {
        // curl refuses an option it doesn't know; one that might take a value
        // must not make its value the URL (a proxy's address, say).
        const bool nextWouldBeURL =
            !state.urlText && value != nullptr &&
            !(value->starts_with('-') && text::hasAtLeastCharacters(*value, 2));
        if (nextWouldBeURL && !state.unknownOption) {
            state.unknownOption = CurlParseError::unknownOptionWord(word);
        }
        state.warnings.push_back("Ignored option " + word + ".");
    } else if (!state.urlText) {
        state.urlText = std::move(word);
    } else {
        state.warnings.push_back("Ignored extra argument " + inTypographicQuotes(word) + ".");
    }
    return ValueUse::unused;
}

// One option word as the walk hands it over: the word (a handler may move from it),
// what the option table says of it, and the word after it, or null when there is none
// (a handler may move from a value it uses).
struct OptionUse {
    CurlImportState& state;
    std::string& word;
    const OptionInfo& option;
    std::string* value;
};

// An option that takes a value takes the next word whatever it is, as curl does: its
// value never becomes the URL.
ValueUse takenValue(const OptionUse& use) {
    return use.option.takesValue && use.value ? ValueUse::used : ValueUse::unused;
}

// The kinds that only change the request's state: each reads "--no-" as off.

ValueUse applySkipped(const OptionUse& use) {
    return takenValue(use);
}

ValueUse applyUnsupported(const OptionUse& use) {
    use.state.warnings.push_back("Ignored option " + withItsValue(use.word, use.option, use.value) +
                                 ".");
    return takenValue(use);
}

ValueUse applyLost(const OptionUse& use) {
    use.state.warnings.push_back("Ignored " + withItsValue(use.word, use.option, use.value) + ": " +
                                 std::string(use.option.instead));
    return takenValue(use);
}

ValueUse applyHead(const OptionUse& use) {
    use.state.headMode = !use.option.negated;
    return ValueUse::unused;
}

ValueUse applyGet(const OptionUse& use) {
    use.state.getMode = !use.option.negated;
    return ValueUse::unused;
}

ValueUse applyLocation(const OptionUse& use) {
    if (use.option.negated) {
        use.state.warnings.push_back("Ignored " + use.word + ": redirects are followed.");
    } else {
        use.state.draft.followRedirects = true;
    }
    return ValueUse::unused;
}

ValueUse applyInsecure(const OptionUse& use) {
    use.state.draft.allowInsecure = !use.option.negated;
    return ValueUse::unused;
}

// The walk splits the words at "--next" before they get here.
ValueUse applyNext(const OptionUse&) {
    return ValueUse::unused;
}

ValueUse applyCompressedFlag(const OptionUse& use) {
    use.state.compressed = !use.option.negated;
    return ValueUse::unused;
}

// "--no-digest" undoes "--digest": the scheme is named after "--" or "--no-".
ValueUse applyAuthSchemeFlag(const OptionUse& use) {
    CurlImportState& state = use.state;
    const unsigned bit = authBitOf(std::string_view(use.word).substr(use.option.negated ? 5 : 2));
    if (use.option.negated) {
        state.authBits &= ~bit;
    } else if (bit == anyBit) {
        state.authBits = anyBit;
    } else {
        state.authBits |= bit;
    }
    return ValueUse::unused;
}

// The kinds whose value is optional to them: each says whether it took the next word.

ValueUse applyTransfer(const OptionUse& use) {
    return applyTransferOption(use.state, use.word, use.option, use.value);
}

ValueUse applyData(const OptionUse& use) {
    if (use.value) {
        applyDataOption(use.state, use.word, std::move(*use.value));
        return ValueUse::used;
    }
    applyBodyOption(use.state.body, use.word, std::nullopt, use.state.warnings);
    return ValueUse::unused;
}

ValueUse applyUploadFile(const OptionUse& use) {
    CurlImportState& state = use.state;
    const std::string* value = use.value;
    state.sawUpload = state.sawUpload || value != nullptr;
    if (value && *value != ".") {
        noteNamedFile(state, use.word, *value);
    }
    if (value && mayHoldGlob(*value)) {
        // Globbed after the walk, when "-g" is known.
        state.uploadGlob = std::pair{use.word, *value};
    } else if (value) {
        applyUploadValue(state, use.word, *value);
    }
    if (!state.explicitMethod) {
        state.explicitMethod = "PUT";
    }
    return value ? ValueUse::used : ValueUse::unused;
}

// The kinds that do nothing without a value: called only with one, which they use.

ValueUse applyRequest(const OptionUse& use) {
    use.state.explicitMethod = text::uppercased(*use.value);
    return ValueUse::used;
}

ValueUse applyHeader(const OptionUse& use) {
    CurlImportState& state = use.state;
    if (use.value->starts_with('@')) {
        applyHeaderFile(state, use.word, *use.value);
        return ValueUse::used;
    }
    const std::size_t rowsBefore = state.draft.headers.size();
    parseHeaderLine(*use.value, state.draft);
    if (state.draft.headers.size() > rowsBefore) {
        noteAppendedRow(state);
    }
    return ValueUse::used;
}

ValueUse applyForm(const OptionUse& use) {
    if (use.word == "--form-string") {
        applyBodyOption(use.state.body, use.word, std::move(*use.value), use.state.warnings);
    } else {
        applyFormOption(use.state, use.word, *use.value);
    }
    return ValueUse::used;
}

ValueUse applyUser(const OptionUse& use) {
    CurlImportState& state = use.state;
    // After "--oauth2-bearer" alone, curl sends the token, not "-u".
    if ((state.authBits & bearerBit) == 0) {
        setNamedHeader(state, NamedHeader::authorization, "Basic " + base64(*use.value));
    }
    state.user = *use.value;
    return ValueUse::used;
}

ValueUse applyOAuth2Bearer(const OptionUse& use) {
    CurlImportState& state = use.state;
    setNamedHeader(state, NamedHeader::authorization, "Bearer " + *use.value);
    state.bearerRow = state.namedRows[indexOf(NamedHeader::authorization)];
    state.authBits |= bearerBit;
    return ValueUse::used;
}

ValueUse applyUserAgent(const OptionUse& use) {
    setNamedHeader(use.state, NamedHeader::userAgent, std::move(*use.value));
    return ValueUse::used;
}

ValueUse applyRefererValue(const OptionUse& use) {
    applyReferer(use.state, std::move(*use.value));
    return ValueUse::used;
}

ValueUse applyCookie(const OptionUse& use) {
    CurlImportState& state = use.state;
    std::string& value = *use.value;
    if (value.find('=') != std::string::npos) {
        // curl joins the cookies of several "-b NAME=VALUE" with ";".
        const std::optional<std::size_t> row = state.namedRows[indexOf(NamedHeader::cookie)];
        if (row && state.cookieJoined && !state.draft.headers[*row].value.empty()) {
            state.draft.headers[*row].value.append(";").append(value);
        } else {
            setNamedHeader(state, NamedHeader::cookie, std::move(value));
        }
        state.cookieJoined = true;
    } else if (value.empty()) {
        // "-b ''" turns the cookie engine on without a file: cookies a response
        // sets go on to the next hops of its redirects.
        addTransferOption(state, "--cookie", "", true);
    } else if (noteNamedFile(state, use.word, value); allowsFiles(state) && value != "-") {
        // libcurl's own cookie engine reads the file when the request goes, as
        // curl's does: both file formats, the domain, path, expiry and secure
        // rules, and the order of the cookies.
        if (readNamedFile(state, use.word, value)) {
            addTransferOption(state, "--cookie", value, true);
        }
    } else if (allowsFiles(state) && value == "-") {
        warnAboutStandardInput(state, use.word, value);
    } else {
        state.warnings.push_back(
            "Cookies are read from file " + inTypographicQuotes(value) +
            ", which isn't supported. Add a Cookie header instead." +
            (allowsFiles(state) ? std::string() : std::string(allowFilesHint)));
    }
    return ValueUse::used;
}

ValueUse applyMaxTime(const OptionUse& use) {
    // "-m 0" is no limit, as curl reads it.
    if (const auto seconds = readSeconds(*use.value)) {
        use.state.draft.timeout = *seconds == 0 ? HUGE_VAL : *seconds;
    }
    return ValueUse::used;
}

ValueUse applyURL(const OptionUse& use) {
    std::string& value = *use.value;
    if (value.size() > 1 && value.starts_with('@')) {
        applyURLFile(use.state, use.word, value);
    } else {
        use.state.urlText = std::move(value);
        use.state.urlsFromFile.clear();
    }
    return ValueUse::used;
}

ValueUse applyURLQuery(const OptionUse& use) {
    applyURLQueryOption(use.state, *use.value);
    return ValueUse::used;
}

// How each kind of option is applied: one row per kind, in the order of `OptionKind`.
struct KindHandler {
    OptionKind kind;
    bool needsValue;  // without a value the option does nothing
    ValueUse (*apply)(const OptionUse&);
};

constexpr KindHandler kindHandlers[] = {
    {OptionKind::request, true, applyRequest},
    {OptionKind::header, true, applyHeader},
    {OptionKind::data, false, applyData},
    {OptionKind::form, true, applyForm},
    {OptionKind::user, true, applyUser},
    {OptionKind::oauth2Bearer, true, applyOAuth2Bearer},
    {OptionKind::userAgent, true, applyUserAgent},
    {OptionKind::referer, true, applyRefererValue},
    {OptionKind::cookie, true, applyCookie},
    {OptionKind::head, false, applyHead},
    {OptionKind::get, false, applyGet},
    {OptionKind::location, false, applyLocation},
    {OptionKind::insecure, false, applyInsecure},
    {OptionKind::maxTime, true, applyMaxTime},
    {OptionKind::url, true, applyURL},
    {OptionKind::uploadFile, false, applyUploadFile},
    {OptionKind::urlQuery, true, applyURLQuery},
    {OptionKind::authScheme, false, applyAuthSchemeFlag},
    {OptionKind::compressed, false, applyCompressedFlag},
    {OptionKind::next, false, applyNext},
    {OptionKind::skipped, false, applySkipped},
    {OptionKind::unsupported, false, applyUnsupported},
    {OptionKind::lost, false, applyLost},
    {OptionKind::transfer, false, applyTransfer},
};

constexpr bool handlersFollowTheKinds() {
    for (std::size_t i = 0; i < std::size(kindHandlers); ++i) {
        if (static_cast<std::size_t>(kindHandlers[i].kind) != i) {
            return false;
        }
    }
    return std::size(kindHandlers) == static_cast<std::size_t>(OptionKind::transfer) + 1;
}
static_assert(handlersFollowTheKinds(), "every OptionKind has its handler, in order");

// Applies one word. `value` is the word after it, or null when there is none; a value
// that is used may be moved from.
ValueUse interpretWord(CurlImportState& state, std::string& word, std::string* value) {
    const OptionInfo* option = findOption(word);
    if (option == nullptr) {
        return interpretOtherWord(state, word, value);
    }
    noteRefusalFlag(state, word, *option);
    const KindHandler& handler = kindHandlers[static_cast<std::size_t>(option->kind)];
    if (handler.needsValue && value == nullptr) {
        return ValueUse::unused;
    }
    return handler.apply(OptionUse{state, word, *option, value});
}

// Whether `name` is a URL scheme's name: a letter, then letters, digits, "+", "-", ".".
bool isSchemeName(std::string_view name) {
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// "--name=value", the form current curl takes for an option that takes a value
// ("--header=X-A: 1"): the option's word and its value. None for any other word.
std::optional<std::pair<std::string, std::string>> longWithValue(std::string_view word) {
    const std::size_t equals = word.find('=');
    if (!word.starts_with("--") || equals == std::string_view::npos ||
        findOption(word) != nullptr) {
        return std::nullopt;
    }
    const OptionInfo* option = findOption(word.substr(0, equals));
    if (option == nullptr || !option->takesValue) {
        return std::nullopt;
    }
    return std::pair{std::string(word.substr(0, equals)), std::string(word.substr(equals + 1))};
}

// Walks the words after "curl". A group of short options is interpreted flag by
// flag without building its word list; its last flag may take the next word.
// Walks from `first` (the word after curl) to the end or to "--next", whose index
// it gives back.
std::size_t walkWords(CurlImportState& state, std::vector<std::string>& words, std::size_t first) {
    for (std::size_t i = first; i < words.size(); ++i) {
        std::string* next = i + 1 < words.size() ? &words[i + 1] : nullptr;
        if (const OptionInfo* option = findOption(words[i]);
            option != nullptr && option->kind == OptionKind::next) {
            return i;
        }
        if (std::optional<std::pair<std::string, std::string>> split = longWithValue(words[i])) {
            interpretWord(state, split->first, &split->second);
            continue;
        }
        if (!isGroupedShortOptions(words[i])) {
            if (interpretWord(state, words[i], next) == ValueUse::used) {
                ++i;
            }
            continue;
        }
        bool usedNext = false;
        std::string option;
        forEachShortFlag(words[i], [&](const ShortFlag& flag) {
            option.assign(flag.option);
            if (flag.value) {
                std::string attached(*flag.value);
                interpretWord(state, option, &attached);
            } else if (flag.isLast && next != nullptr) {
                // Only a value letter can take a value, and one always ends its group.
                usedNext = interpretWord(state, option, next) == ValueUse::used;
            } else {
                interpretWord(state, option, nullptr);
            }
        });
        if (usedNext) {
            ++i;
        }
    }
    return words.size();
}

// The words of `text`, read as UTF-8 with ill-formed sequences as U+FFFD, as the shell
// it was copied for splits them, with that shell and the variable references left.
std::expected<ShellWords, CurlParseError> wordsOf(std::string_view text) {
    return isUTF8(text) ? splitPastedCommand(text) : splitPastedCommand(text::repairUTF8(text));
}

// A variable reference that stayed in the words as written, or that `--env` replaced.
struct LiteralReference {
    std::size_t word = 0;
    std::string name;
    std::string asWritten;  // "$NAME" or "${NAME}"
    bool unset = false;     // looked up in the environment, and not there
    bool replaced = false;  // its value from the environment stands in its place
};

// With `expandEnvironment`, replaces each reference whose variable is set with its
// value, as text: a value with blanks or quotes stays inside its word, as the shell
// leaves it inside double quotes. Gives every reference, in order, each marked replaced or not.
std::vector<LiteralReference> expandReferences(std::vector<std::string>& words,
                                               const std::vector<VariableReference>& references,
                                               const ImportOptions& options) {
    std::vector<LiteralReference> left;
    // Later references in a word are replaced first, so earlier ranges stay valid.
    for (auto it = references.rbegin(); it != references.rend(); ++it) {
        std::string& word = words[it->word];
        std::optional<std::string> value;
        if (options.expandEnvironment) {
            if (options.environment) {
                value = options.environment(it->name);
            } else if (const char* found = std::getenv(it->name.c_str())) {
                value = std::string(found);
            }
        }
        if (value) {
            left.push_back(
                LiteralReference{.word = it->word,
                                 .name = it->name,
                                 .asWritten = word.substr(it->begin, it->end - it->begin),
                                 .replaced = true});
            word.replace(it->begin, it->end - it->begin, *value);
            continue;
        }
        left.push_back(LiteralReference{.word = it->word,
                                        .name = it->name,
                                        .asWritten = word.substr(it->begin, it->end - it->begin),
                                        .unset = options.expandEnvironment});
    }
    std::reverse(left.begin(), left.end());
    return left;
}

// One warning per variable name among the references in words [first, end): a
// replaced one is named without its value, so that what went out is known.
void warnAboutReferences(const std::vector<LiteralReference>& references, std::size_t first,
                         std::size_t end, std::vector<std::string>& warnings) {
    std::vector<std::string_view> named;
    for (const LiteralReference& reference : references) {
        if (reference.word < first || reference.word >= end ||
            std::find(named.begin(), named.end(), reference.name) != named.end()) {
            continue;
        }
        named.push_back(reference.name);
        if (reference.replaced) {
            warnings.push_back("Put the value of " + reference.name +
                               " from the environment in place of " +
                               inTypographicQuotes(reference.asWritten) + " (--env).");
            continue;
        }
        warnings.push_back(
            "Sent " + inTypographicQuotes(reference.asWritten) + " as written: " +
            (reference.unset ? reference.name + " isn't set in the environment."
                             : std::string("the shell would have put the variable's value there. "
                                           "Use --env to take it from the environment.")));
    }
}

bool isCurlWord(std::string_view word) {
    return text::equalsIgnoringASCIICase(word, "curl") ||
           text::equalsIgnoringASCIICase(word, "curl.exe");
}

// A shell prompt copied from documentation along with the command ("$ curl ...",
// "% curl ...", "PS C:\\Users\\me> curl.exe ...") is dropped, and said so.
// Gives the number of words dropped.
std::size_t dropShellPrompt(std::vector<std::string>& words, std::vector<std::string>& warnings) {
    if (words.size() >= 2 && (words[0] == "$" || words[0] == "%" || words[0] == ">") &&
        isCurlWord(words[1])) {
        warnings.push_back("Ignored the shell prompt " + inTypographicQuotes(words[0]) +
                           " before curl.");
        words.erase(words.begin());
        return 1;
    }
    if (words.size() >= 3 && words[0] == "PS" && words[1].ends_with('>') && isCurlWord(words[2])) {
        warnings.push_back("Ignored the PowerShell prompt before curl.");
        words.erase(words.begin(), words.begin() + 2);
        return 2;
    }
    return 0;
}

// curl uploads "-T path" to a URL with no file name of its own ("h.test",
// "h.test/dir/") under the path's last part.
void appendUploadName(std::string& urlText, std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t authority = urlText.find("://") + 3;
    const std::size_t end = std::min(urlText.find_first_of("?#", authority), urlText.size());
    const std::size_t pathStart = std::min(urlText.find('/', authority), end);
    if (name.empty() || (pathStart != end && urlText[end - 1] != '/')) {
        return;
    }
    std::string piece(pathStart == end ? "/" : "");
    piece.append(percentEncodeUnreserved(name));
    urlText.insert(end, piece);
}

}  // namespace

namespace {

// The request `state` describes, sent to `urlWritten` (the URL as the command wrote
// it, or one expansion of its glob).
ParsedCurl finishRequest(CurlImportState state, const std::string& urlWritten) {
    const std::string_view trimmed = text::trimWhitespace(urlWritten);
    std::string urlText;
    if (const std::size_t colon = trimmed.find(":/"); colon != std::string_view::npos &&
                                                      trimmed.substr(colon, 3) != "://" &&
                                                      isSchemeName(trimmed.substr(0, colon))) {
        // "http:/h.test/x": curl's URL parser takes one slash for two.
        urlText.append(trimmed.substr(0, colon)).append("://").append(trimmed.substr(colon + 2));
    } else if (trimmed.find("://") == std::string_view::npos) {
        urlText.reserve(trimmed.size() + 7);
        urlText.append("http://").append(trimmed);
    } else {
        urlText = std::string(trimmed);
    }
    if (state.uploadPath) {
        appendUploadName(urlText, *state.uploadPath);
    }

    RequestDraft& draft = state.draft;
    FinishedBody finished =
        finishBody(std::move(state.body), draft, std::move(urlText),
                   state.getMode ? GetMode::on : GetMode::off, state.warnings,
                   state.options && state.options->bodyAsWritten ? BodyLayout::asWritten
                                                                 : BodyLayout::reindentJSON);
    if (state.explicitMethod) {
        draft.method = std::move(*state.explicitMethod);
    } else if (state.headMode) {
        draft.method = "HEAD";
    } else if (state.getMode && draft.bodyMode != BodyMode::multipart &&
               std::none_of(draft.transferOptions.begin(), draft.transferOptions.end(),
                            [](const TransferOption& o) { return o.option == "--upload-file"; })) {
        // -G leaves a form's POST and an upload's PUT as they are, as curl does.
        draft.method = "GET";
    } else {
        draft.method = std::string(finished.defaultMethod);
    }
    draft.url = std::move(finished.urlText);
    syncParamsFromURL(draft);
    applyAuthScheme(state);
    applyCompressed(state);
    dropYieldingRows(state);
    // A word from $'…' may hold any bytes; a warning that quotes it is still text.
    for (std::string& warning : state.warnings) {
        if (!isUTF8(warning)) {
            warning = text::repairUTF8(warning);
        }
    }
    return ParsedCurl{.draft = std::move(draft),
                      .warnings = std::move(state.warnings),
                      .files = std::move(state.files)};
}

// The refusal of a command that would make `count` requests (SIZE_MAX: more than can
// be counted), past `limit`: how to allow them, and the other ways out.
CurlParseError tooManyRequests(const std::string& what, std::size_t count, std::size_t limit) {
    const std::string countText =
        count == SIZE_MAX ? "more than " + std::to_string(count - 1) : std::to_string(count);
    const std::string allow =
        count <= maximumAllowedRequests
            ? "Run with --max-requests " + countText + " to send them all, narrow"
            : "Narrow";
    return CurlParseError::refusal(what + " makes " + countText + " requests, more than the " +
                                   std::to_string(limit) + " Sablewick sends from one command. " +
                                   allow +
                                   " the ranges or lists, or add -g (--globoff) to send the "
                                   "text as written.");
}

// The texts `value` globs into, as curl globs it unless "-g" was given. A glob curl
// would refuse is taken as written, with a warning; one that makes too many requests
// refuses the command.
std::expected<std::vector<std::string>, CurlParseError> globbed(CurlImportState& state,
                                                                std::string_view what,
                                                                const std::string& value) {
    if (state.globOff || !mayHoldGlob(value)) {
        return std::vector<std::string>{value};
    }
    const std::size_t limit = state.options->maximumRequests;
    GlobExpansion expansion = expandGlob(value, limit);
    switch (expansion.outcome) {
        case GlobExpansion::Outcome::expanded:
            return std::move(expansion.texts);
        case GlobExpansion::Outcome::invalid:
            state.warnings.push_back("Sent " + std::string(what) + " " +
                                     inTypographicQuotes(value) +
                                     " as written: curl would refuse its brackets or braces (" +
                                     expansion.problem + ") unless -g (--globoff) is given.");
            return std::move(expansion.texts);
        case GlobExpansion::Outcome::tooMany:
            break;
    }
    return std::unexpected(
        tooManyRequests("the glob in " + std::string(what) + " " + inTypographicQuotes(value),
                        expansion.count, limit));
}

// The requests of the words from `first` to "--next" or the end (one per expansion of
// a globbed URL or upload path); `first` moves past them (and past "--next").
std::expected<void, CurlParseError> importRequest(std::vector<std::string>& words,
                                                  std::size_t& first,
                                                  std::vector<std::string> warnings,
                                                  const std::vector<LiteralReference>& references,
                                                  const ImportOptions& options,
                                                  std::vector<ParsedCurl>& requests) {
    CurlImportState state;
    state.options = &options;
    // Without "-m" there is no limit on the whole transfer, as in curl; a transfer that
    // stalls ends all the same (the transport's low-speed limit).
    state.draft.timeout = HUGE_VAL;
    state.warnings = std::move(warnings);
    const std::size_t end = walkWords(state, words, first);
    warnAboutReferences(references, first, end, state.warnings);
    first = end + 1;
    if (state.unknownOption) {
        return std::unexpected(*std::move(state.unknownOption));
    }
    if (std::optional<std::string> refusal = refusalOf(state)) {
        return std::unexpected(CurlParseError::refusal(*std::move(refusal)));
    }
    if (state.fileError) {
        return std::unexpected(*std::move(state.fileError));
    }
    if (!state.urlText || text::trimWhitespace(*state.urlText).empty()) {
        return std::unexpected(CurlParseError::missingURL);
    }
    auto urls = state.urlsFromFile.empty()
                    ? globbed(state, "the URL", *state.urlText)
                    : std::expected<std::vector<std::string>, CurlParseError>(state.urlsFromFile);
    if (!urls) {
        return std::unexpected(urls.error());
    }
    const std::size_t limit = options.maximumRequests;
    if (urls->size() > limit) {
        return std::unexpected(tooManyRequests("the URL file", urls->size(), limit));
    }
    std::vector<CurlImportState> uploads;
    if (state.uploadGlob) {
        const auto [option, value] = *std::move(state.uploadGlob);
        state.uploadGlob.reset();
        auto paths = globbed(state, "the upload path", value);
        if (!paths) {
            return std::unexpected(paths.error());
        }
        if (paths->size() * urls->size() > limit) {
            return std::unexpected(tooManyRequests("the globs of the upload path and the URL",
                                                   paths->size() * urls->size(), limit));
        }
        for (const std::string& path : *paths) {
            CurlImportState upload = state;
            applyUploadValue(upload, option, state.globOff ? value : path);
            if (upload.fileError) {
                return std::unexpected(*std::move(upload.fileError));
            }
            uploads.push_back(std::move(upload));
        }
    } else {
        uploads.push_back(std::move(state));
    }
    // curl's order: each upload path, and for each, every URL.
    // The last request takes the state itself: a large body is never copied for one.
    for (std::size_t u = 0; u < uploads.size(); ++u) {
        for (std::size_t k = 0; k < urls->size(); ++k) {
            const bool last = u + 1 == uploads.size() && k + 1 == urls->size();
            requests.push_back(last ? finishRequest(std::move(uploads[u]), (*urls)[k])
                                    : finishRequest(uploads[u], (*urls)[k]));
        }
    }
    return {};
}

// Every request of one command: "--next" starts another one.
std::expected<void, CurlParseError> importCommand(std::string_view text,
                                                  std::vector<ParsedCurl>& requests,
                                                  const ImportOptions& options) {
    auto split = wordsOf(text);
    if (!split) {
        return std::unexpected(split.error());
    }
    const ShellForm shell = split->shell;
    std::vector<std::string>* words = &split->words;
    std::vector<LiteralReference> references = expandReferences(*words, split->references, options);
    std::vector<std::string> warnings;
    const std::size_t dropped = dropShellPrompt(*words, warnings);
    std::erase_if(references, [&](const LiteralReference& r) { return r.word < dropped; });
    for (LiteralReference& reference : references) {
        reference.word -= dropped;
    }
    if (words->empty() || !isCurlWord(words->front())) {
        return std::unexpected(CurlParseError::notCurl);
    }
    std::size_t first = 1;
    // "--next" as the last word starts nothing: curl sends what came before it.
    while (first <= words->size() && !(first == words->size() && first > 1)) {
        const std::size_t before = requests.size();
        auto imported =
            importRequest(*words, first, std::move(warnings), references, options, requests);
        warnings.clear();
        if (!imported) {
            return std::unexpected(imported.error());
        }
        for (std::size_t i = before; i < requests.size(); ++i) {
            requests[i].shell = shell;
        }
    }
    return {};
}

}  // namespace

std::expected<std::vector<ParsedCurl>, CurlParseError> parseCurlCommands(
    std::string_view text, const ImportOptions& options) {
    std::vector<ParsedCurl> requests;
    const std::vector<std::string_view> commands = splitPaste(text);
    if (commands.size() <= 1) {
        // One command (its trailing ";" left out), or none (a blank paste).
        const std::string_view command = commands.empty() ? text : commands.front();
        if (auto imported = importCommand(command, requests, options); !imported) {
            return std::unexpected(imported.error());
        }
        if (requests.size() > 1) {
            for (ParsedCurl& request : requests) {
                request.command = std::string(text::trimWhitespaceAndNewlines(command));
            }
        }
        return requests;
    }
    // Another program's command in the paste ("wget ...", "cd dir") is skipped with a
    // warning on the next request (or the last one), and the rest still runs.
    std::vector<std::string> skipped;
    for (const std::string_view command : commands) {
        const std::size_t before = requests.size();
        if (auto imported = importCommand(command, requests, options); !imported) {
            if (imported.error() != CurlParseError::notCurl) {
                return std::unexpected(imported.error());
            }
            auto words = wordsOf(command);
            if (words && !words->words.empty()) {
                // The command's words may hold any bytes; the warning is still text.
                std::string warning =
                    "Skipped the command " +
                    inTypographicQuotes(text::trimWhitespaceAndNewlines(command)) + ": " +
                    inTypographicQuotes(words->words.front()) + " isn't curl.";
                skipped.push_back(isUTF8(warning) ? std::move(warning) : text::repairUTF8(warning));
            }
            continue;
        }
        for (std::size_t i = before; i < requests.size(); ++i) {
            requests[i].command = std::string(text::trimWhitespaceAndNewlines(command));
        }
        if (requests.size() > before && !skipped.empty()) {
            std::vector<std::string>& warnings = requests[before].warnings;
            warnings.insert(warnings.begin(), skipped.begin(), skipped.end());
            skipped.clear();
        }
    }
    if (requests.empty()) {
        return std::unexpected(CurlParseError::notCurl);
    }
    std::vector<std::string>& last = requests.back().warnings;
    last.insert(last.end(), skipped.begin(), skipped.end());
    return requests;
}

std::expected<ParsedCurl, CurlParseError> parseCurlCommand(std::string_view text,
                                                           const ImportOptions& options) {
    auto requests = parseCurlCommands(text, options);
    if (!requests) {
        return std::unexpected(requests.error());
    }
    ParsedCurl first = std::move(requests->front());
    if (requests->size() > 1) {
        const std::size_t more = requests->size() - 1;
        first.warnings.push_back("Ignored " + std::to_string(more) + " more request" +
                                 (more == 1 ? "" : "s") + " after the first.");
    }
    return first;
}

std::vector<NamedLocalFile> localFilesNamed(std::string_view text) {
    std::vector<NamedLocalFile> files;
    auto requests = parseCurlCommands(text);
    if (requests) {
        for (ParsedCurl& request : *requests) {
            std::move(request.files.begin(), request.files.end(), std::back_inserter(files));
        }
    }
    return files;
}

}  // namespace sablewick

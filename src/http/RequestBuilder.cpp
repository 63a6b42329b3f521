// RequestBuilder.cpp: URL repair and parsing, header assembly, multipart bodies and file reads.
#include "http/RequestBuilder.h"

#include "http/HostNames.h"
#include "model/Text.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace sablewick {

namespace {

/// The transport takes the timeout in milliseconds as a C long; keep the largest
/// accepted timeout finite and far from overflow (about 24.8 days).
constexpr double maximumTimeout = 2147483.647;

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c + 32);
        }
    }
    return out;
}

/// A CR or LF would end the field early and let the rest pose as further fields or a
/// second request; a NUL cuts the field short in C string handling.
bool holdsLineBreakOrNUL(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

/// HTTP methods are tokens; anything else would break or forge the request line.
bool isHTTPToken(std::string_view text) {
    static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               extra.find(c) != std::string_view::npos;
    });
}

struct URLDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlStringDeleter {
    void operator()(char* text) const { curl_free(text); }
};

double clampedTimeout(double seconds) {
    if (std::isnan(seconds)) {
        return 1.0;
    }
    return std::clamp(seconds, 1.0, maximumTimeout);
}

std::optional<std::string> homeOfCurrentUser() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::string(home);
    }
    std::array<char, 16384> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return std::string(found->pw_dir);
    }
    return std::nullopt;
}

std::optional<std::string> homeOfUser(const std::string& user) {
    std::array<char, 16384> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return std::string(found->pw_dir);
    }
    return std::nullopt;
}

enum class FileRead { done, unreadable, notRegular, tooLarge };

struct FileDescriptor {
    int fd;
    ~FileDescriptor() { ::close(fd); }
};

/// Appends the whole file to `out`, straight into the body buffer so it is copied once.
/// Only a regular file of at most `maximumFormFileSize` is read: a device or a pipe may
/// never end (/dev/zero), and a larger file would have to be held in memory whole. A file
/// that grows past the limit while it is read is refused too.
FileRead appendFile(const std::string& path, std::string& out) {
    // The system reads a path only up to a NUL byte, so such a path names another file.
    if (path.find('\0') != std::string::npos) {
        return FileRead::unreadable;
    }
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return FileRead::unreadable;
    }
    FileDescriptor file{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return FileRead::unreadable;
    }
    if (!S_ISREG(info.st_mode)) {
        return FileRead::notRegular;
    }
    if (std::uint64_t(info.st_size) > maximumFormFileSize) {
        return FileRead::tooLarge;
    }
    const std::size_t start = out.size();
    std::size_t length = 0;
    // One byte more than the size, so that the read that finds the end needs no growth.
    std::size_t room = std::size_t(info.st_size) + 1;
    for (;;) {
        if (out.size() < start + length + room) {
            out.resize(start + length + room);
        }
        ssize_t got = ::read(fd, out.data() + start + length, room);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            out.resize(start);
            return FileRead::unreadable;
        }
        if (got == 0) {
            break;
        }
        length += std::size_t(got);
        if (length > maximumFormFileSize) {
            out.resize(start);
            return FileRead::tooLarge;
        }
        room = std::max<std::size_t>(65536, length);
    }
    out.resize(start + length);
    return FileRead::done;
}

std::string_view lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    auto slash = path.rfind('/');
    return slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

/// A name that only starts with a dot (".env") has no extension.
std::string_view pathExtension(std::string_view fileName) {
    auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    return fileName.substr(dot + 1);
}

using MIMETable = std::unordered_map<std::string, std::string>;

/// The common types, for systems without a media-type registry.
MIMETable builtInMIMETypes() {
    return {
        {"json", "application/json"}, {"xml", "application/xml"},
        {"txt", "text/plain"},        {"text", "text/plain"},
        {"html", "text/html"},        {"htm", "text/html"},
        {"css", "text/css"},          {"csv", "text/csv"},
        {"js", "text/javascript"},    {"mjs", "text/javascript"},
        {"md", "text/markdown"},      {"yaml", "application/yaml"},
        {"yml", "application/yaml"},  {"pdf", "application/pdf"},
        {"zip", "application/zip"},   {"gz", "application/gzip"},
        {"tar", "application/x-tar"}, {"png", "image/png"},
        {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},         {"webp", "image/webp"},
        {"svg", "image/svg+xml"},     {"ico", "image/vnd.microsoft.icon"},
        {"bmp", "image/bmp"},         {"tif", "image/tiff"},
        {"tiff", "image/tiff"},       {"mp3", "audio/mpeg"},
        {"wav", "audio/wav"},         {"mp4", "video/mp4"},
        {"mov", "video/quicktime"},   {"webm", "video/webm"},
        {"wasm", "application/wasm"},
    };
}

/// /etc/mime.types lines read "type ext ext ...". An extension listed for several types
/// keeps the first, as other readers of the file do.
MIMETable loadMIMETypes() {
    std::ifstream file("/etc/mime.types");
    if (!file) {
        return builtInMIMETypes();
    }
    MIMETable table;
    std::string line;
    while (std::getline(file, line)) {
        if (auto hash = line.find('#'); hash != std::string::npos) {
            line.resize(hash);
        }
        std::istringstream words(line);
        std::string type;
        std::string extension;
        if (!(words >> type)) {
            continue;
        }
        while (words >> extension) {
            table.emplace(asciiLowercased(extension), type);
        }
    }
    return table.empty() ? builtInMIMETypes() : table;
}

}  // namespace

std::expected<std::string, URLProblem> sendableURL(const std::string& text, bool pathAsIs) {
    // libcurl reads the text only up to a NUL byte, which would send what comes
    // before it as if it were the whole URL.
    if (text.find('\0') != std::string::npos) {
        return std::unexpected(URLProblem::malformed);
    }
    std::unique_ptr<CURLU, URLDeleter> url(curl_url());
    if (!url) {
        throw std::bad_alloc();
    }
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(),
                     CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE |
                         (pathAsIs ? CURLU_PATH_AS_IS : 0U)) != CURLUE_OK) {
        return std::unexpected(URLProblem::malformed);
    }
    char* host = nullptr;
    if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        return std::unexpected(URLProblem::malformed);
    }
    std::unique_ptr<char, CurlStringDeleter> hostHolder(host);
    if (host[0] == '\0') {
        return std::unexpected(URLProblem::malformed);
    }
    // The parser keeps a non-ASCII host as it is, and libcurl's own conversion of it
    // fails at send time; the name goes out in its ASCII form instead, as browsers
    // send it.
    auto ascii = asciiHostName(host);
    if (!ascii) {
        return std::unexpected(URLProblem::hostName);
    }
    if (*ascii != host && curl_url_set(url.get(), CURLUPART_HOST, ascii->c_str(), 0) != CURLUE_OK) {
        return std::unexpected(URLProblem::hostName);
    }
    char* whole = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &whole, 0) != CURLUE_OK) {
        return std::unexpected(URLProblem::malformed);
    }
    std::unique_ptr<char, CurlStringDeleter> wholeHolder(whole);
    std::string sendable(whole);
    // The parser drops an empty query ("h.test/x?"); curl sends the "?" as written.
    const std::size_t fragment = std::min(text.find('#'), text.size());
    const std::size_t mark = text.find('?');
    if (mark != std::string::npos && mark + 1 == fragment &&
        sendable.find('?') == std::string::npos) {
        sendable.insert(std::min(sendable.find('#'), sendable.size()), "?");
    }
    return sendable;
}

/// The host of `url` as the parser reads it (for naming it in an error).
static std::string hostOf(const std::string& url) {
    std::unique_ptr<CURLU, URLDeleter> handle(curl_url());
    char* host = nullptr;
    if (!handle || url.find('\0') != std::string::npos ||
        curl_url_set(handle.get(), CURLUPART_URL, url.c_str(),
                     CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) != CURLUE_OK ||
        curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        return {};
    }
    std::unique_ptr<char, CurlStringDeleter> hostHolder(host);
    return std::string(host);
}

void addHeaderField(PreparedRequest& request, std::string_view name, std::string_view value) {
    for (HeaderField& field : request.headers) {
        if (equalsIgnoringASCIICase(field.name, name)) {
            field.value.append(", ").append(value);
            return;
        }
    }
    request.headers.push_back({std::string(name), std::string(value)});
}

void setHeaderField(PreparedRequest& request, std::string_view name, std::string_view value) {
    auto same = [&](const HeaderField& field) { return equalsIgnoringASCIICase(field.name, name); };
    auto first = std::find_if(request.headers.begin(), request.headers.end(), same);
    if (first == request.headers.end()) {
        request.headers.push_back({std::string(name), std::string(value)});
        return;
    }
    first->value = value;
    request.headers.erase(std::remove_if(first + 1, request.headers.end(), same),
                          request.headers.end());
}

std::string expandTilde(std::string_view path) {
    if (path.empty() || path.front() != '~') {
        return std::string(path);
    }
    auto slash = path.find('/');
    std::string_view user = path.substr(1, slash == std::string_view::npos ? path.npos : slash - 1);
    std::string_view rest =
        slash == std::string_view::npos ? std::string_view{} : path.substr(slash);
    auto home = user.empty() ? homeOfCurrentUser() : homeOfUser(std::string(user));
    if (!home) {
        return std::string(path);
    }
    // "~/x" with HOME "/" must give "/x", not "//x".
    if (!rest.empty() && home->size() > 1 && home->back() == '/') {
        home->pop_back();
    } else if (!rest.empty() && *home == "/") {
        home->clear();
    }
    return *home + std::string(rest);
}

std::string mimeTypeForExtension(std::string_view extension) {
    static const MIMETable table = loadMIMETypes();
    if (!extension.empty()) {
        if (auto found = table.find(asciiLowercased(extension)); found != table.end()) {
            return found->second;
        }
    }
    return "application/octet-stream";
}

namespace {

// A name or file name in a part's Content-Disposition line, quoted as curl writes it:
// a double quote, CR and LF percent-encoded, so the line stays one line and the
// quoted string closes where it should.
std::string dispositionValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '"':
                out.append("%22");
                break;
            case '\r':
                out.append("%0D");
                break;
            case '\n':
                out.append("%0A");
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// A part's content in its transfer encoding, as curl encodes it: base64 in lines of 76
// characters, quoted-printable in lines of 76 with soft breaks (a CRLF kept, every other
// control byte, "=" and a blank before a line end escaped); the other encodings send
// the bytes as they are. Absent when "7bit" meets a byte above 127.
std::optional<std::string> encodedPartContent(std::string_view content,
                                              const std::optional<std::string>& encoder) {
    static constexpr std::string_view hex = "0123456789ABCDEF";
    if (!encoder || *encoder == "8bit" || *encoder == "binary") {
        return std::string(content);
    }
    if (*encoder == "7bit") {
        if (std::ranges::any_of(content, [](char c) { return (c & 0x80) != 0; })) {
            return std::nullopt;
        }
        return std::string(content);
    }
    std::string out;
    if (*encoder == "base64") {
        static constexpr std::string_view digits =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::size_t column = 0;
        for (std::size_t i = 0; i < content.size(); i += 3) {
            if (column == 76) {
                out.append("\r\n");
                column = 0;
            }
            const std::size_t n = std::min<std::size_t>(3, content.size() - i);
            std::uint32_t bits = 0;
            for (std::size_t k = 0; k < 3; ++k) {
                bits = (bits << 8) | (k < n ? static_cast<unsigned char>(content[i + k]) : 0U);
            }
            for (std::size_t k = 0; k < 4; ++k) {
                out.push_back(k <= n ? digits[(bits >> (18 - 6 * k)) & 0x3F] : '=');
            }
            column += 4;
        }
        return out;
    }
    // quoted-printable
    const auto lineEndAt = [&](std::size_t i) {
        return i >= content.size() || content.substr(i).starts_with("\r\n");
    };
    std::size_t column = 0;
    for (std::size_t i = 0; i < content.size(); ++i) {
        const auto c = static_cast<unsigned char>(content[i]);
        std::string piece;
        if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') {
            piece = "\r\n";
        } else if ((c >= 33 && c <= 126 && c != '=') ||
                   ((c == ' ' || c == '\t') && !lineEndAt(i + 1))) {
            piece.push_back(static_cast<char>(c));
        } else {
            piece = {'=', hex[c >> 4], hex[c & 0xF]};
        }
        // A line holds 76 characters at most, the "=" of a soft break included; a CRLF
        // ends it anyway.
        if (piece != "\r\n" && column + piece.size() > 75) {
            out.append("=\r\n");
            column = 0;
        }
        out.append(piece);
        column += piece.size();
        if (piece == "\r\n") {
            ++i;
            column = 0;
        }
    }
    return out;
}

// The header lines a part adds after its Content-Disposition and Content-Type.
void appendPartHeaders(std::string& body, const FormField& field) {
    if (field.encoder) {
        body.append("Content-Transfer-Encoding: ").append(*field.encoder).append("\r\n");
    }
    for (const std::string& line : field.partHeaders) {
        body.append(line).append("\r\n");
    }
}

}  // namespace

namespace {

// A row with nothing in it (no name, no text, no file, no settings), as an editor's empty
// last row is: left out, so that a saved draft never sends an empty part by accident.
// A nameless row that holds anything is a part without a name, as curl sends `-F '=b'`.
bool isBlankRow(const FormField& field) {
    return field.name.empty() && field.value.empty() && !field.isFile && !field.contentType &&
           !field.fileName && field.partHeaders.empty() && !field.encoder;
}

// One part of a form: its header lines and its content, the part's name left out when
// it has none (curl names no part it wasn't given a name for, and a file nested in a
// field's "multipart/mixed" part goes by its file name alone).
std::optional<HTTPClientError> appendPart(std::string& body, const FormField& field,
                                          std::string_view disposition, bool named) {
    body.append("Content-Disposition: ").append(disposition);
    if (named && !field.name.empty()) {
        body.append("; name=\"").append(dispositionValue(field.name)).append("\"");
    }
    if (!field.isFile && !field.fileName) {
        if (field.contentType) {
            body.append("\r\nContent-Type: ").append(*field.contentType);
        }
        body.append("\r\n");
    } else {
        const std::string path = field.isFile ? expandTilde(field.value) : std::string();
        const std::string_view fileName =
            field.fileName ? std::string_view(*field.fileName) : lastPathComponent(path);
        body.append("; filename=\"").append(dispositionValue(fileName)).append("\"\r\n");
        body.append("Content-Type: ")
            .append(field.contentType ? *field.contentType
                                      : mimeTypeForExtension(pathExtension(fileName)))
            .append("\r\n");
    }
    appendPartHeaders(body, field);
    body.append("\r\n");
    std::string content;
    if (!field.isFile) {
        // Text, sent as it is or as a file of the name it declares.
        content = field.value;
    } else {
        const std::string path = expandTilde(field.value);
        switch (appendFile(path, content)) {
            case FileRead::done:
                break;
            case FileRead::unreadable:
                return HTTPClientError{HTTPClientError::Case::unreadableFile, path};
            case FileRead::notRegular:
                return HTTPClientError{HTTPClientError::Case::notRegularFile, path};
            case FileRead::tooLarge:
                return HTTPClientError{HTTPClientError::Case::fileTooLarge, path};
        }
    }
    std::optional<std::string> encoded = encodedPartContent(content, field.encoder);
    if (!encoded) {
        // "7bit" promises no byte above 127.
        return HTTPClientError{HTTPClientError::Case::invalidHeader, "Content-Transfer-Encoding"};
    }
    body.append(*encoded);
    return std::nullopt;
}

}  // namespace

std::expected<std::string, HTTPClientError> buildMultipartBody(std::span<const FormField> fields,
                                                               std::string_view boundary,
                                                               std::string_view disposition) {
    std::string body;
    for (std::size_t i = 0; i < fields.size();) {
        const FormField& field = fields[i];
        std::size_t end = i + 1;
        while (end < fields.size() && nestsWithPrevious(fields[end - 1], fields[end])) {
            ++end;
        }
        body.append("--").append(boundary).append("\r\n");
        if (end - i == 1) {
            if (std::optional<HTTPClientError> error = appendPart(body, field, disposition, true)) {
                return std::unexpected(*error);
            }
        } else {
            // The files of one field: one part of that name, "multipart/mixed", with a
            // part per file inside, each an attachment known by its file name.
            const std::string inner = "Mirelet-" + UUID::random().text();
            body.append("Content-Disposition: ").append(disposition);
            if (!field.name.empty()) {
                body.append("; name=\"").append(dispositionValue(field.name)).append("\"");
            }
            body.append("\r\nContent-Type: multipart/mixed; boundary=").append(inner);
            body.append("\r\n\r\n");
            for (std::size_t k = i; k < end; ++k) {
                body.append("--").append(inner).append("\r\n");
                if (std::optional<HTTPClientError> error =
                        appendPart(body, fields[k], "attachment", false)) {
                    return std::unexpected(*error);
                }
                body.append("\r\n");
            }
            // The nested body ends in a line break of its own, before the part's.
            body.append("--").append(inner).append("--\r\n");
        }
        body.append("\r\n");
        i = end;
    }
    body.append("--").append(boundary).append("--\r\n");
    return body;
}

namespace {

// The multipart Content-Type sent: a "multipart/..." type the rows declare keeps its
// subtype and parameters (any boundary but the body's own left out), as curl keeps a
// pasted one; otherwise "multipart/form-data".
std::string multipartContentType(const RequestDraft& draft, std::string_view boundary) {
    std::string type = "multipart/form-data";
    if (const std::optional<std::string> declared = declaredContentType(draft);
        declared && text::startsWithIgnoringASCIICase(*declared, "multipart/")) {
        type.clear();
        std::string_view rest = *declared;
        while (!rest.empty()) {
            const std::size_t semicolon = std::min(rest.find(';'), rest.size());
            const std::string_view piece = text::trimWhitespace(rest.substr(0, semicolon));
            rest.remove_prefix(std::min(semicolon + 1, rest.size()));
            if (piece.empty() || text::startsWithIgnoringASCIICase(piece, "boundary=")) {
                continue;
            }
            type.append(type.empty() ? "" : "; ").append(piece);
        }
    }
    return type + "; boundary=" + std::string(boundary);
}

}  // namespace

std::expected<PreparedRequest, HTTPClientError> buildRequest(const RequestDraft& draft) {
    PreparedRequest request;

    std::string urlText(text::trimWhitespaceAndNewlines(draft.url));
    if (urlText.find("://") == std::string::npos) {
        urlText.insert(0, "http://");
    }
    const bool pathAsIs =
        std::any_of(draft.transferOptions.begin(), draft.transferOptions.end(),
                    [](const TransferOption& o) { return o.option == "--path-as-is"; });
    auto url = sendableURL(urlText, pathAsIs);
    if (!url && url.error() == URLProblem::hostName) {
        return std::unexpected(
            HTTPClientError{HTTPClientError::Case::invalidHostName, hostOf(urlText)});
    }
    if (!url) {
        return std::unexpected(HTTPClientError{HTTPClientError::Case::invalidURL, draft.url});
    }
    request.url = std::move(*url);
    request.timeout = clampedTimeout(draft.timeout);
    request.credentials = draft.credentials;
    request.transferOptions = draft.transferOptions;

    request.method = text::uppercased(draft.method);
    if (!isHTTPToken(request.method)) {
        return std::unexpected(HTTPClientError{HTTPClientError::Case::invalidMethod, draft.method});
    }

    // The lower-cased names sent, so that many rows cost linear time.
    std::unordered_set<std::string> sentNames;
    for (const KeyValue& row : draft.headers) {
        const bool removes = !row.enabled && row.value.empty();
        if (!row.enabled && !removes) {
            continue;
        }
        std::string_view name = text::trimWhitespace(row.key);
        if (name.empty()) {
            continue;
        }
        if (holdsLineBreakOrNUL(name) || holdsLineBreakOrNUL(row.value)) {
            return std::unexpected(
                HTTPClientError{HTTPClientError::Case::invalidHeader, std::string(name)});
        }
        if (removes) {
            request.removedFields.emplace_back(name);
        } else {
            sentNames.insert(text::asciiLowercased(name));
            request.headers.push_back({std::string(name), row.value});
        }
    }
    // A field that is sent is not removed ("-H 'X:' -H 'X: 1'" sends X: 1).
    std::erase_if(request.removedFields, [&](const std::string& name) {
        return sentNames.contains(text::asciiLowercased(name));
    });

    switch (draft.bodyMode) {
        case BodyMode::noBody:
            break;
        case BodyMode::raw:
            request.body = draft.rawBody;
            break;
        case BodyMode::multipart: {
            const std::string boundary = "Mirelet-" + UUID::random().text();
            setHeaderField(request, "Content-Type", multipartContentType(draft, boundary));
            std::erase_if(request.removedFields, [](const std::string& name) {
                return equalsIgnoringASCIICase(name, "Content-Type");
            });
            std::vector<FormField> sent;
            std::copy_if(
                draft.formFields.begin(), draft.formFields.end(), std::back_inserter(sent),
                [](const FormField& field) { return field.enabled && !isBlankRow(field); });
            // A part's own type and file name go into its header lines.
            for (const FormField& field : sent) {
                for (const auto& [part, text] : {std::pair{"Content-Type", &field.contentType},
                                                 std::pair{"filename", &field.fileName}}) {
                    if (*text && holdsLineBreakOrNUL(**text)) {
                        return std::unexpected(
                            HTTPClientError{HTTPClientError::Case::invalidHeader, part});
                    }
                }
                for (const std::string& line : field.partHeaders) {
                    if (holdsLineBreakOrNUL(line)) {
                        return std::unexpected(
                            HTTPClientError{HTTPClientError::Case::invalidHeader,
                                            std::string(line.substr(0, line.find(':')))});
                    }
                }
            }
            const std::optional<std::string> declared = declaredContentType(draft);
            const bool formData =
                !declared || !text::startsWithIgnoringASCIICase(*declared, "multipart/") ||
                text::startsWithIgnoringASCIICase(*declared, "multipart/form-data");
            auto body = buildMultipartBody(sent, boundary, formData ? "form-data" : "attachment");
            if (!body) {
                return std::unexpected(body.error());
            }
            request.body = std::move(*body);
            request.multipart = true;
            request.lengthUnannounced = std::ranges::any_of(sent, [](const FormField& field) {
                return field.encoder && *field.encoder == "quoted-printable";
            });
            break;
        }
    }
    return request;
}

}  // namespace sablewick

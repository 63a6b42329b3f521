// RequestBuilder.h: turns a RequestDraft into the concrete request the transport sends.
#pragma once

#include "http/HTTPClientError.h"
#include "model/RequestDraft.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sablewick {

/// One request header field as it goes on the wire.
struct HeaderField {
    std::string name;
    std::string value;

    friend bool operator==(const HeaderField&, const HeaderField&) = default;
};

/// Where a response may come from. There is one choice: never from a cache.
enum class CachePolicy { reloadIgnoringLocalAndRemoteCacheData };

/// A request ready for the transport. Every field is set once by `buildRequest`.
struct PreparedRequest {
    std::string url;     ///< absolute URL with a host, as the URL parser gives it back
    std::string method;  ///< upper-cased; may be empty when the draft's is
    std::vector<HeaderField> headers;  ///< in order; a repeated name on each of its lines
    /// Fields the request goes without, the client's own included (a disabled row with
    /// no value: "-H 'User-Agent:'"); none of them is among `headers`.
    std::vector<std::string> removedFields;
    std::optional<std::string> body;  ///< absent for `noBody`; present (maybe empty) otherwise
    bool multipart = false;           ///< `body` is the form the draft's rows make
    /// The body's length goes unannounced, so libcurl sends it in chunks (after
    /// "Expect: 100-continue"), as curl sends a form with a part encoded
    /// quoted-printable, whose length it can't tell before encoding it.
    bool lengthUnannounced = false;
    double timeout = 60.0;                        ///< seconds; finite and never below 1.0
    std::optional<Credentials> credentials;       ///< the draft's, for the server's challenge
    std::vector<TransferOption> transferOptions;  ///< the draft's, for libcurl
    CachePolicy cachePolicy = CachePolicy::reloadIgnoringLocalAndRemoteCacheData;

    friend bool operator==(const PreparedRequest&, const PreparedRequest&) = default;
};

/// The largest file a multipart form sends: the whole body is held in memory.
inline constexpr std::uint64_t maximumFormFileSize = std::uint64_t(1) << 30;

/// Why a URL text cannot be sent.
enum class URLProblem {
    malformed,  ///< it does not parse, has no host or holds a NUL byte
    hostName,   ///< its host is not ASCII and has no IDNA form
};

/// The URL as the transport sends it. Parsed with libcurl's own URL parser, so that what
/// is accepted here is exactly what the transport can send; characters that may not
/// appear in a URL (spaces, non-ASCII) are percent-encoded rather than refused, except in
/// the host, which goes in its ASCII (IDNA) form: "http://bücher.example/" gives
/// "http://xn--bcher-kva.example/". Schemes other than http and https parse (the
/// transport refuses them).
/// With `pathAsIs` ("--path-as-is"), dot segments in the path stay as written.
std::expected<std::string, URLProblem> sendableURL(const std::string& text, bool pathAsIs = false);

/// Appends `value` to the field named `name` (any letter case) after a comma and a
/// space, or appends a new field at the end when there is none.
void addHeaderField(PreparedRequest& request, std::string_view name, std::string_view value);
/// Replaces every field named `name` (any letter case) by one field with `value`, kept at
/// the place of the first; appends a new field when there is none.
void setHeaderField(PreparedRequest& request, std::string_view name, std::string_view value);

/// Builds the request: the trimmed URL ("http://" put in front when the text holds no
/// "://"), the upper-cased method, the enabled header rows with a non-blank trimmed key
/// (each its own field: repeated names are never joined, as curl sends them), the
/// disabled rows with no value as `removedFields` (unless an enabled row of that name is
/// sent), the body by `bodyMode` and the timeout (at least
/// 1 second; a NaN timeout counts as 1 second, +infinity as the largest timeout the
/// transport takes). For `multipart` the Content-Type is set to
/// "multipart/form-data; boundary=Mirelet-<UUID>", replacing any from the rows; a
/// "multipart/..." type the rows declare keeps its subtype and parameters, with the
/// body's boundary in place of any boundary it names; every enabled row is a part,
/// nameless ones too, and a form with a part encoded quoted-printable goes
/// `lengthUnannounced`.
/// Fails with `invalidURL` (payload: the draft's untrimmed url) when the text does not
/// parse, has no host or holds a NUL byte, with `invalidHostName` (payload: the host)
/// when an international host name has no ASCII form, with `invalidHeader` (payload: the trimmed
/// name) when a sent header name or value holds CR, LF or NUL, and with
/// the file errors of `buildMultipartBody`. Reads multipart files; changes nothing.
/// Throws std::bad_alloc when the request does not fit in memory.
std::expected<PreparedRequest, HTTPClientError> buildRequest(const RequestDraft& draft);

/// The multipart/form-data body of `fields` (all of them, in order: the caller has
/// already left out disabled rows). A part without a name is written without one; a run
/// of rows that `nestsWithPrevious` is one part of their name, "multipart/mixed", holding
/// a part per file ("attachment", known by its file name alone). File fields have a leading "~" or
/// "~user" expanded and are read whole; a text field with a file name is sent as a
/// file part of that name holding the text. Values are written as they are; in names
/// and file names a double quote, CR and LF are written "%22", "%0D" and "%0A", as
/// curl writes them. Fails at the first file that cannot be sent, with the expanded path as
/// payload: `unreadableFile` (missing, unreadable), `notRegularFile` (a directory, a
/// device, a pipe) or `fileTooLarge` (over `maximumFormFileSize`). Throws
/// std::bad_alloc when the body does not fit in memory.
/// `disposition` starts each part's Content-Disposition: "attachment" for a multipart
/// type other than form-data ("multipart/mixed"), as curl writes those parts.
std::expected<std::string, HTTPClientError> buildMultipartBody(
    std::span<const FormField> fields, std::string_view boundary,
    std::string_view disposition = "form-data");

/// The media type registered for a file name extension (without the dot, any letter
/// case), from /etc/mime.types or a built-in table of common types when that registry
/// is missing; "application/octet-stream" for an empty or unknown extension.
std::string mimeTypeForExtension(std::string_view extension);

/// `path` with a leading "~" (the current user's home, from HOME or the password
/// database) or "~user" (that user's home) spelled out; other paths unchanged, as is a
/// path whose user is unknown.
std::string expandTilde(std::string_view path);

}  // namespace sablewick

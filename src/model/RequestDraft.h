// RequestDraft.h: the editable request record, its rows and its three edit operations.
#pragma once

#include "model/UUID.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sablewick {

/// Which body, if any, a request sends.
enum class BodyMode { noBody, raw, multipart };

/// Every case, in declaration order.
inline constexpr std::array<BodyMode, 3> allBodyModes{BodyMode::noBody, BodyMode::raw,
                                                      BodyMode::multipart};
/// The raw value text: the case name ("noBody", "raw", "multipart").
std::string_view rawValue(BodyMode mode);
/// Matches the three raw values exactly (case-sensitive); anything else gives no result.
std::optional<BodyMode> bodyModeFromRawValue(std::string_view text);

/// An authentication scheme that answers the server's challenge, which libcurl
/// speaks. Basic is not one: it is an Authorization row like any other.
enum class AuthScheme { digest, ntlm, negotiate, any };

/// The raw value text: "digest", "ntlm", "negotiate", "any".
std::string_view rawValue(AuthScheme scheme);
/// Matches the raw values exactly; anything else gives no result.
std::optional<AuthScheme> authSchemeFromRawValue(std::string_view text);

/// A user name and password given only in answer to the server's challenge, in the
/// scheme it names ("-u ada:secret --digest"); never sent unasked, never as Basic.
struct Credentials {
    AuthScheme scheme = AuthScheme::digest;
    std::string user;
    std::string password;

    friend bool operator==(const Credentials&, const Credentials&) = default;
};

/// A curl option that shapes how or where the request goes rather than what it says (a
/// proxy, the HTTP version, a CA bundle, the address to connect to): the option's long
/// name ("--proxy") and its value as the command wrote it, empty for a flag. The
/// transport hands each to libcurl the way curl's own tool does.
struct TransferOption {
    std::string option;
    std::string value;

    friend bool operator==(const TransferOption&, const TransferOption&) = default;
};

/// One name/value row: a header or a query parameter.
struct KeyValue {
    UUID id = UUID::random();  ///< identity of the row, fresh for every new row
    std::string key;           ///< header or parameter name, as written
    std::string value;         ///< header or parameter value, as written
    bool enabled = true;       ///< whether the row takes part in the request

    /// Texts compare as canonically equivalent Unicode; ids included.
    friend bool operator==(const KeyValue& a, const KeyValue& b);
};

/// One row of a multipart form.
struct FormField {
    UUID id = UUID::random();
    std::string name;     ///< form field name
    std::string value;    ///< the text, or a file path when `isFile`
    bool isFile = false;  ///< true: `value` names a file whose contents are sent
    bool enabled = true;
    /// The part's Content-Type ("-F 'meta={};type=application/json'"); absent: none
    /// for text, the file name's type for a file.
    std::optional<std::string> contentType;
    /// The file name the part declares ("-F 'f=@a.bin;filename=b.bin'"); absent: the
    /// file's own name. Only for files.
    std::optional<std::string> fileName;
    /// Extra header lines of the part ("-F 'a=b;headers=X-A: 1'"), each "Name: value",
    /// written after the part's own.
    std::vector<std::string> partHeaders;
    /// How the part's content is encoded ("7bit", "8bit", "binary", "quoted-printable",
    /// "base64"), named in its Content-Transfer-Encoding; absent: as it is, unnamed.
    std::optional<std::string> encoder;
    /// The file goes in one part with the file row before it when both are files of the
    /// same name ("-F 'f=@a.txt,b.png'"): such a run of files is sent nested, as one
    /// "multipart/mixed" part of that name holding a part per file.
    bool joinsPrevious = false;

    friend bool operator==(const FormField& a, const FormField& b);
};

/// Whether `row` is sent in one nested part with `previous`, the sent row before it
/// (see `FormField::joinsPrevious`).
bool nestsWithPrevious(const FormField& previous, const FormField& row);

/// The one editable description of an HTTP request that every layer passes around.
/// The URL and `params` are two views of one query and are not kept in step:
/// `syncParamsFromURL` rebuilds `params`, nothing rebuilds `url`.
struct RequestDraft {
    std::string method = "GET";     ///< as written; the request builder upper-cases it
    std::string url;                ///< the URL text, query included
    std::vector<KeyValue> params;   ///< one row per parameter of the URL's query
    std::vector<KeyValue> headers;  ///< request header rows, in order
    BodyMode bodyMode = BodyMode::noBody;
    std::string rawBody;                ///< the body text for `raw`
    std::vector<FormField> formFields;  ///< the rows for `multipart`
    bool followRedirects = true;
    bool allowInsecure = false;              ///< accept server certificates without validation
    double timeout = 60.0;                   ///< seconds
    std::optional<Credentials> credentials;  ///< for a challenge; absent: none
    /// The connection and transport options of the command, in order.
    std::vector<TransferOption> transferOptions;

    friend bool operator==(const RequestDraft& a, const RequestDraft& b);
};

/// Whether two header field names name the same field: equal when A-Z and a-z are
/// taken as the same letters, as HTTP defines field names; no other letter folds.
/// Every layer that matches header names uses this.
bool sameFieldName(std::string_view a, std::string_view b);

/// Sets the first header row named `name` (`sameFieldName`, disabled rows included):
/// its value becomes `value` and it is enabled; its key and id stay. Appends a new
/// row when there is none. Later rows of the same name are not touched.
void setHeader(RequestDraft& draft, std::string_view name, std::string_view value);

/// The value of the first enabled "Content-Type" row (`sameFieldName`), if any.
std::optional<std::string> declaredContentType(const RequestDraft& draft);

/// Rebuilds `params` from the query of `url`: enabled rows are replaced by the
/// URL's parameters (reusing their ids by position), disabled rows follow them.
/// Names and values are decoded ("+" as space, then percent-decoding); a part that
/// does not decode stays exactly as written. `url` is never changed.
void syncParamsFromURL(RequestDraft& draft);

// The keyed serialised form. Writing never omits a key. Reading requires every key
// with a value of the right kind, except a form field's "contentType",
// "fileName", "partHeaders", "encoder" and "joinsPrevious" (absent: none, false), the draft's
// "credentials" (null or absent for none) and its "transferOptions" (absent for none, else
// [{"option", "value"}...]), which drafts written before them lack; unknown keys are ignored.
// Credentials are written as {"scheme", "user", "password"}. A timeout that is not a finite number
// has no JSON number, so it is written as one of the strings "Infinity", "-Infinity" or "NaN", and
// reading accepts exactly those strings too.
nlohmann::json toJSON(const KeyValue& row);
nlohmann::json toJSON(const FormField& row);
nlohmann::json toJSON(const RequestDraft& draft);
/// A draft's timeout as its keyed form writes it: a number, or one of those strings.
nlohmann::json timeoutToJSON(double timeout);
/// Reads a draft; the error is the decoder's message.
std::expected<RequestDraft, std::string> draftFromJSON(const nlohmann::json& json);
std::expected<KeyValue, std::string> keyValueFromJSON(const nlohmann::json& json);
std::expected<FormField, std::string> formFieldFromJSON(const nlohmann::json& json);

}  // namespace sablewick

template <>
struct std::hash<sablewick::KeyValue> {
    std::size_t operator()(const sablewick::KeyValue& row) const noexcept;
};
template <>
struct std::hash<sablewick::FormField> {
    std::size_t operator()(const sablewick::FormField& row) const noexcept;
};
template <>
struct std::hash<sablewick::BodyMode> {
    std::size_t operator()(sablewick::BodyMode mode) const noexcept;
};

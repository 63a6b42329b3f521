// Redaction.h: a request and the command it came from with their secrets masked,
// for sharing (`--redact`). What is sent is never redacted.
#pragma once

#include "curl_import/CurlImport.h"
#include "model/RequestDraft.h"

#include <string>
#include <string_view>

namespace sablewick {

/// What every masked secret reads as.
inline constexpr std::string_view redactionMask = "REDACTED";

/// Whether a header field named `name` carries a secret: Authorization,
/// Proxy-Authorization and Cookie, and any name with one of the words token, key,
/// apikey, secret, session, sessionid, password, passwd, pwd, signature or
/// credential ("X-Api-Key", "X-Auth-Token", "X-Session-Id", "apiKey"). Words are
/// split at anything but letters and digits and before an upper-case letter that
/// follows a lower-case one; a word ending in token, secret, password, apikey,
/// sessionid or sessid counts too ("accesstoken", "JSESSIONID").
bool isSecretHeaderName(std::string_view name);

/// Whether a query parameter named `name` (percent-decoded) carries a secret: the
/// words of `isSecretHeaderName`, and sig, pass, auth, sid and jwt
/// ("access_token", "api_key", "X-Amz-Signature", "sig", "auth").
bool isSecretParameterName(std::string_view name);

/// `url` with each non-empty value of a secret parameter (`isSecretParameterName`)
/// in its query or in a fragment of name=value pairs, and a password in its user
/// information, replaced by the mask. Everything else is kept as written.
std::string redactedURL(std::string_view url);

/// `draft` with its secrets masked: the URL (`redactedURL`, params re-read from it);
/// the values of secret header rows (`isSecretHeaderName`), where Authorization and
/// Proxy-Authorization keep their scheme ("Bearer REDACTED") and Cookie keeps its
/// cookie names ("a=REDACTED; b=REDACTED"); the credentials' password; and the
/// values of form rows with secret names. Empty values stay empty.
RequestDraft redactedDraft(RequestDraft draft);

/// The pasted `text` with the secret values in the words of its commands masked: the
/// values of -H and --proxy-header lines as `redactedDraft` masks header rows, the
/// password of -u, -U, --user and --proxy-user, the cookies of -b (not a cookie
/// file's name), the values of --oauth2-bearer, --pass, --proxy-pass,
/// --tlspassword and --proxy-tlspassword, and every URL (`redactedURL`). A command
/// with nothing to mask keeps its text as written; one with something is written
/// again word by word, quoted for the shell it was copied for (for bash when that
/// shell can't carry a word), so that it imports to the redacted request. Text that
/// is no command stays as it is.
std::string redactedCommandText(std::string_view text);

/// `parsed` as the words of `commandText` (the paste it was imported from) allow it
/// to be shown: the draft as `redactedDraft` masks it, its command text as
/// `redactedCommandText` does, and in its warnings each word that text masks, and
/// each masked value at least four bytes long, replaced by its masked form.
ParsedCurl redacted(ParsedCurl parsed, std::string_view commandText);

/// `warnings` with the secrets of `commandText` masked, as `redacted` masks them.
std::vector<std::string> redactedWarnings(std::vector<std::string> warnings,
                                          std::string_view commandText);

}  // namespace sablewick

// HTTPResult.h: what a send gives back when the transfer finishes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sablewick {

/// libcurl's phases of a transfer's last hop, each in milliseconds from its start
/// (0 for a phase it didn't need: no name lookup for an address, no TLS for http).
struct ResponseTimings {
    double dnsMs = 0;        ///< the name was resolved
    double connectMs = 0;    ///< the connection was made
    double tlsMs = 0;        ///< the TLS handshake was done
    double firstByteMs = 0;  ///< the first byte of the response arrived
    double totalMs = 0;      ///< the transfer ended

    friend bool operator==(const ResponseTimings&, const ResponseTimings&) = default;
};

/// One redirect that was followed: the response that asked for it.
struct RedirectHop {
    std::int64_t statusCode = 0;  ///< 301, 302, 303, 307, 308 or 300
    std::string url;              ///< the URL that gave this response
    std::string location;         ///< where it sent the request next, resolved

    friend bool operator==(const RedirectHop&, const RedirectHop&) = default;
};

/// The request that got the final response, as it went out.
struct SentRequest {
    std::string method;
    std::string url;
    /// The header fields in the order libcurl wrote them, those it added (Host,
    /// Accept, Content-Length...) included.
    std::vector<std::pair<std::string, std::string>> fields;
    std::uint64_t bodyBytes = 0;  ///< the size of the body sent; 0 without one

    friend bool operator==(const SentRequest&, const SentRequest&) = default;
};

/// The response of a finished transfer.
struct HTTPResult {
    std::int64_t statusCode = 0;  ///< status of the final response
    /// The complete (decoded) body; empty when there is none, or when the sender asked
    /// for it not to be kept (`SendOptions::keepBody`).
    std::string body;
    std::uint64_t bodySize = 0;  ///< the size of the decoded body, kept or not
    double duration = 0;         ///< seconds, steady clock, transfer start to last body byte
    std::optional<std::string> finalURL;  ///< URL of the final response
    std::optional<std::string> mimeType;  ///< media type of Content-Type, without parameters
    /// The method of the request that the final response answers: the draft's
    /// (upper-cased; GET for an empty one) unless a redirect changed it.
    std::string finalMethod;
    int redirectCount = 0;  ///< redirects followed to reach the final response
    /// The final response's fields as they came, each once: in order, a repeated name
    /// on each of its lines, a folded line joined to its field.
    std::vector<std::pair<std::string, std::string>> fieldsInOrder;
    std::string httpVersion;  ///< "1.0", "1.1", "2" or "3"; empty when unknown
    ResponseTimings timings;
    /// The redirects followed, in order; the last one's `location` is `finalURL`.
    std::vector<RedirectHop> redirects;
    /// With `SendOptions::recordRequest`: the request whose response this is.
    std::optional<SentRequest> sentRequest;

    friend bool operator==(const HTTPResult&, const HTTPResult&) = default;
};

/// The value of the fields named `name` (in any letter case) in `fields`, as one: a
/// repeated name's values joined with ", " in order, as HTTP reads a list. None when
/// no field has that name.
std::optional<std::string> fieldValue(
    const std::vector<std::pair<std::string, std::string>>& fields, std::string_view name);

/// The response's Content-Type, parameters included: the value of the last field of
/// that name that isn't empty, as libcurl reads it. None when there is no such field.
std::optional<std::string> contentTypeField(
    const std::vector<std::pair<std::string, std::string>>& fields);

/// The media type of a Content-Type value: lower-cased, without its parameters and the
/// white space around it. None when there is no value or it names no type.
std::optional<std::string> mediaTypeOfField(const std::optional<std::string>& contentType);

}  // namespace sablewick

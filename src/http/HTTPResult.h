// HTTPResult.h: what a send gives back, and why a send can fail.
#pragma once

#include "model/RequestDraft.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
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
    std::int64_t statusCode = 0;    ///< status of the final response
    std::vector<KeyValue> headers;  ///< one row per field name, stable-sorted by lower-cased name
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
    /// The final response's fields as they came: in order, repeated names kept.
    std::vector<std::pair<std::string, std::string>> fieldsInOrder;
    std::string httpVersion;  ///< "1.0", "1.1", "2" or "3"; empty when unknown
    ResponseTimings timings;
    /// The redirects followed, in order; the last one's `location` is `finalURL`.
    std::vector<RedirectHop> redirects;
    /// With `SendOptions::recordRequest`: the request whose response this is.
    std::optional<SentRequest> sentRequest;

    friend bool operator==(const HTTPResult&, const HTTPResult&) = default;
};

/// The HTTP client's own errors, each with one fixed message shape.
struct HTTPClientError {
    enum class Case {
        invalidURL,       ///< payload: the draft's url, untrimmed
        unreadableFile,   ///< payload: the file path after tilde expansion
        notHTTP,          ///< no payload
        invalidHeader,    ///< payload: the header name; CR, LF or NUL in a name or value
        invalidMethod,    ///< payload: the method; not a single HTTP token
        notRegularFile,   ///< payload: the file path; a directory, device or pipe
        fileTooLarge,     ///< payload: the file path; over the size a form file may have
        invalidHostName,  ///< payload: the host; an international name with no ASCII form
    };
    Case kind;
    std::string payload;

    friend bool operator==(const HTTPClientError&, const HTTPClientError&) = default;
};

/// "“<url>” isn't a valid URL.", "Couldn't read the file at <path>.", ...
std::string message(const HTTPClientError& error);
/// The short code name scripts see. The file cases `notRegularFile` and `fileTooLarge`
/// keep the name they had before they were told apart, "unreadableFile", and
/// `invalidHostName` is "invalidURL".
std::string_view caseName(HTTPClientError::Case kind);

/// A failure of the transfer itself (refused, DNS, TLS, timeout...), as libcurl
/// reports it.
struct TransportError {
    enum class Case {
        unsupportedProtocol,
        urlMalformed,
        couldNotResolveProxy,
        couldNotResolveHost,
        couldNotConnect,
        operationTimedOut,
        sslConnectError,
        sslCertificateProblem,
        sslClientCertificateProblem,
        sslCipher,
        sslCACertificateBadFile,
        sslInvalidCertificateStatus,
        gotNothing,
        sendError,
        receiveError,
        partialFile,
        tooManyRedirects,
        badContentEncoding,
        http2Error,
        proxyError,
        outOfMemory,
        bodyTooLarge,     ///< the body could not be held in memory
        bodyOverLimit,    ///< the body passed the caller's limit; detail: the limit
        bodyNotWritten,   ///< the body's sink refused it; detail: its reason
        headersTooLarge,  ///< a response header line over libcurl's limit
        weirdServerReply,
        informationalFinal,  ///< the last response was a 1xx; detail: its status
        notStarted,          ///< libcurl could not take the transfer on
        cancelled,           ///< the sender cancelled it (`SendCancel`)
        transferFailed,
    };
    Case kind = Case::transferFailed;
    int code = 0;        ///< libcurl's CURLcode
    std::string detail;  ///< libcurl's own words, or ours; no final period; may be empty

    friend bool operator==(const TransportError&, const TransportError&) = default;
};

/// The short code name scripts see ("couldNotConnect"). Two cases keep the name
/// they had before they were told apart: `bodyTooLarge` is "outOfMemory",
/// `informationalFinal` is "weirdServerReply" and `notStarted` is "transferFailed".
std::string_view caseName(TransportError::Case kind);
/// The clear sentence for people, ending in a period ("Couldn't connect to the server.").
std::string_view sentence(TransportError::Case kind);
/// The sentence, then the detail in parentheses when there is one:
/// "Couldn't connect to the server. (Connection refused)."
std::string message(const TransportError& error);

using SendError = std::variant<HTTPClientError, TransportError>;

/// The case name of either error.
std::string_view caseName(const SendError& error);
/// The message of either error.
std::string message(const SendError& error);

}  // namespace sablewick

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

/// The response of a finished transfer.
struct HTTPResult {
    std::int64_t statusCode = 0;    ///< status of the final response
    std::vector<KeyValue> headers;  ///< one row per field name, stable-sorted by lower-cased name
    std::string body;               ///< the complete (decoded) body; empty when there is none
    double duration = 0;            ///< seconds, steady clock, transfer start to last body byte
    std::optional<std::string> finalURL;  ///< URL of the final response
    std::optional<std::string> mimeType;  ///< media type of Content-Type, without parameters

    friend bool operator==(const HTTPResult&, const HTTPResult&) = default;
};

/// The HTTP client's own errors, each with one fixed message shape.
struct HTTPClientError {
    enum class Case {
        invalidURL,      ///< payload: the draft's url, untrimmed
        unreadableFile,  ///< payload: the file path after tilde expansion
        notHTTP,         ///< no payload
        invalidHeader,   ///< payload: the header name; CR, LF or NUL in a name or value
        invalidMethod,   ///< payload: the method; not a single HTTP token
    };
    Case kind;
    std::string payload;

    friend bool operator==(const HTTPClientError&, const HTTPClientError&) = default;
};

/// "“<url>” isn't a valid URL.", "Couldn't read the file at <path>.", ...
std::string message(const HTTPClientError& error);
std::string_view caseName(HTTPClientError::Case kind);

/// A failure of the transfer itself (refused, DNS, TLS, timeout...), as libcurl
/// reports it.
struct TransportError {
    int code = 0;          ///< the CURLcode
    std::string caseName;  ///< a short code name, e.g. "couldNotConnect"
    std::string message;   ///< a clear sentence for people

    friend bool operator==(const TransportError&, const TransportError&) = default;
};

using SendError = std::variant<HTTPClientError, TransportError>;

}  // namespace sablewick

// HTTPClientError.h: the HTTP client's own errors, found before or instead of a transfer.
#pragma once

#include <string>
#include <string_view>

namespace sablewick {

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

}  // namespace sablewick

// HTTPResult.cpp: the fixed user-facing texts of the HTTP client's errors.
#include "http/HTTPResult.h"

namespace sablewick {

std::string message(const HTTPClientError& error) {
    switch (error.kind) {
        case HTTPClientError::Case::invalidURL:
            return "“" + error.payload + "” isn't a valid URL.";
        case HTTPClientError::Case::unreadableFile:
            return "Couldn't read the file at " + error.payload + ".";
        case HTTPClientError::Case::notHTTP:
            return "The server's response wasn't HTTP.";
        case HTTPClientError::Case::invalidHeader:
            return "The header “" + error.payload +
                   "” contains a line break or NUL character, which HTTP doesn't allow.";
        case HTTPClientError::Case::invalidMethod:
            return "“" + error.payload + "” isn't a valid HTTP method.";
    }
    __builtin_unreachable();
}

std::string_view caseName(HTTPClientError::Case kind) {
    switch (kind) {
        case HTTPClientError::Case::invalidURL:
            return "invalidURL";
        case HTTPClientError::Case::unreadableFile:
            return "unreadableFile";
        case HTTPClientError::Case::notHTTP:
            return "notHTTP";
        case HTTPClientError::Case::invalidHeader:
            return "invalidHeader";
        case HTTPClientError::Case::invalidMethod:
            return "invalidMethod";
    }
    __builtin_unreachable();
}

}  // namespace sablewick

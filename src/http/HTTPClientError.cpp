// HTTPClientError.cpp: the fixed user-facing texts of the HTTP client's errors.
#include "http/HTTPClientError.h"

#include "model/Unreachable.h"

#include <string>

namespace sablewick {

// Turns an HTTPClientError into a full sentence for people and its kind into a short code name for
// scripts. Both functions switch on the kind without a default, so a new enumerator needs a branch
// in each, or control runs on into unreachable(). The payload goes into the sentence exactly as
// stored, and notHTTP ignores it.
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
        case HTTPClientError::Case::notRegularFile:
            return "Couldn't send the file at " + error.payload +
                   ": it isn't a regular file (a directory, a device or a pipe).";
        case HTTPClientError::Case::fileTooLarge:
            // The limit is spelled out in this text, so a change to maximumFormFileSize has to be
            // made here as well.
            return "Couldn't send the file at " + error.payload + ": it is larger than 1 GiB.";
        case HTTPClientError::Case::invalidHostName:
            return "The host name “" + error.payload + "” isn't a valid international domain name.";
    }
    unreachable();
}

// Several kinds share a name, so a name can't be mapped back to one kind: fileTooLarge and
// unreadableFile both give "unreadableFile". Each view points at a string literal and stays valid
// for the whole run.
std::string_view caseName(HTTPClientError::Case kind) {
    switch (kind) {
        case HTTPClientError::Case::invalidURL:
        case HTTPClientError::Case::invalidHostName:
            return "invalidURL";
        case HTTPClientError::Case::unreadableFile:
        case HTTPClientError::Case::notRegularFile:
        case HTTPClientError::Case::fileTooLarge:
            return "unreadableFile";
        case HTTPClientError::Case::notHTTP:
            return "notHTTP";
        case HTTPClientError::Case::invalidHeader:
            return "invalidHeader";
        case HTTPClientError::Case::invalidMethod:
            return "invalidMethod";
    }
    unreachable();
}

}  // namespace sablewick

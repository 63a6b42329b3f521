// HTTPResult.cpp: the fixed user-facing texts of the HTTP client's errors.
#include "http/HTTPResult.h"

#include "model/Unreachable.h"

#include <type_traits>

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
        case HTTPClientError::Case::notRegularFile:
            return "Couldn't send the file at " + error.payload +
                   ": it isn't a regular file (a directory, a device or a pipe).";
        case HTTPClientError::Case::fileTooLarge:
            return "Couldn't send the file at " + error.payload + ": it is larger than 1 GiB.";
        case HTTPClientError::Case::invalidHostName:
            return "The host name “" + error.payload + "” isn't a valid international domain name.";
    }
    unreachable();
}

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

std::string_view caseName(TransportError::Case kind) {
    using enum TransportError::Case;
    switch (kind) {
        case unsupportedProtocol:
            return "unsupportedProtocol";
        case urlMalformed:
            return "urlMalformed";
        case couldNotResolveProxy:
            return "couldNotResolveProxy";
        case couldNotResolveHost:
            return "couldNotResolveHost";
        case couldNotConnect:
            return "couldNotConnect";
        case operationTimedOut:
            return "operationTimedOut";
        case sslConnectError:
            return "sslConnectError";
        case sslCertificateProblem:
            return "sslCertificateProblem";
        case sslClientCertificateProblem:
            return "sslClientCertificateProblem";
        case sslCipher:
            return "sslCipher";
        case sslCACertificateBadFile:
            return "sslCACertificateBadFile";
        case sslInvalidCertificateStatus:
            return "sslInvalidCertificateStatus";
        case gotNothing:
            return "gotNothing";
        case sendError:
            return "sendError";
        case receiveError:
            return "receiveError";
        case partialFile:
            return "partialFile";
        case tooManyRedirects:
            return "tooManyRedirects";
        case badContentEncoding:
            return "badContentEncoding";
        case http2Error:
            return "http2Error";
        case proxyError:
            return "proxyError";
        case outOfMemory:
        case bodyTooLarge:
            return "outOfMemory";
        case bodyOverLimit:
            return "bodyOverLimit";
        case bodyNotWritten:
            return "bodyNotWritten";
        case headersTooLarge:
            return "headersTooLarge";
        case weirdServerReply:
        case informationalFinal:
            return "weirdServerReply";
        case notStarted:
        case transferFailed:
            return "transferFailed";
        case cancelled:
            return "cancelled";
    }
    unreachable();
}

std::string_view sentence(TransportError::Case kind) {
    using enum TransportError::Case;
    switch (kind) {
        case unsupportedProtocol:
            return "Only http and https URLs can be sent.";
        case urlMalformed:
            return "The URL isn't well-formed.";
        case couldNotResolveProxy:
            return "The proxy's host name couldn't be resolved.";
        case couldNotResolveHost:
            return "The server's host name couldn't be resolved.";
        case couldNotConnect:
            return "Couldn't connect to the server.";
        case operationTimedOut:
            return "The request timed out.";
        case sslConnectError:
            return "The secure connection to the server couldn't be made.";
        case sslCertificateProblem:
            return "The server's certificate isn't trusted.";
        case sslClientCertificateProblem:
            return "The client certificate couldn't be used.";
        case sslCipher:
            return "No common encryption cipher with the server.";
        case sslCACertificateBadFile:
            return "The trusted certificates couldn't be loaded.";
        case sslInvalidCertificateStatus:
            return "The server's certificate status is invalid.";
        case gotNothing:
            return "The server closed the connection without replying.";
        case sendError:
            return "Sending the request to the server failed.";
        case receiveError:
            return "Receiving the response from the server failed.";
        case partialFile:
            return "The server closed the connection before the whole response arrived.";
        case tooManyRedirects:
            return "The server redirected too many times.";
        case badContentEncoding:
            return "The response's content encoding couldn't be decoded.";
        case http2Error:
            return "The HTTP/2 connection to the server failed.";
        case proxyError:
            return "The proxy refused or failed the connection.";
        case outOfMemory:
            return "There wasn't enough memory for the transfer.";
        case bodyTooLarge:
            return "The response body was too large to hold in memory.";
        case bodyOverLimit:
            return "The response body went over the size limit.";
        case bodyNotWritten:
            return "The response body couldn't be written.";
        case headersTooLarge:
            return "The server's response headers were too large.";
        case weirdServerReply:
            return "The server's reply couldn't be understood.";
        case informationalFinal:
            return "The server sent an informational status as its final answer.";
        case notStarted:
            return "The transfer couldn't be started.";
        case transferFailed:
            return "The transfer failed.";
        case cancelled:
            return "The request was cancelled.";
    }
    unreachable();
}

std::string message(const TransportError& error) {
    std::string out(sentence(error.kind));
    if (!error.detail.empty()) {
        out.append(" (").append(error.detail).append(").");
    }
    return out;
}

std::string_view caseName(const SendError& error) {
    return std::visit([](const auto& e) -> std::string_view { return caseName(e.kind); }, error);
}

std::string message(const SendError& error) {
    return std::visit([](const auto& e) { return message(e); }, error);
}

}  // namespace sablewick

// TransportErrors.cpp: libcurl's result codes as transport error cases.
#include "http/Transfer.h"

namespace sablewick {
namespace {

// Turns a libcurl result code and its optional text into a `TransportError`: this switch chooses
// the case, and `transportError` below uses that choice to decide how much of the text is worth
// keeping. The pairs are the same as in the `curlCodes` column of the table of rows, so a code
// added to one has to be added to the other for them to agree.
TransportError::Case caseOf(CURLcode code) {
    using enum TransportError::Case;
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            return unsupportedProtocol;
        case CURLE_URL_MALFORMAT:
            return urlMalformed;
        case CURLE_COULDNT_RESOLVE_PROXY:
            return couldNotResolveProxy;
        case CURLE_COULDNT_RESOLVE_HOST:
            return couldNotResolveHost;
        case CURLE_COULDNT_CONNECT:
            return couldNotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return operationTimedOut;
        case CURLE_SSL_CONNECT_ERROR:
            return sslConnectError;
        case CURLE_PEER_FAILED_VERIFICATION:
            return sslCertificateProblem;
        case CURLE_SSL_CERTPROBLEM:
            return sslClientCertificateProblem;
        case CURLE_SSL_CIPHER:
            return sslCipher;
        case CURLE_SSL_CACERT_BADFILE:
            return sslCACertificateBadFile;
        case CURLE_SSL_INVALIDCERTSTATUS:
            return sslInvalidCertificateStatus;
        case CURLE_GOT_NOTHING:
            return gotNothing;
        case CURLE_SEND_ERROR:
            return sendError;
        case CURLE_RECV_ERROR:
            return receiveError;
        case CURLE_PARTIAL_FILE:
            return partialFile;
        case CURLE_TOO_MANY_REDIRECTS:
            return tooManyRedirects;
        case CURLE_BAD_CONTENT_ENCODING:
            return badContentEncoding;
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return http2Error;
        case CURLE_PROXY:
            return proxyError;
        case CURLE_OUT_OF_MEMORY:
            return outOfMemory;
        case CURLE_WEIRD_SERVER_REPLY:
            return weirdServerReply;
        // CURLE_OK lands here too, as does a code without a label above. Cases such as
        // `bodyTooLarge` and `cancelled` have no libcurl code and don't come out of this switch.
        default:
            return transferFailed;
    }
}

}  // namespace

TransportError transportError(CURLcode code, const char* detail) {
    // Null and empty both mean that libcurl left no words of its own.
    std::string_view extra = detail != nullptr && detail[0] != '\0' ? std::string_view(detail)
                                                                    : curl_easy_strerror(code);
    // Trimming comes first, since a trailing period or line feed would make both comparisons with
    // the generic text fail.
    while (!extra.empty() && (extra.back() == '\n' || extra.back() == '.' || extra.back() == ' ')) {
        extra.remove_suffix(1);
    }
    // libcurl ends its own words with its generic text for the code ("...: Couldn't
    // connect to server"), which only repeats the sentence the error already has.
    const TransportError::Case kind = caseOf(code);
    // An unmapped code keeps its generic text, which is more specific than "The transfer failed."
    if (kind != TransportError::Case::transferFailed) {
        const std::string_view generic = curl_easy_strerror(code);
        if (extra == generic) {
            extra = {};
        } else if (extra.size() > generic.size() + 2 && extra.ends_with(generic) &&
                   extra.substr(extra.size() - generic.size() - 2, 2) == ": ") {
            // With a generic text of 26 characters, 28 are cut, counting the ": ". Text that is
            // nothing but ": " and the generic words fails the strict size test and is left as it
            // is.
            extra.remove_suffix(generic.size() + 2);
        }
    }
    // libcurl's low-speed limit ended a transfer that stopped moving: say so plainly,
    // with libcurl's figures after it.
    if (code == CURLE_OPERATION_TIMEDOUT && extra.starts_with("Operation too slow")) {
        // Only the start of the text is matched, because libcurl's figures follow it and vary.
        return TransportError{kind, int(code),
                              "the transfer stalled: " + std::string(extra) +
                                  "; -m sets a limit on the whole transfer, --speed-time and "
                                  "--speed-limit what counts as stalled"};
    }
    // The detail may be empty here. The string is a copy, so the error doesn't depend on the
    // buffer behind `detail`.
    return TransportError{kind, int(code), std::string(extra)};
}

}  // namespace sablewick

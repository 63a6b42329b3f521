// TransportError.cpp: the table that describes each transport error case, and
// libcurl's result codes as those cases.
#include "http/TransportError.h"

#include "http/Transfer.h"

#include <algorithm>
#include <iterator>

namespace sablewick {
namespace {

using enum TransportError::Case;

/// A run that ends with any transport failure exits with this status.
constexpr int actionFailed = 1;

// One row per case, in the enumeration's order: the case, its name, the case whose name
// scripts see, the sentence, the exit status and the libcurl codes that are this case.
// clang-format off
constexpr TransportErrorRow rows[] = {
    {unsupportedProtocol, "unsupportedProtocol", unsupportedProtocol,
     "Only http and https URLs can be sent.",
     actionFailed, {CURLE_UNSUPPORTED_PROTOCOL}},
    {urlMalformed, "urlMalformed", urlMalformed,
     "The URL isn't well-formed.",
     actionFailed, {CURLE_URL_MALFORMAT}},
    {couldNotResolveProxy, "couldNotResolveProxy", couldNotResolveProxy,
     "The proxy's host name couldn't be resolved.",
     actionFailed, {CURLE_COULDNT_RESOLVE_PROXY}},
    {couldNotResolveHost, "couldNotResolveHost", couldNotResolveHost,
     "The server's host name couldn't be resolved.",
     actionFailed, {CURLE_COULDNT_RESOLVE_HOST}},
    {couldNotConnect, "couldNotConnect", couldNotConnect,
     "Couldn't connect to the server.",
     actionFailed, {CURLE_COULDNT_CONNECT}},
    {operationTimedOut, "operationTimedOut", operationTimedOut,
     "The request timed out.",
     actionFailed, {CURLE_OPERATION_TIMEDOUT}},
    {sslConnectError, "sslConnectError", sslConnectError,
     "The secure connection to the server couldn't be made.",
     actionFailed, {CURLE_SSL_CONNECT_ERROR}},
    {sslCertificateProblem, "sslCertificateProblem", sslCertificateProblem,
     "The server's certificate isn't trusted.",
     actionFailed, {CURLE_PEER_FAILED_VERIFICATION}},
    {sslClientCertificateProblem, "sslClientCertificateProblem", sslClientCertificateProblem,
     "The client certificate couldn't be used.",
     actionFailed, {CURLE_SSL_CERTPROBLEM}},
    {sslCipher, "sslCipher", sslCipher,
     "No common encryption cipher with the server.",
     actionFailed, {CURLE_SSL_CIPHER}},
    {sslCACertificateBadFile, "sslCACertificateBadFile", sslCACertificateBadFile,
     "The trusted certificates couldn't be loaded.",
     actionFailed, {CURLE_SSL_CACERT_BADFILE}},
    {sslInvalidCertificateStatus, "sslInvalidCertificateStatus", sslInvalidCertificateStatus,
     "The server's certificate status is invalid.",
     actionFailed, {CURLE_SSL_INVALIDCERTSTATUS}},
    {gotNothing, "gotNothing", gotNothing,
     "The server closed the connection without replying.",
     actionFailed, {CURLE_GOT_NOTHING}},
    {sendError, "sendError", sendError,
     "Sending the request to the server failed.",
     actionFailed, {CURLE_SEND_ERROR}},
    {receiveError, "receiveError", receiveError,
     "Receiving the response from the server failed.",
     actionFailed, {CURLE_RECV_ERROR}},
    {partialFile, "partialFile", partialFile,
     "The server closed the connection before the whole response arrived.",
     actionFailed, {CURLE_PARTIAL_FILE}},
    {tooManyRedirects, "tooManyRedirects", tooManyRedirects,
     "The server redirected too many times.",
     actionFailed, {CURLE_TOO_MANY_REDIRECTS}},
    {badContentEncoding, "badContentEncoding", badContentEncoding,
     "The response's content encoding couldn't be decoded.",
     actionFailed, {CURLE_BAD_CONTENT_ENCODING}},
    {http2Error, "http2Error", http2Error,
     "The HTTP/2 connection to the server failed.",
     actionFailed, {CURLE_HTTP2, CURLE_HTTP2_STREAM}},
    {proxyError, "proxyError", proxyError,
     "The proxy refused or failed the connection.",
     actionFailed, {CURLE_PROXY}},
    {outOfMemory, "outOfMemory", outOfMemory,
     "There wasn't enough memory for the transfer.",
     actionFailed, {CURLE_OUT_OF_MEMORY}},
    {bodyTooLarge, "bodyTooLarge", outOfMemory,
     "The response body was too large to hold in memory.",
     actionFailed, {}},
    {bodyOverLimit, "bodyOverLimit", bodyOverLimit,
     "The response body went over the size limit.",
     actionFailed, {}},
    {bodyNotWritten, "bodyNotWritten", bodyNotWritten,
     "The response body couldn't be written.",
     actionFailed, {}},
    {headersTooLarge, "headersTooLarge", headersTooLarge,
     "The server's response headers were too large.",
     actionFailed, {}},
    {weirdServerReply, "weirdServerReply", weirdServerReply,
     "The server's reply couldn't be understood.",
     actionFailed, {CURLE_WEIRD_SERVER_REPLY}},
    {informationalFinal, "informationalFinal", weirdServerReply,
     "The server sent an informational status as its final answer.",
     actionFailed, {}},
    {notStarted, "notStarted", transferFailed,
     "The transfer couldn't be started.",
     actionFailed, {}},
    {cancelled, "cancelled", cancelled,
     "The request was cancelled.",
     actionFailed, {}},
    {transferFailed, "transferFailed", transferFailed,
     "The transfer failed.",
     actionFailed, {}},
};
// clang-format on

static_assert(std::size(rows) == std::size_t(transferFailed) + 1,
              "a TransportError case has no row");

}  // namespace

// The span views the constant array itself, so it stays valid for the whole run and nothing is
// copied.
std::span<const TransportErrorRow> transportErrorRows() {
    return rows;
}

// The case's value is used directly as the index, so this holds only while the rows stand in the
// enumeration's order and `transferFailed` stays the last enumerator. The static_assert compares
// counts alone: two swapped rows would still compile and describe each other's case. `kind` must
// be a declared enumerator, since the index isn't checked.
const TransportErrorRow& transportErrorRow(TransportError::Case kind) {
    return rows[std::size_t(kind)];
}

std::string_view caseName(TransportError::Case kind) {
    // Two lookups: the first finds the case to report, the second that case's name.
    // `informationalFinal` leads to the `weirdServerReply` row and so to "weirdServerReply". Just
    // one step is followed, so `reportedAs` has to name a case that reports itself.
    return transportErrorRow(transportErrorRow(kind).reportedAs).name;
}

// Reads the case's own row and ignores `reportedAs`, so people can be told more than scripts:
// `bodyTooLarge` has its own sentence here though its name comes out as "outOfMemory".
std::string_view sentence(TransportError::Case kind) {
    return transportErrorRow(kind).sentence;
}

int exitStatus(TransportError::Case kind) {
    return transportErrorRow(kind).exitStatus;
}

// Searches the table's `curlCodes` column, row by row, and takes the first match, so a code should
// stand in one row only.
TransportError::Case transportCaseOf(int code) {
    // Unused slots in `curlCodes` are 0, which is also CURLE_OK. Without this test, CURLE_OK would
    // match the empty second slot of the first row and come back as `unsupportedProtocol`.
    if (code != CURLE_OK) {
        for (const TransportErrorRow& row : rows) {
            if (std::ranges::find(row.curlCodes, code) != std::end(row.curlCodes)) {
                return row.kind;
            }
        }
    }
    // Reached for CURLE_OK and for a code that no row lists.
    return transferFailed;
}

// The sentence keeps its own period and the parenthesis gets another, which is why a detail is
// stored without a final one.
std::string message(const TransportError& error) {
    std::string out(sentence(error.kind));
    if (!error.detail.empty()) {
        out.append(" (").append(error.detail).append(").");
    }
    return out;
}

// Picks the best text available, trims it, drops what the case's sentence already says, and keeps
// the rest as the detail. `detail` may be null or empty.
TransportError transportError(CURLcode code, const char* detail) {
    // An empty buffer counts as no detail, and libcurl's generic text for the code stands in.
    // `extra` is only a view, so the text behind it must outlive this call's work, but no longer.
    std::string_view extra = detail != nullptr && detail[0] != '\0' ? std::string_view(detail)
                                                                    : curl_easy_strerror(code);
    // Strips these endings in whatever order they come: "refused.\n" loses the line feed, then the
    // period. Text made only of them ends up empty. It runs before the comparisons below, which
    // need the generic text to be at the very end.
    while (!extra.empty() && (extra.back() == '\n' || extra.back() == '.' || extra.back() == ' ')) {
        extra.remove_suffix(1);
    }
    // libcurl ends its own words with its generic text for the code ("...: Couldn't
    // connect to server"), which only repeats the sentence the error already has.
    const TransportError::Case kind = transportCaseOf(code);
    // For `transferFailed` the generic text stays, because that case's sentence says nothing about
    // the cause and this may be the only clue.
    if (kind != TransportError::Case::transferFailed) {
        const std::string_view generic = curl_easy_strerror(code);
        // Also true when the generic text was the fallback above, so a known case without words
        // from libcurl gets an empty detail and `message` gives the sentence alone.
        if (extra == generic) {
            extra = {};
        } else if (extra.size() > generic.size() + 2 && extra.ends_with(generic) &&
                   extra.substr(extra.size() - generic.size() - 2, 2) == ": ") {
            // The 2 is the ": " before the generic text. "Connection refused: Couldn't connect to
            // server" has 46 characters, 26 of them generic, so 28 go and "Connection refused" is
            // left. The strict size test keeps the `substr` start from wrapping below zero and
            // makes sure some text remains.
            extra.remove_suffix(generic.size() + 2);
        }
    }
    // libcurl's low-speed limit ended a transfer that stopped moving: say so plainly,
    // with libcurl's figures after it.
    if (code == CURLE_OPERATION_TIMEDOUT && extra.starts_with("Operation too slow")) {
        // The case stays `operationTimedOut`; only the detail tells a stall from other timeouts.
        // The added text has no final period, as `message` supplies it.
        return TransportError{kind, int(code),
                              "the transfer stalled: " + std::string(extra) +
                                  "; -m sets a limit on the whole transfer, --speed-time and "
                                  "--speed-limit what counts as stalled"};
    }
    // Copies the view into an owned string, so the caller may reuse its buffer. The raw code is
    // kept because a case can cover several: CURLE_HTTP2 and CURLE_HTTP2_STREAM both become
    // `http2Error`.
    return TransportError{kind, int(code), std::string(extra)};
}

}  // namespace sablewick

// TransportError.h: a failure of the transfer itself, and the one table that describes each case.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace sablewick {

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

/// How one case is described: one row of the table every description reads.
struct TransportErrorRow {
    TransportError::Case kind;
    /// The case's own name, its enumerator's spelling; no two rows share one.
    std::string_view name;
    /// The case whose name scripts see: the row's own, except for a case that keeps
    /// the name it had before it was told apart from another.
    TransportError::Case reportedAs;
    /// The clear sentence for people, ending in a period.
    std::string_view sentence;
    /// The command line's exit status when a run ends with this failure.
    int exitStatus;
    /// libcurl's result codes that are this case (0 where none is: a case the client
    /// tells apart itself, from its own state).
    int curlCodes[2];
};

/// Every case's row, in the enumeration's order.
std::span<const TransportErrorRow> transportErrorRows();
/// The row of `kind`.
const TransportErrorRow& transportErrorRow(TransportError::Case kind);

/// The short code name scripts see ("couldNotConnect"). Three cases keep the name
/// they had before they were told apart: `bodyTooLarge` is "outOfMemory",
/// `informationalFinal` is "weirdServerReply" and `notStarted` is "transferFailed".
std::string_view caseName(TransportError::Case kind);
/// The clear sentence for people, ending in a period ("Couldn't connect to the server.").
std::string_view sentence(TransportError::Case kind);
/// The command line's exit status for a run that ends with `kind`.
int exitStatus(TransportError::Case kind);
/// The case of libcurl's result code `code`: `transferFailed` for a code no row names.
TransportError::Case transportCaseOf(int code);
/// The sentence, then the detail in parentheses when there is one:
/// "Couldn't connect to the server. (Connection refused)."
std::string message(const TransportError& error);

}  // namespace sablewick

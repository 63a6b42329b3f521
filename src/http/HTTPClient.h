// HTTPClient.h: the HTTP client's one entry point, sending a draft through the shared session.
#pragma once

#include "http/HTTPResult.h"
#include "model/RequestDraft.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <future>

namespace sablewick {

/// Per-send extras that do not change what is sent.
struct SendOptions {
    /// Called on the transport's worker thread as body bytes arrive, with the total
    /// received so far. Must be quick and must not call `send`. Optional.
    std::function<void(std::uint64_t bytesReceived)> onProgress;
};

/// Builds the request from `draft` and sends it through the process-wide session
/// (made on the first send that gets past building; at most 6 connections per host,
/// kept for reuse; no cookies, no cache). Redirects are followed exactly when
/// `draft.followRedirects`; server certificates and host names are checked unless
/// `draft.allowInsecure`. Only http and https are spoken, also on redirects.
/// Several sends may run at once, from any threads; beyond six to one host they wait
/// in order for a free connection (the timeout starts when the transfer does, while
/// `duration` counts from the call).
///
/// The future gives the final response (any status) or: `HTTPClientError` from
/// building (nothing is sent), `HTTPClientError::Case::notHTTP` when the reply is not
/// HTTP, or a `TransportError` when the transfer fails (connection, name resolution,
/// TLS, timeout...).
std::future<std::expected<HTTPResult, SendError>> send(RequestDraft draft,
                                                       SendOptions options = {});

}  // namespace sablewick

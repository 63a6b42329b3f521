// HTTPClient.h: the HTTP client's one entry point, sending a draft through the shared session.
#pragma once

#include "http/HTTPResult.h"
#include "http/SendError.h"
#include "model/RequestDraft.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sablewick {

/// A body limit as people write it: a whole number of bytes, alone or followed by
/// K, M, G or T (powers of 1000, as Sablewick shows sizes; "KB" and "k" read the same)
/// or KiB, MiB, GiB or TiB (powers of 1024), or "none" for no limit (0). Nothing
/// else, and nothing over 2^64 - 1, reads.
std::optional<std::uint64_t> parseByteLimit(std::string_view text);
/// A limit as people read it, in the largest unit it is a whole number of, decimal
/// before binary: "1 GB", "512 MiB", "1,500 bytes", "none".
std::string byteLimitText(std::uint64_t bytes);

/// The body limit of `SendOptions`: 1 GB.
inline constexpr std::uint64_t defaultMaxBodyBytes = 1'000'000'000;

/// What a response says before its body: the sink learns it before the first byte.
struct ResponseHead {
    std::int64_t statusCode = 0;
    /// The Content-Type field (`contentTypeField`, parameters such as charset included);
    /// absent when the response has none.
    std::optional<std::string> contentType;
};

/// Where a response body goes as it arrives, besides (or instead of) the result. Only
/// the final response's body reaches it: the body of a redirect that is followed
/// doesn't. Called on the transport's worker thread (or the caller's, with
/// `SendOptions::onCallingThread`), one call at a time.
class BodySink {
  public:
    virtual ~BodySink() = default;
    /// The final response's header fields are complete; its body (maybe empty) follows.
    /// Called once, before any `write`.
    virtual void begin(const ResponseHead& head) = 0;
    /// The next bytes of the body, with any content coding undone. Returning false
    /// ends the transfer with `TransportError::Case::bodyNotWritten` and `failure()` as
    /// its detail. May throw std::bad_alloc, which ends it with `outOfMemory`.
    virtual bool write(std::string_view bytes) = 0;
    /// Why `write` refused, for the error's detail.
    virtual std::string failure() const { return {}; }
    /// A regular file that holds, from its start, every byte `write` has taken once it
    /// returns, open for reading; -1 when there is none. Whoever follows the body too
    /// can read it back from there rather than keep a copy.
    virtual int writtenFile() const { return -1; }
};

/// A way to stop sends from another thread (a window's Cancel). A send that holds it
/// (`SendOptions::cancel`) ends as soon as `cancel` is called: its connection is closed,
/// nothing more is sent on it, and it fails with `TransportError::Case::cancelled`. A
/// send that starts after the call sends nothing. One object may serve several sends.
class SendCancel {
  public:
    /// Any thread, any number of times.
    void cancel();
    bool cancelled() const noexcept { return m_cancelled.load(std::memory_order_acquire); }

    /// For the transport: while set, `cancel` calls `wake` (under a lock, so that a
    /// wake-up cleared with `setWake({})` is never called afterwards).
    void setWake(std::function<void()> wake);

  private:
    std::atomic<bool> m_cancelled = false;
    std::mutex m_mutex;
    std::function<void()> m_wake;
};

/// Where a send reads the times it reports (`HTTPResult::duration` and `timings`). Unset,
/// the steady clock and libcurl's own measurement of the phases. Timeouts always run
/// on the steady clock: they are how long the transfer may take, not a time reported.
class TransferClock {
  public:
    virtual ~TransferClock() = default;
    /// Read when the transfer starts and when it is over.
    virtual std::chrono::steady_clock::time_point now() const = 0;
    /// The phases of the last hop, from what libcurl measured of them.
    virtual ResponseTimings phases(const ResponseTimings& measured) const = 0;
};

/// Per-send extras that do not change what is sent.
struct SendOptions {
    /// Called on the transport's worker thread (or the caller's, `onCallingThread`) as
    /// body bytes arrive, with the total received so far. Must be quick and must not
    /// call `send`. Optional.
    std::function<void(std::uint64_t bytesReceived)> onProgress;
    /// Called on the same thread when a response's header fields are complete and
    /// say how many body bytes follow (a Content-Length, with no content coding that
    /// would make the decoded size another). Optional.
    std::function<void(std::uint64_t expectedBytes)> onExpectedLength;
    /// For tests only: libcurl's connect-to routes ("HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT"),
    /// so that a request for a named host (an international one, say) reaches a loopback
    /// server while its URL and Host field keep the name. Nothing a user writes sets it.
    std::vector<std::string> connectTo;
    /// The largest response body kept, after any content coding is undone (so a
    /// small compressed body that decodes to gigabytes is stopped too). A larger
    /// one ends the transfer as soon as it passes the limit (`bodyOverLimit`).
    /// Zero means no limit.
    std::uint64_t maxBodyBytes = defaultMaxBodyBytes;
    /// Whether `HTTPResult::body` holds the body. When false only its size is kept,
    /// `maxBodyBytes` doesn't apply, and the body reaches nothing but `bodySink`: the
    /// memory of a send then doesn't grow with its response.
    bool keepBody = true;
    /// Gets the final response's body as it arrives. Optional.
    std::shared_ptr<BodySink> bodySink;
    /// Whether `HTTPResult::sentRequest` is filled in: the request head exactly as
    /// libcurl wrote it (with the fields it added itself).
    bool recordRequest = false;
    /// Runs the transfer on the calling thread instead of the session's worker: `send`
    /// returns when it is over, its future ready, and the callbacks above are called on
    /// the calling thread. For a caller that would only wait on the future (the command
    /// line): it saves starting the worker and two hand-overs to and from it. Connections
    /// are the calling thread's own, kept for its next sends; no per-host limit applies,
    /// the thread running one transfer at a time. What is sent and what comes back are
    /// the same either way.
    bool onCallingThread = false;
    /// Ends the send early when cancelled (from any thread). On the calling thread the
    /// transfer stops at once; on the session's worker within about a second. Optional.
    std::shared_ptr<SendCancel> cancel;
    /// The clock the reported times are read from. Optional.
    std::shared_ptr<const TransferClock> clock;
};

/// Builds the request from `draft` and sends it through the process-wide session
/// (made on the first send that gets past building; at most 6 connections per host,
/// kept for reuse; no cookies, no cache). Redirects (300, 301, 302, 303, 307, 308 with a
/// Location) are followed, up to 20, exactly when `draft.followRedirects`: 303 turns any
/// method but HEAD into GET, and 301 and 302 turn POST into GET, each without the body
/// and its Content-* fields; every other method keeps its method and body. A redirect to
/// another origin (scheme, host or port) carries none of the draft's header fields but
/// Accept, Accept-Encoding, Accept-Language, User-Agent, Cache-Control and Pragma (and
/// the body's Content-* fields when the body follows), and not the draft's credentials.
/// Server certificates and host names are checked unless `draft.allowInsecure`. Only
/// http and https are spoken, also on redirects. A host name that isn't ASCII is sent in
/// its IDNA form.
/// Several sends may run at once, from any threads; beyond six to one host they wait
/// in order for a free connection (the timeout starts when the transfer does and covers
/// every redirect, while `duration` counts from the call). A send with
/// `SendOptions::onCallingThread` runs on the caller's thread and is over when `send`
/// returns; it doesn't make the session.
///
/// The future gives the final response (any status) or: `HTTPClientError` from
/// building (nothing is sent), `HTTPClientError::Case::notHTTP` when the reply is not
/// HTTP, or a `TransportError` when the transfer fails (connection, name resolution,
/// TLS, timeout...), `TransportError::Case::outOfMemory` when the request or its
/// response does not fit in memory.
std::future<std::expected<HTTPResult, SendError>> send(RequestDraft draft,
                                                       SendOptions options = {});

}  // namespace sablewick

// Transfer.h: one send as libcurl works on it, and the steps every transfer goes
// through: configuring its handle, reading its response, and finishing it into an
// HTTPResult or a SendError. The session's worker drives transfers, or the calling
// thread does (`SendOptions::onCallingThread`), through the same steps; nothing else
// sees them.
#pragma once

#include "http/HTTPClient.h"
#include "http/HTTPResult.h"
#include "http/RequestBuilder.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sablewick {

using Clock = std::chrono::steady_clock;
using SendOutcome = std::expected<HTTPResult, SendError>;

struct CurlSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

/// Everything one send owns while libcurl works on it. It stays at one address from
/// configuration to completion: libcurl holds pointers to its fields.
struct Transfer {
    std::unique_ptr<CURL, CurlEasyDeleter> easy;
    std::unique_ptr<curl_slist, CurlSlistDeleter> headerList;
    std::unique_ptr<curl_slist, CurlSlistDeleter> connectToList;
    /// The lists the request's transfer options give libcurl (--resolve, --proxy-header...).
    std::vector<std::unique_ptr<curl_slist, CurlSlistDeleter>> optionLists;
    /// Texts made from them that libcurl points to (a --cert file without its password).
    std::deque<std::string> optionTexts;
    PreparedRequest request;  // the body is sent from here without a copy
    std::string hostKey;      // scheme, host and port: the unit of the connection limit
    SendOptions options;
    std::promise<SendOutcome> promise;
    Clock::time_point start;
    /// When libcurl first took the transfer on: the draft's timeout covers every redirect
    /// from here, waits for a free connection between them included.
    std::optional<Clock::time_point> timerStart;
    bool followRedirects = true;  // the draft's, for each hop
    bool allowInsecure = false;   // the draft's, for each hop
    int redirects = 0;            // redirects followed so far
    std::string body;
    std::uint64_t received = 0;
    /// How much of the request body an upload ("-T") has handed libcurl on this hop.
    std::size_t uploaded = 0;
    /// Fields of the response being received, as they came: in order, a repeated name on
    /// each of its lines. A new status line starts over, so after a followed redirect
    /// only the final response's fields remain.
    std::vector<std::pair<std::string, std::string>> fieldsInOrder;
    bool responseFieldsComplete = false;  // later lines are trailers
    std::string statusLineURL;            // the URL that gave the last status line
    long lastStatus = 0;                  // the code of the last status line, interim ones too
    bool bodyTooLarge = false;            // the body could not be held in memory
    bool bodyOverLimit = false;           // the body passed options.maxBodyBytes
    bool sinkRefused = false;             // options.bodySink refused the body
    /// This hop's body goes to the body sink: its response is the final one (not a
    /// redirect that will be followed). Decided when its header fields are complete.
    bool bodyIsFinal = false;
    /// The request head of this hop as libcurl wrote it (options.recordRequest).
    std::string requestHead;
    /// The redirects followed so far.
    std::vector<RedirectHop> hops;
    bool outOfMemory = false;      // a header line could not be held in memory
    bool callbackRefused = false;  // one of our callbacks ended the transfer
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

/// libcurl's callbacks for response header lines and body bytes; `user` is the Transfer.
std::size_t onHeaderLine(char* data, std::size_t, std::size_t length, void* user);
std::size_t onBodyBytes(char* data, std::size_t, std::size_t length, void* user);
/// libcurl's progress callback while a send can be cancelled; `user` is the SendCancel.
/// Non-zero (libcurl then aborts the transfer) once it is cancelled.
int onTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
/// libcurl's debug callback, for the request head it sends (options.recordRequest).
int onDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* user);
/// Whether a response of this status is a redirect that the session follows (given a
/// Location and `followRedirects`).
bool isFollowedStatus(long status);

/// At most this many redirects are followed for one send.
inline constexpr int maxRedirects = 20;

/// Sets up `transfer.easy` to send `transfer.request` (TLS checks, method, body, header
/// fields, credentials) with the response callbacks, for one hop: libcurl never follows
/// a redirect itself. The session sets the timeout when it adds the handle.
void configure(Transfer& transfer);

/// After a hop that libcurl finished with `code`: true when its response is a redirect
/// to follow, with `transfer` set up again for the next hop (its easy handle reset and
/// configured, its response state cleared, its hostKey that of the new target); false
/// when the response is the final one; an error when the redirect may not be followed
/// (too many, a target that isn't http or https or doesn't parse).
std::expected<bool, SendError> prepareNextHop(Transfer& transfer, CURLcode code);

/// Hands the request's transfer options to libcurl as curl's own tool sets them (the
/// HTTP version, proxies, addresses, TLS files, limits), and the stall limit: a
/// transfer that moves no byte for 60 seconds (or what --speed-time and --speed-limit
/// say) ends. Called by `configure`, for every hop.
void applyTransferOptions(Transfer& transfer);

/// Whether `field` is the Cookie field and libcurl's cookie engine is on ("-b FILE"):
/// then `applyTransferOptions` hands its value to the engine, which sends it in one
/// field after the cookies of the files, as curl does.
bool isEngineCookieField(const PreparedRequest& request, const HeaderField& field);

/// The value of the last transfer option named `name` ("--max-redirs"), if any.
const std::string* transferOption(const PreparedRequest& request, std::string_view name);

/// How many redirects may be followed: --max-redirs (-1: no limit), else `maxRedirects`.
long redirectLimit(const PreparedRequest& request);

/// Whether scheme `scheme` ("http", "https") may be used: on the first hop what --proto
/// allows, on a redirect also what --proto-redir allows.
bool protocolAllowed(const PreparedRequest& request, std::string_view scheme, bool redirect);

/// "scheme|host|port|" of a URL that the request builder accepted, lower-cased: the
/// unit of the per-host connection limit.
std::string hostKeyOf(const std::string& url);

/// The outcome of a transfer that libcurl finished with `code` at `end`.
SendOutcome finish(Transfer& transfer, CURLcode code, Clock::time_point end);

/// Sets up libcurl's global state, once, before any thread makes a handle.
void initialiseLibcurl();

/// Before each hop: starts the clock of the draft's timeout on the first one and gives
/// the hop what is left of it (the timeout covers every redirect, and the waits for a
/// free connection between them); an error when nothing is left.
std::optional<TransportError> armTimeout(Transfer& transfer, Clock::time_point now);

/// After a hop that libcurl finished with `code` at `end`: nothing when `transfer` is
/// set up for the next hop of a redirect (`prepareNextHop`), else its outcome
/// (`finish`, or the redirect's error). Never throws.
std::optional<SendOutcome> settleHop(Transfer& transfer, CURLcode code, Clock::time_point end);

/// Runs `transfer`, every hop of it, on the calling thread, with a libcurl multi handle
/// of that thread's own (its connections stay open for the thread's next send).
SendOutcome performHere(Transfer& transfer);

/// A transport error for `code`: its case, and as detail libcurl's error buffer
/// (`detail`) or else its text for the code.
TransportError transportError(CURLcode code, const char* detail);

}  // namespace sablewick

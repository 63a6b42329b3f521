// HTTPClient.cpp: the process-wide libcurl session, its worker thread, and turning a finished
// transfer into an HTTPResult or a SendError.
#include "http/HTTPClient.h"

#include "http/RequestBuilder.h"
#include "model/Text.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <pthread.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/random.h>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sablewick {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int maxConnectionsPerHost = 6;
using SendOutcome = std::expected<HTTPResult, SendError>;

/// Fields that the client itself controls: libcurl computes the body length and manages
/// connections, so a stale pasted value (a browser copy's Content-Length for another
/// body, say) cannot break the request.
bool isClientControlledField(std::string_view name) {
    static constexpr std::string_view controlled[] = {"content-length", "connection",
                                                      "transfer-encoding"};
    return std::any_of(std::begin(controlled), std::end(controlled), [&](std::string_view c) {
        return name.size() == c.size() &&
               std::equal(name.begin(), name.end(), c.begin(), [](char a, char b) {
                   return (a >= 'A' && a <= 'Z' ? char(a + 32) : a) == b;
               });
    });
}

bool hasField(const PreparedRequest& request, std::string_view name) {
    return std::any_of(request.headers.begin(), request.headers.end(), [&](const HeaderField& f) {
        return text::lowercased(f.name) == text::lowercased(name);
    });
}

/// Bodies at least this large go into memory advised for transparent huge pages: the first
/// touch of fresh 4 KiB pages, not the copy, dominates the cost of receiving them.
constexpr std::size_t hugePageThreshold = std::size_t(4) << 20;
constexpr std::size_t hugePageSize = std::size_t(2) << 20;

void adviseHugePages(char* data, std::size_t size) {
    auto begin = (reinterpret_cast<std::uintptr_t>(data) + hugePageSize - 1) & ~(hugePageSize - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(hugePageSize - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
}

/// Grows `body` to hold at least `wanted` bytes, at least doubling, so that appending is
/// amortised linear and a body of known length is allocated exactly once.
void reserveBody(std::string& body, std::size_t wanted) {
    if (wanted <= body.capacity()) {
        return;
    }
    const std::size_t capacity = std::max(wanted, body.capacity() * 2);
    std::string grown;
    grown.reserve(capacity);
    if (capacity >= hugePageThreshold) {
        adviseHugePages(grown.data(), capacity);
    }
    grown.append(body);
    body.swap(grown);
}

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
    PreparedRequest request;  // the body is sent from here without a copy
    std::string hostKey;      // scheme, host and port: the unit of the connection limit
    SendOptions options;
    std::promise<SendOutcome> promise;
    Clock::time_point start;
    std::string body;
    std::uint64_t received = 0;
    /// Fields of the response being received; a new status line starts over, so after a
    /// followed redirect only the final response's fields remain.
    std::vector<std::pair<std::string, std::string>> responseFields;
    /// Lower-cased name to its place in `responseFields`: joining a repeated name must not
    /// scan every field, or a flood of distinct names costs quadratic time.
    std::unordered_map<std::string, std::size_t> responseFieldIndex;
    bool responseFieldsComplete = false;  // later lines are trailers
    std::string statusLineURL;            // the URL that gave the last status line
    bool bodyTooLarge = false;            // the body could not be held in memory
    bool callbackRefused = false;         // one of our callbacks ended the transfer
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

std::string_view trimmedOWS(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

std::size_t readHeaderLine(Transfer& transfer, std::string_view line) {
    const std::size_t length = line.size();
    if (line.starts_with("HTTP/")) {
        char* url = nullptr;
        curl_easy_getinfo(transfer.easy.get(), CURLINFO_EFFECTIVE_URL, &url);
        transfer.statusLineURL = url != nullptr ? url : "";
        transfer.responseFields.clear();
        transfer.responseFieldIndex.clear();
        transfer.responseFieldsComplete = false;
        return length;
    }
    if (transfer.responseFieldsComplete) {
        return length;
    }
    if (trimmedOWS(line).empty()) {
        transfer.responseFieldsComplete = true;
        return length;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !transfer.responseFields.empty()) {
        // An obsolete folded continuation belongs to the field before it.
        transfer.responseFields.back().second.append(" ").append(trimmedOWS(line));
        return length;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return length;
    }
    std::string_view name = line.substr(0, colon);
    std::string_view value = trimmedOWS(line.substr(colon + 1));
    auto [entry, isNew] = transfer.responseFieldIndex.try_emplace(text::lowercased(name),
                                                                  transfer.responseFields.size());
    if (!isNew) {
        transfer.responseFields[entry->second].second.append(", ").append(value);
        return length;
    }
    transfer.responseFields.emplace_back(std::string(name), std::string(value));
    return length;
}

/// The most memory reserved up front on the word of a Content-Length; a larger body
/// still arrives, growing as it comes, but a bogus length cannot claim memory it never
/// sends.
constexpr std::size_t maximumUpFrontReservation = std::size_t(1) << 30;

std::size_t onBodyBytes(char* data, std::size_t, std::size_t length, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    // Nothing may unwind through libcurl's C frames: a failure here ends the transfer.
    try {
        if (transfer.body.empty()) {
            curl_off_t announced = -1;
            curl_easy_getinfo(transfer.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            if (announced > 0) {
                reserveBody(transfer.body,
                            std::min(std::size_t(announced), maximumUpFrontReservation));
            }
        }
        reserveBody(transfer.body, transfer.body.size() + length);
        transfer.body.append(data, length);
        transfer.received += length;
        if (transfer.options.onProgress) {
            transfer.options.onProgress(transfer.received);
        }
    } catch (const std::bad_alloc&) {
        transfer.bodyTooLarge = true;
        transfer.callbackRefused = true;
        return CURL_WRITEFUNC_ERROR;
    } catch (...) {
        transfer.callbackRefused = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

std::size_t onHeaderLine(char* data, std::size_t, std::size_t length, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    try {
        return readHeaderLine(transfer, std::string_view(data, length));
    } catch (...) {
        transfer.callbackRefused = true;
        return 0;  // ends the transfer; nothing may unwind through libcurl
    }
}

/// Field texts as UTF-8: bytes that are not UTF-8 are read as ISO-8859-1, the historical
/// charset of HTTP fields, so no later step has to handle ill-formed text.
std::string fieldText(std::string bytes) {
    if (text::isValidUTF8(bytes)) {
        return bytes;
    }
    std::string converted;
    converted.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        text::appendUTF8(converted, char32_t(byte));
    }
    return converted;
}

struct TransportCase {
    std::string_view name;
    std::string_view sentence;
};

TransportCase describe(CURLcode code) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            return {"unsupportedProtocol", "Only http and https URLs can be sent."};
        case CURLE_URL_MALFORMAT:
            return {"urlMalformed", "The URL isn't well-formed."};
        case CURLE_COULDNT_RESOLVE_PROXY:
            return {"couldNotResolveProxy", "The proxy's host name couldn't be resolved."};
        case CURLE_COULDNT_RESOLVE_HOST:
            return {"couldNotResolveHost", "The server's host name couldn't be resolved."};
        case CURLE_COULDNT_CONNECT:
            return {"couldNotConnect", "Couldn't connect to the server."};
        case CURLE_OPERATION_TIMEDOUT:
            return {"operationTimedOut", "The request timed out."};
        case CURLE_SSL_CONNECT_ERROR:
            return {"sslConnectError", "The secure connection to the server couldn't be made."};
        case CURLE_PEER_FAILED_VERIFICATION:
            return {"sslCertificateProblem", "The server's certificate isn't trusted."};
        case CURLE_SSL_CERTPROBLEM:
            return {"sslClientCertificateProblem", "The client certificate couldn't be used."};
        case CURLE_SSL_CIPHER:
            return {"sslCipher", "No common encryption cipher with the server."};
        case CURLE_SSL_CACERT_BADFILE:
            return {"sslCACertificateBadFile", "The trusted certificates couldn't be loaded."};
        case CURLE_SSL_INVALIDCERTSTATUS:
            return {"sslInvalidCertificateStatus", "The server's certificate status is invalid."};
        case CURLE_GOT_NOTHING:
            return {"gotNothing", "The server closed the connection without replying."};
        case CURLE_SEND_ERROR:
            return {"sendError", "Sending the request to the server failed."};
        case CURLE_RECV_ERROR:
            return {"receiveError", "Receiving the response from the server failed."};
        case CURLE_PARTIAL_FILE:
            return {"partialFile",
                    "The server closed the connection before the whole response arrived."};
        case CURLE_TOO_MANY_REDIRECTS:
            return {"tooManyRedirects", "The server redirected too many times."};
        case CURLE_BAD_CONTENT_ENCODING:
            return {"badContentEncoding", "The response's content encoding couldn't be decoded."};
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return {"http2Error", "The HTTP/2 connection to the server failed."};
        case CURLE_PROXY:
            return {"proxyError", "The proxy refused or failed the connection."};
        case CURLE_OUT_OF_MEMORY:
            return {"outOfMemory", "There wasn't enough memory for the transfer."};
        case CURLE_WEIRD_SERVER_REPLY:
            return {"weirdServerReply", "The server's reply couldn't be understood."};
        default:
            return {"transferFailed", "The transfer failed."};
    }
}

TransportError transportError(CURLcode code, const char* detail) {
    auto [name, sentence] = describe(code);
    std::string message(sentence);
    std::string_view extra = detail != nullptr && detail[0] != '\0' ? std::string_view(detail)
                                                                    : curl_easy_strerror(code);
    while (!extra.empty() && (extra.back() == '\n' || extra.back() == '.' || extra.back() == ' ')) {
        extra.remove_suffix(1);
    }
    message.append(" (").append(extra).append(").");
    return TransportError{int(code), std::string(name), std::move(message)};
}

bool isHTTPScheme(std::string_view url) {
    auto lower = text::lowercased(url.substr(0, 8));
    return lower.starts_with("http://") || lower.starts_with("https://");
}

std::optional<std::string> mediaTypeOf(const char* contentType) {
    if (contentType == nullptr) {
        return std::nullopt;
    }
    std::string_view value(contentType);
    value = trimmedOWS(value.substr(0, value.find(';')));
    if (value.empty()) {
        return std::nullopt;
    }
    std::string type(value);
    for (char& c : type) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c + 32);
        }
    }
    return fieldText(std::move(type));
}

/// `count` version-4 UUIDs from one read of the kernel's random source: a response has
/// a row per field, and drawing each id on its own costs more than the rest of the row.
std::vector<UUID> randomIDs(std::size_t count) {
    std::vector<UUID> ids(count);
    auto* bytes = reinterpret_cast<char*>(ids.data());
    static_assert(sizeof(UUID) == 16);
    std::size_t filled = 0;
    while (filled < count * 16) {
        ssize_t got = ::getrandom(bytes + filled, count * 16 - filled, 0);
        if (got <= 0) {
            // Never expected on Linux; keep the ids random all the same.
            for (std::size_t i = filled / 16; i < count; ++i) {
                ids[i] = UUID::random();
            }
            return ids;
        }
        filled += std::size_t(got);
    }
    for (UUID& id : ids) {
        id.bytes[6] = std::uint8_t((id.bytes[6] & 0x0f) | 0x40);
        id.bytes[8] = std::uint8_t((id.bytes[8] & 0x3f) | 0x80);
    }
    return ids;
}

SendOutcome finish(Transfer& transfer, CURLcode code, Clock::time_point end) {
    CURL* easy = transfer.easy.get();
    char* effectiveURL = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effectiveURL);
    if (code == CURLE_WEIRD_SERVER_REPLY ||
        // With HTTP/0.9 off, a reply without a status line is refused with this code. A
        // URL of another scheme gives it too, but never reaches a server; so does a
        // redirect to a target libcurl cannot parse, which leaves the effective URL at the
        // response that asked for it.
        (code == CURLE_UNSUPPORTED_PROTOCOL && effectiveURL != nullptr &&
         isHTTPScheme(effectiveURL) && transfer.statusLineURL != effectiveURL)) {
        return std::unexpected(HTTPClientError{HTTPClientError::Case::notHTTP, {}});
    }
    if (code == CURLE_WRITE_ERROR && transfer.bodyTooLarge) {
        return std::unexpected(TransportError{
            int(code), "outOfMemory", "The response body was too large to hold in memory."});
    }
    // libcurl reports a header line over its 100 KB limit as running out of memory.
    if (code == CURLE_OUT_OF_MEMORY && !transfer.responseFieldsComplete) {
        return std::unexpected(
            TransportError{int(code), "headersTooLarge",
                           "The server's response headers were too large. (A header line is "
                           "longer than 100 KB)."});
    }
    // A decoder that meets bytes it cannot place (data after the end of a gzip stream,
    // say) fails as a write error that none of our callbacks raised.
    if (code == CURLE_WRITE_ERROR && !transfer.callbackRefused &&
        transfer.responseFieldIndex.contains("content-encoding")) {
        auto [name, sentence] = describe(CURLE_BAD_CONTENT_ENCODING);
        return std::unexpected(TransportError{
            int(code), std::string(name),
            std::string(sentence) + " (There is data that the decoder couldn't place)."});
    }
    if (code != CURLE_OK) {
        return std::unexpected(transportError(code, transfer.errorBuffer));
    }

    HTTPResult result;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    result.statusCode = status;
    result.body = std::move(transfer.body);
    result.duration = std::chrono::duration<double>(end - transfer.start).count();
    if (effectiveURL != nullptr) {
        result.finalURL = std::string(effectiveURL);
    }
    char* contentType = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &contentType);
    result.mimeType = mediaTypeOf(contentType);

    std::vector<std::pair<std::string, std::size_t>> order;
    order.reserve(transfer.responseFields.size());
    for (std::size_t i = 0; i < transfer.responseFields.size(); ++i) {
        order.emplace_back(text::lowercased(transfer.responseFields[i].first), i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<UUID> ids = randomIDs(order.size());
    result.headers.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        auto& field = transfer.responseFields[order[i].second];
        result.headers.push_back(KeyValue{ids[i], fieldText(std::move(field.first)),
                                          fieldText(std::move(field.second)), true});
    }
    return result;
}

/// libcurl's multi handle and the one thread that drives it. Built once, never torn down:
/// it lives until the process ends, so connections stay open for reuse.
class Session {
  public:
    static Session& shared() {
        static Session* session = new Session();
        return *session;
    }

    void start(std::unique_ptr<Transfer> transfer) {
        {
            std::lock_guard lock(m_mutex);
            m_incoming.push_back(std::move(transfer));
        }
        curl_multi_wakeup(m_multi);
    }

  private:
    Session() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_multi = curl_multi_init();
        curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, long(maxConnectionsPerHost));
        // Room for idle connections to several hosts; libcurl's default scales with the
        // number of transfers in flight, which is often just one.
        curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, 64L);
        m_worker = std::thread([this] {
            ::pthread_setname_np(::pthread_self(), "sablewick-http");
            run();
        });
    }

    void run() {
        std::vector<std::unique_ptr<Transfer>> incoming;
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                incoming.swap(m_incoming);
            }
            for (auto& transfer : incoming) {
                admit(std::move(transfer));
            }
            incoming.clear();

            int running = 0;
            curl_multi_perform(m_multi, &running);
            bool admittedWaiting = false;
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
                if (message->msg != CURLMSG_DONE) {
                    continue;
                }
                const auto end = Clock::now();
                CURL* easy = message->easy_handle;
                CURLcode code = message->data.result;
                Transfer* raw = nullptr;
                curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
                std::unique_ptr<Transfer> transfer(raw);
                curl_multi_remove_handle(m_multi, easy);
                admittedWaiting = release(transfer->hostKey) || admittedWaiting;
                // Removing the handle put its connection back in the pool, so a send the
                // caller makes on hearing of this result can reuse it.
                transfer->promise.set_value(finish(*transfer, code, end));
                transfer->easy.reset();
            }
            if (!admittedWaiting) {
                curl_multi_poll(m_multi, nullptr, 0, 60000, nullptr);
            }
        }
    }

    /// Starts the transfer when its host has a free slot, or queues it. libcurl's own
    /// queue for transfers over the per-host limit is slow with many waiting and lets
    /// some of them fail at once with a timeout, so they wait here instead.
    void admit(std::unique_ptr<Transfer> transfer) {
        HostSlots& host = m_hosts[transfer->hostKey];
        if (host.active >= maxConnectionsPerHost) {
            host.waiting.push_back(std::move(transfer));
            return;
        }
        ++host.active;
        CURLMcode added = curl_multi_add_handle(m_multi, transfer->easy.get());
        if (added != CURLM_OK) {
            --host.active;
            transfer->promise.set_value(
                std::unexpected(TransportError{int(CURLE_FAILED_INIT), "transferFailed",
                                               std::string("The transfer couldn't be started (") +
                                                   curl_multi_strerror(added) + ")."}));
            return;
        }
        transfer.release();  // owned through CURLOPT_PRIVATE until it is done
    }

    /// Frees the finished transfer's slot and starts the next waiting one, if any.
    bool release(const std::string& hostKey) {
        auto found = m_hosts.find(hostKey);
        if (found == m_hosts.end()) {
            return false;
        }
        HostSlots& host = found->second;
        --host.active;
        if (host.waiting.empty()) {
            if (host.active == 0) {
                m_hosts.erase(found);
            }
            return false;
        }
        std::unique_ptr<Transfer> next = std::move(host.waiting.front());
        host.waiting.pop_front();
        admit(std::move(next));
        return true;
    }

    struct HostSlots {
        int active = 0;
        std::deque<std::unique_ptr<Transfer>> waiting;
    };

    CURLM* m_multi = nullptr;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Transfer>> m_incoming;
    std::unordered_map<std::string, HostSlots> m_hosts;  // worker thread only
    std::thread m_worker;
};

/// "scheme://host:port" of a URL that the request builder accepted.
std::string hostKeyOf(const std::string& url) {
    std::string key;
    if (CURLU* parsed = curl_url()) {
        if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) ==
            CURLUE_OK) {
            for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
                char* text = nullptr;
                if (curl_url_get(parsed, part, &text, CURLU_DEFAULT_PORT) == CURLUE_OK) {
                    key.append(text).append("|");
                    curl_free(text);
                }
            }
        }
        curl_url_cleanup(parsed);
    }
    return text::lowercased(key);
}

void configure(Transfer& transfer, const RequestDraft& draft) {
    CURL* easy = transfer.easy.get();
    const PreparedRequest& request = transfer.request;

    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, draft.followRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
    if (draft.allowInsecure) {
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(request.timeout * 1000.0));
    // Empty: ask for and decode every content coding libcurl supports. A draft's own
    // Accept-Encoding field replaces the list that is sent.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Sablewick");
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBodyBytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);

    // An empty method is sent as GET.
    const std::string& method = request.method.empty() ? std::string("GET") : request.method;
    // Methods that carry a body send "Content-Length: 0" when the draft has none.
    const bool expectsBody = method == "POST" || method == "PUT" || method == "PATCH";
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.body || expectsBody) {
        static const char noBytes[] = "";
        const char* bytes = request.body ? request.body->data() : noBytes;
        const std::size_t size = request.body ? request.body->size() : 0;
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(size));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bytes);
        // POST stays libcurl's own, so that 301, 302 and 303 turn it into GET as browsers do.
        if (method != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    } else if (method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    curl_slist* list = nullptr;
    auto append = [&](const std::string& line) {
        if (curl_slist* grown = curl_slist_append(list, line.c_str())) {
            list = grown;
        }
    };
    for (const HeaderField& field : request.headers) {
        if (isClientControlledField(field.name)) {
            continue;
        }
        // libcurl drops "Name:" as a removal; "Name;" is its spelling of an empty field.
        append(field.value.empty() ? field.name + ";" : field.name + ": " + field.value);
    }
    if ((request.body || expectsBody) && method != "HEAD" && !hasField(request, "Content-Type")) {
        append("Content-Type:");  // libcurl would add a form content type of its own
    }
    if (!hasField(request, "Expect")) {
        append("Expect:");  // no 100-continue round trip before large bodies
    }
    transfer.headerList.reset(list);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
}

}  // namespace

std::future<std::expected<HTTPResult, SendError>> send(RequestDraft draft, SendOptions options) {
    auto transfer = std::make_unique<Transfer>();
    auto future = transfer->promise.get_future();
    auto request = buildRequest(draft);
    if (!request) {
        transfer->promise.set_value(std::unexpected(request.error()));
        return future;
    }
    transfer->request = std::move(*request);
    transfer->hostKey = hostKeyOf(transfer->request.url);
    transfer->options = std::move(options);
    transfer->easy.reset(curl_easy_init());
    if (!transfer->easy) {
        transfer->promise.set_value(std::unexpected(
            TransportError{int(CURLE_FAILED_INIT), "transferFailed",
                           "The transfer couldn't be started (libcurl couldn't make a handle)."}));
        return future;
    }
    configure(*transfer, draft);
    transfer->start = Clock::now();
    Session::shared().start(std::move(transfer));
    return future;
}

}  // namespace sablewick

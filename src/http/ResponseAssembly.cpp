// ResponseAssembly.cpp: reading a response as libcurl hands it over (header lines,
// body bytes), and turning a finished transfer into an HTTPResult or a SendError.
#include "http/Transfer.h"
#include "model/Text.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <optional>
#include <sys/mman.h>

namespace sablewick {
namespace {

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

/// Moves `body` into a buffer of `capacity` bytes.
void regrow(std::string& body, std::size_t capacity) {
    std::string grown;
    grown.reserve(capacity);
    if (capacity >= hugePageThreshold) {
        adviseHugePages(grown.data(), capacity);
    }
    grown.append(body);
    body.swap(grown);
}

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

// Tells the caller how long the body will be, when the fields say so and the
// bytes received are the bytes announced (no content coding).
void announceLength(Transfer& transfer) {
    // A repeated field reads as its values joined: "5, 5" is no length.
    const auto coding = fieldValue(transfer.fieldsInOrder, "Content-Encoding");
    if (coding && !text::equalsIgnoringASCIICase(trimmedOWS(*coding), "identity")) {
        return;
    }
    const auto length = fieldValue(transfer.fieldsInOrder, "Content-Length");
    if (!length) {
        return;
    }
    std::uint64_t bytes = 0;
    const std::string_view digits = trimmedOWS(*length);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bytes);
    if (error == std::errc() && end == digits.data() + digits.size()) {
        transfer.options.onExpectedLength(bytes);
    }
}

std::string fieldText(std::string bytes);

// The fields of a final status are complete: decides whether the body that follows is
// the final one (not that of a redirect the session will follow), and tells the sink and
// the progress what comes.
void beginBody(Transfer& transfer) {
    // libcurl resolves CURLINFO_REDIRECT_URL only once the transfer is done, too late
    // here: the Location field itself says a redirect will be followed.
    const auto location = fieldValue(transfer.fieldsInOrder, "Location");
    const bool followed = location && !trimmedOWS(*location).empty();
    transfer.bodyIsFinal =
        !(transfer.followRedirects && isFollowedStatus(transfer.lastStatus) && followed);
    if (!transfer.bodyIsFinal) {
        return;
    }
    if (transfer.options.onExpectedLength) {
        announceLength(transfer);
    }
    if (transfer.options.bodySink) {
        ResponseHead head{.statusCode = transfer.lastStatus, .contentType = std::nullopt};
        if (auto contentType = contentTypeField(transfer.fieldsInOrder)) {
            // As the result's fields will read it.
            head.contentType = fieldText(*std::move(contentType));
        }
        transfer.options.bodySink->begin(head);
    }
}

std::size_t readHeaderLine(Transfer& transfer, std::string_view line) {
    const std::size_t length = line.size();
    if (line.starts_with("HTTP/")) {
        // "HTTP/1.1 199 ..." or "HTTP/2 200": libcurl has checked the line already.
        const auto space = line.find(' ');
        transfer.lastStatus = 0;
        for (std::size_t i = space + 1; space != std::string_view::npos && i < line.size() &&
                                        i < space + 4 && line[i] >= '0' && line[i] <= '9';
             ++i) {
            transfer.lastStatus = transfer.lastStatus * 10 + (line[i] - '0');
        }
        char* url = nullptr;
        curl_easy_getinfo(transfer.easy.get(), CURLINFO_EFFECTIVE_URL, &url);
        transfer.statusLineURL = url != nullptr ? url : "";
        transfer.fieldsInOrder.clear();
        transfer.responseFieldsComplete = false;
        return length;
    }
    if (transfer.responseFieldsComplete) {
        return length;
    }
    if (trimmedOWS(line).empty()) {
        transfer.responseFieldsComplete = true;
        if (transfer.lastStatus >= 200) {
            beginBody(transfer);
        }
        return length;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !transfer.fieldsInOrder.empty()) {
        // An obsolete folded continuation belongs to the field before it.
        transfer.fieldsInOrder.back().second.append(" ").append(trimmedOWS(line));
        return length;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return length;
    }
    std::string_view name = line.substr(0, colon);
    std::string_view value = trimmedOWS(line.substr(colon + 1));
    transfer.fieldsInOrder.emplace_back(std::string(name), std::string(value));
    return length;
}

/// The most memory reserved before any byte of the body has arrived, on the word of its
/// Content-Length alone.
constexpr std::size_t upFrontReservation = std::size_t(1) << 20;

/// Grows the body's buffer so that `wanted` bytes fit. A Content-Length is believed as
/// far as the bytes that came bear it out: once a quarter of it has arrived, the buffer
/// takes the whole length at once (one copy of at most half of it, and no slack at the
/// end); until then, and beyond the length, the buffer doubles. A server that announces
/// a terabyte and sends nine bytes so costs a megabyte, and its transfer ends with
/// what really went wrong (the connection closed, the timeout), not with a failed
/// allocation.
void reserveBody(Transfer& transfer, std::size_t wanted) {
    std::string& body = transfer.body;
    if (wanted <= body.capacity()) {
        return;
    }
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    const auto length = announced > 0 ? std::uint64_t(announced) : 0;
    std::size_t capacity = std::max(wanted, body.capacity() * 2);
    if (body.empty() && length > 0) {
        capacity =
            std::max(wanted, std::size_t(std::min<std::uint64_t>(length, upFrontReservation)));
    } else if (length >= wanted && length / 4 <= wanted) {
        capacity = std::size_t(length);
    }
    regrow(body, capacity);
}

}  // namespace

std::size_t onBodyBytes(char* data, std::size_t, std::size_t length, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (!transfer.bodyIsFinal) {
        return length;  // a redirect's body: the next hop's response is the one that counts
    }
    // Nothing may unwind through libcurl's C frames: a failure here ends the transfer.
    const std::uint64_t limit = transfer.options.keepBody ? transfer.options.maxBodyBytes : 0;
    if (limit != 0 && transfer.received + length > limit) {
        transfer.bodyOverLimit = true;
        transfer.callbackRefused = true;
        return CURL_WRITEFUNC_ERROR;
    }
    try {
        if (transfer.options.bodySink &&
            !transfer.options.bodySink->write(std::string_view(data, length))) {
            transfer.sinkRefused = true;
            transfer.callbackRefused = true;
            return CURL_WRITEFUNC_ERROR;
        }
        if (transfer.options.keepBody) {
            reserveBody(transfer, transfer.body.size() + length);
            transfer.body.append(data, length);
        }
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
    } catch (const std::bad_alloc&) {
        transfer.outOfMemory = true;
        transfer.callbackRefused = true;
        return 0;
    } catch (...) {
        transfer.callbackRefused = true;
        return 0;  // ends the transfer; nothing may unwind through libcurl
    }
}

namespace {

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

bool isHTTPScheme(std::string_view url) {
    return text::startsWithIgnoringASCIICase(url, "http://") ||
           text::startsWithIgnoringASCIICase(url, "https://");
}

std::optional<std::string> mediaTypeOf(const char* contentType) {
    if (contentType == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> type = mediaTypeOfField(std::string(contentType));
    if (type) {
        type = fieldText(*std::move(type));
    }
    return type;
}

/// The request of the last hop: its head as libcurl wrote it ("GET /x HTTP/1.1", then
/// one field a line), its URL and the size of its body.
SentRequest sentRequestOf(const Transfer& transfer) {
    SentRequest sent;
    sent.method = transfer.request.method.empty() ? "GET" : transfer.request.method;
    sent.url = transfer.request.url;
    const bool method = transfer.request.method != "HEAD";
    sent.bodyBytes = method && transfer.request.body ? transfer.request.body->size() : 0;
    std::string_view head = transfer.requestHead;
    bool first = true;
    while (!head.empty()) {
        const auto end = head.find('\n');
        std::string_view line = head.substr(0, end);
        head.remove_prefix(end == std::string_view::npos ? head.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (first) {
            first = false;
            continue;  // the request line: method, target and version
        }
        const auto colon = line.find(':');
        if (line.empty() || colon == std::string_view::npos) {
            continue;
        }
        sent.fields.emplace_back(fieldText(std::string(line.substr(0, colon))),
                                 fieldText(std::string(trimmedOWS(line.substr(colon + 1)))));
    }
    return sent;
}

}  // namespace

int onDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
    if (type != CURLINFO_HEADER_OUT) {
        return 0;
    }
    auto& transfer = *static_cast<Transfer*>(user);
    try {
        // A request that libcurl sends again (after an authentication challenge, say)
        // starts a new head; only the last one got the response.
        transfer.requestHead.assign(data, size);
    } catch (...) {
        transfer.requestHead.clear();
    }
    return 0;
}

SendOutcome finish(Transfer& transfer, CURLcode code, Clock::time_point end) {
    CURL* easy = transfer.easy.get();
    char* effectiveURL = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effectiveURL);
    if (code != CURLE_OK && transfer.options.cancel && transfer.options.cancel->cancelled()) {
        return std::unexpected(TransportError{TransportError::Case::cancelled, int(code), {}});
    }
    if (code == CURLE_WEIRD_SERVER_REPLY ||
        // With HTTP/0.9 off, a reply without a status line is refused with this code. A
        // URL of another scheme gives it too, but never reaches a server; so does a
        // redirect to a target libcurl cannot parse, which leaves the effective URL at the
        // response that asked for it.
        (code == CURLE_UNSUPPORTED_PROTOCOL && effectiveURL != nullptr &&
         isHTTPScheme(effectiveURL) && transfer.statusLineURL != effectiveURL)) {
        return std::unexpected(HTTPClientError{HTTPClientError::Case::notHTTP, {}});
    }
    if (code == CURLE_WRITE_ERROR && transfer.bodyOverLimit) {
        return std::unexpected(TransportError{
            TransportError::Case::bodyOverLimit, int(code),
            byteLimitText(transfer.options.maxBodyBytes) + "; --max-body sets another"});
    }
    if (code == CURLE_WRITE_ERROR && transfer.sinkRefused) {
        return std::unexpected(TransportError{TransportError::Case::bodyNotWritten, int(code),
                                              transfer.options.bodySink->failure()});
    }
    if (code == CURLE_WRITE_ERROR && transfer.bodyTooLarge) {
        return std::unexpected(TransportError{TransportError::Case::bodyTooLarge, int(code), {}});
    }
    if (code == CURLE_WRITE_ERROR && transfer.outOfMemory) {
        return std::unexpected(TransportError{TransportError::Case::outOfMemory, int(code), {}});
    }
    // An informational status (1xx) that the server lets stand as its answer: libcurl
    // waits for the final response after it, and then reports the bytes that follow as
    // HTTP/0.9 (refused as an unsupported protocol) or the close as an empty reply.
    if ((code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_GOT_NOTHING) &&
        transfer.lastStatus >= 100 && transfer.lastStatus < 200 && effectiveURL != nullptr &&
        transfer.statusLineURL == effectiveURL) {
        return std::unexpected(TransportError{TransportError::Case::informationalFinal, int(code),
                                              "Status " + std::to_string(transfer.lastStatus)});
    }
    // libcurl reports a header line over its 100 KB limit as running out of memory.
    if (code == CURLE_OUT_OF_MEMORY && !transfer.responseFieldsComplete) {
        return std::unexpected(TransportError{TransportError::Case::headersTooLarge, int(code),
                                              "A header line is longer than 100 KB"});
    }
    // A decoder that meets bytes it cannot place (data after the end of a gzip stream,
    // say) fails as a write error that none of our callbacks raised.
    if (code == CURLE_WRITE_ERROR && !transfer.callbackRefused &&
        fieldValue(transfer.fieldsInOrder, "Content-Encoding")) {
        return std::unexpected(TransportError{TransportError::Case::badContentEncoding, int(code),
                                              "There is data that the decoder couldn't place"});
    }
    if (code != CURLE_OK) {
        return std::unexpected(transportError(code, transfer.errorBuffer));
    }

    HTTPResult result;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    result.statusCode = status;
    result.body = std::move(transfer.body);
    result.bodySize = transfer.received;
    result.redirects = std::move(transfer.hops);
    if (transfer.options.recordRequest) {
        result.sentRequest = sentRequestOf(transfer);
    }
    const Clock::time_point finished = transfer.options.clock ? transfer.options.clock->now() : end;
    result.duration = std::chrono::duration<double>(finished - transfer.start).count();
    if (effectiveURL != nullptr) {
        result.finalURL = std::string(effectiveURL);
    }
    result.finalMethod = transfer.request.method.empty() ? "GET" : transfer.request.method;
    result.redirectCount = transfer.redirects;
    result.fieldsInOrder.reserve(transfer.fieldsInOrder.size());
    for (auto& [name, value] : transfer.fieldsInOrder) {
        result.fieldsInOrder.emplace_back(fieldText(std::move(name)), fieldText(std::move(value)));
    }
    long version = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);
    switch (version) {
        case CURL_HTTP_VERSION_1_0:
            result.httpVersion = "1.0";
            break;
        case CURL_HTTP_VERSION_1_1:
            result.httpVersion = "1.1";
            break;
        case CURL_HTTP_VERSION_2_0:
            result.httpVersion = "2";
            break;
        case CURL_HTTP_VERSION_3:
            result.httpVersion = "3";
            break;
        default:
            break;
    }
    // libcurl's phases of the last hop, from its start, in milliseconds.
    const auto milliseconds = [&](CURLINFO info) {
        curl_off_t micros = 0;
        curl_easy_getinfo(easy, info, &micros);
        return static_cast<double>(micros) / 1000.0;
    };
    const ResponseTimings measured{.dnsMs = milliseconds(CURLINFO_NAMELOOKUP_TIME_T),
                                   .connectMs = milliseconds(CURLINFO_CONNECT_TIME_T),
                                   .tlsMs = milliseconds(CURLINFO_APPCONNECT_TIME_T),
                                   .firstByteMs = milliseconds(CURLINFO_STARTTRANSFER_TIME_T),
                                   .totalMs = milliseconds(CURLINFO_TOTAL_TIME_T)};
    result.timings = transfer.options.clock ? transfer.options.clock->phases(measured) : measured;
    char* contentType = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &contentType);
    result.mimeType = mediaTypeOf(contentType);

    return result;
}

}  // namespace sablewick

// HTTPClient.cpp: a send builds its request, configures a transfer and hands it to
// the shared session, or runs it on the calling thread.
#include "http/HTTPClient.h"

#include "http/RequestBuilder.h"
#include "http/Session.h"
#include "http/Transfer.h"
#include "model/Text.h"

#include <array>
#include <charconv>
#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace sablewick {

namespace {

struct Unit {
    std::string_view name;  // as written after the number, lower case
    unsigned shift;
};
constexpr std::array<Unit, 13> units{{{"", 0},
                                      {"b", 0},
                                      {"k", 10},
                                      {"kb", 10},
                                      {"kib", 10},
                                      {"m", 20},
                                      {"mb", 20},
                                      {"mib", 20},
                                      {"g", 30},
                                      {"gb", 30},
                                      {"gib", 30},
                                      {"t", 40},
                                      {"tib", 40}}};

}  // namespace

std::optional<std::uint64_t> parseByteLimit(std::string_view text) {
    const std::string lower = text::asciiLowercased(text::trimWhitespace(text));
    if (lower == "none") {
        return 0;
    }
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(lower.data(), lower.data() + lower.size(), number);
    if (error != std::errc() || end == lower.data()) {
        return std::nullopt;
    }
    std::string_view unit(end, static_cast<std::size_t>(lower.data() + lower.size() - end));
    unit = text::trimWhitespace(unit);
    for (const Unit& known : units) {
        if (unit == known.name) {
            if (number > (std::numeric_limits<std::uint64_t>::max() >> known.shift)) {
                return std::nullopt;
            }
            return number << known.shift;
        }
    }
    return std::nullopt;
}

std::string byteLimitText(std::uint64_t bytes) {
    if (bytes == 0) {
        return "none";
    }
    static constexpr std::array<std::pair<unsigned, std::string_view>, 4> named{
        {{40, "TiB"}, {30, "GiB"}, {20, "MiB"}, {10, "KiB"}}};
    for (const auto& [shift, name] : named) {
        const std::uint64_t unit = std::uint64_t{1} << shift;
        if (bytes % unit == 0) {
            return std::to_string(bytes / unit) + " " + std::string(name);
        }
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}
namespace {

std::future<SendOutcome> settled(SendOutcome outcome) {
    std::promise<SendOutcome> promise;
    promise.set_value(std::move(outcome));
    return promise.get_future();
}

std::future<SendOutcome> start(const RequestDraft& draft, SendOptions options) {
    if (options.cancel && options.cancel->cancelled()) {
        return settled(std::unexpected(
            TransportError{TransportError::Case::cancelled, int(CURLE_ABORTED_BY_CALLBACK), {}}));
    }
    auto request = buildRequest(draft);
    if (!request) {
        return settled(std::unexpected(request.error()));
    }
    auto transfer = std::make_unique<Transfer>();
    auto future = transfer->promise.get_future();
    transfer->request = std::move(*request);
    transfer->hostKey = hostKeyOf(transfer->request.url);
    transfer->options = std::move(options);
    transfer->followRedirects = draft.followRedirects;
    transfer->allowInsecure = draft.allowInsecure;
    initialiseLibcurl();
    transfer->easy.reset(curl_easy_init());
    if (!transfer->easy) {
        return settled(
            std::unexpected(TransportError{TransportError::Case::notStarted, int(CURLE_FAILED_INIT),
                                           "libcurl couldn't make a handle"}));
    }
    configure(*transfer);
    transfer->start = Clock::now();
    if (transfer->options.onCallingThread) {
        transfer->promise.set_value(performHere(*transfer));
        return future;
    }
    Session::shared().start(std::move(transfer));
    return future;
}

}  // namespace

std::future<std::expected<HTTPResult, SendError>> send(RequestDraft draft, SendOptions options) {
    try {
        return start(draft, std::move(options));
    } catch (const std::bad_alloc&) {
        // A form file or body that doesn't fit, or any other allocation on the way: the
        // send ends with an error, never with the process.
        return settled(std::unexpected(TransportError{TransportError::Case::outOfMemory,
                                                      int(CURLE_OUT_OF_MEMORY),
                                                      "The request doesn't fit in memory"}));
    }
}

}  // namespace sablewick

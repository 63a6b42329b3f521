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
    std::uint64_t bytes;
};
constexpr std::uint64_t kilo = 1000;
constexpr std::uint64_t kibi = 1024;
// Sizes are decimal, as everywhere Sablewick shows one; the binary units count in
// 1024s only when they are named so.
constexpr std::array<Unit, 14> units{{{"", 1},
                                      {"b", 1},
                                      {"k", kilo},
                                      {"kb", kilo},
                                      {"kib", kibi},
                                      {"m", kilo* kilo},
                                      {"mb", kilo* kilo},
                                      {"mib", kibi* kibi},
                                      {"g", kilo* kilo* kilo},
                                      {"gb", kilo* kilo* kilo},
                                      {"gib", kibi* kibi* kibi},
                                      {"t", kilo* kilo* kilo* kilo},
                                      {"tb", kilo* kilo* kilo* kilo},
                                      {"tib", kibi* kibi* kibi* kibi}}};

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
            if (number > std::numeric_limits<std::uint64_t>::max() / known.bytes) {
                return std::nullopt;
            }
            return number * known.bytes;
        }
    }
    return std::nullopt;
}

std::string byteLimitText(std::uint64_t bytes) {
    if (bytes == 0) {
        return "none";
    }
    // The largest unit the limit is a whole number of, decimal before binary, so that
    // it reads as it was written ("500M" as "500 MB", "64KiB" as "64 KiB").
    static constexpr std::array<std::pair<std::uint64_t, std::string_view>, 8> named{{
        {kilo * kilo * kilo * kilo, "TB"},
        {kibi * kibi * kibi * kibi, "TiB"},
        {kilo * kilo * kilo, "GB"},
        {kibi * kibi * kibi, "GiB"},
        {kilo * kilo, "MB"},
        {kibi * kibi, "MiB"},
        {kilo, "KB"},
        {kibi, "KiB"},
    }};
    for (const auto& [unit, name] : named) {
        if (bytes % unit == 0) {
            return text::groupedDigits(bytes / unit) + " " + std::string(name);
        }
    }
    return text::groupedDigits(bytes) + (bytes == 1 ? " byte" : " bytes");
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
    transfer->start = transfer->options.clock ? transfer->options.clock->now() : Clock::now();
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

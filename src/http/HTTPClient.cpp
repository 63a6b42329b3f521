// HTTPClient.cpp: a send builds its request, configures a transfer and hands it to
// the shared session.
#include "http/HTTPClient.h"

#include "http/RequestBuilder.h"
#include "http/Session.h"
#include "http/Transfer.h"

#include <memory>
#include <new>
#include <utility>

namespace sablewick {
namespace {

std::future<SendOutcome> settled(SendOutcome outcome) {
    std::promise<SendOutcome> promise;
    promise.set_value(std::move(outcome));
    return promise.get_future();
}

std::future<SendOutcome> start(const RequestDraft& draft, SendOptions options) {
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
    transfer->easy.reset(curl_easy_init());
    if (!transfer->easy) {
        return settled(
            std::unexpected(TransportError{TransportError::Case::notStarted, int(CURLE_FAILED_INIT),
                                           "libcurl couldn't make a handle"}));
    }
    configure(*transfer);
    transfer->start = Clock::now();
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

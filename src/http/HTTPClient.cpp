// HTTPClient.cpp: a send builds its request, configures a transfer and hands it to
// the shared session.
#include "http/HTTPClient.h"

#include "http/RequestBuilder.h"
#include "http/Session.h"
#include "http/Transfer.h"

#include <memory>
#include <utility>

namespace sablewick {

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
        transfer->promise.set_value(
            std::unexpected(TransportError{TransportError::Case::notStarted, int(CURLE_FAILED_INIT),
                                           "libcurl couldn't make a handle"}));
        return future;
    }
    configure(*transfer, draft);
    transfer->start = Clock::now();
    Session::shared().start(std::move(transfer));
    return future;
}

}  // namespace sablewick

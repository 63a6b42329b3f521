// SendCancelTest.cpp: a send cancelled from another thread while its server holds the
// response, as the desktop's Cancel does it; the ThreadSanitizer build runs it.
#include "actions/CurlIntents.h"
#include "http/HTTPClient.h"

#include "support/HeldServer.h"
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <variant>

namespace sablewick {
namespace {

using test::HeldServer;

/// The transport error of a failed send, or none.
std::optional<TransportError> transportFailure(const std::expected<HTTPResult, SendError>& sent) {
    if (sent) {
        return std::nullopt;
    }
    if (const auto* error = std::get_if<TransportError>(&sent.error())) {
        return *error;
    }
    return std::nullopt;
}

// Cancel from another thread ends the held transfer before the server answers (it
// would answer "released" only after the client closed or gave up): whether the
// transfer runs on the sending thread (woken at once) or on the session's worker
// (which asks about once a second). A send that starts afterwards sends nothing.
TEST(SendCancelTest, CancelEndsAHeldTransferBeforeTheServerAnswers) {
    for (const bool onCallingThread : {true, false}) {
        SCOPED_TRACE(onCallingThread ? "on the calling thread" : "on the session's worker");
        HeldServer server;
        const auto cancel = std::make_shared<SendCancel>();
        RequestDraft draft;
        draft.url = server.url("/held");
        auto sending = std::async(std::launch::async, [&] {
            return send(draft, SendOptions{.onCallingThread = onCallingThread, .cancel = cancel})
                .get();
        });
        server.waitForFirstRequest();
        cancel->cancel();
        const auto sent = sending.get();
        const std::optional<TransportError> failure = transportFailure(sent);
        ASSERT_TRUE(failure.has_value()) << (sent ? sent->body : message(sent.error()));
        EXPECT_EQ(failure->kind, TransportError::Case::cancelled);
        EXPECT_EQ(message(*failure), "The request was cancelled.");
        EXPECT_EQ(caseName(failure->kind), "cancelled");

        const auto again =
            send(draft, SendOptions{.onCallingThread = onCallingThread, .cancel = cancel}).get();
        ASSERT_TRUE(transportFailure(again).has_value());
        EXPECT_EQ(transportFailure(again)->kind, TransportError::Case::cancelled);
        EXPECT_EQ(server.connections(), 1);
        EXPECT_EQ(server.requests(), 1);
    }
}

// Cancelling a paste of two requests while the first is held: the run ends with the
// cancellation, and the second request never goes out.
TEST(SendCancelTest, NothingAfterACancelledRequestIsSent) {
    HeldServer server;
    const auto cancel = std::make_shared<SendCancel>();
    RunCurlIntent intent;
    intent.command = "curl " + server.url("/first") + "\ncurl " + server.url("/second");
    std::thread canceller([&] {
        server.waitForFirstRequest();
        cancel->cancel();
    });
    const RunCurlIntent::Outcome outcome = intent.performAll(
        SendOptions{.keepBody = false, .onCallingThread = true, .cancel = cancel});
    canceller.join();
    ASSERT_NE(outcome.failure(), nullptr);
    const auto* failure = std::get_if<TransportError>(outcome.failure());
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->kind, TransportError::Case::cancelled);
    EXPECT_EQ(outcome.answered(), 0u);
    EXPECT_EQ(outcome.notSent(), 1u);
    EXPECT_EQ(server.requests(), 1);
}

}  // namespace
}  // namespace sablewick

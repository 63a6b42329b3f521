// CallingThreadTest.cpp: a send run on the calling thread (`SendOptions::onCallingThread`,
// as the command line sends) gives what the same send through the session gives, for
// replies that take each step a transfer goes through (redirects, the timeout over every
// hop, body limits and sinks, errors of the wire), and calls back on the caller's thread.
#include "http/HTTPClient.h"

#include "support/FaultServer.h"
#include "support/LoopbackListener.h"
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace sablewick {
namespace {

using test::FaultConnection;
using test::FaultServer;
using Outcome = std::expected<HTTPResult, SendError>;

/// The answer to a request for `target` (its request line's target).
std::string answer(std::string_view target) {
    const auto redirect = [](int status, std::string_view location) {
        return "HTTP/1.1 " + std::to_string(status) +
               " Moved\r\nLocation: " + std::string(location) +
               "\r\nContent-Length: 5\r\n\r\nmoved";
    };
    if (target == "/ok") {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nX-Two: a\r\n"
               "X-Two: b\r\nContent-Length: 4\r\n\r\ndone";
    }
    if (target == "/see-other") {
        return redirect(303, "/temporary");
    }
    if (target == "/temporary") {
        return redirect(307, "/ok#fragment");
    }
    if (target == "/loop") {
        return redirect(302, "/loop");
    }
    if (target == "/elsewhere") {
        return redirect(302, "file:///etc/passwd");
    }
    if (target == "/slow") {
        // Each hop takes 400 ms: the third starts with 200 ms left of a 1 s timeout.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return redirect(302, "/slow");
    }
    if (target == "/bad-gzip") {
        return "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 11\r\n\r\nnot gzipped";
    }
    return "SSH-2.0-OpenSSH_9.2\r\n\r\n";  // not HTTP
}

/// A keep-alive server that answers every request with `answer`.
FaultServer makeServer() {
    return FaultServer([](FaultConnection& c) {
        for (;;) {
            const std::string request = c.readRequest();
            const auto start = request.find(' ') + 1;
            if (request.empty() ||
                !c.write(answer(request.substr(start, request.find(' ', start) - start)))) {
                return;
            }
        }
    });
}

/// A sink that notes the threads it is called on and refuses past `refuseAfter` bytes.
class ThreadNotingSink : public BodySink {
  public:
    explicit ThreadNotingSink(std::size_t refuseAfter = SIZE_MAX) : m_refuseAfter(refuseAfter) {}
    void begin(const ResponseHead&) override { note(); }
    bool write(std::string_view bytes) override {
        note();
        m_received += bytes.size();
        return m_received <= m_refuseAfter;
    }
    std::string failure() const override { return "the disk is full"; }
    std::set<std::thread::id> threads() const {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

  private:
    void note() {
        std::lock_guard lock(m_mutex);
        m_threads.insert(std::this_thread::get_id());
    }
    std::size_t m_refuseAfter;
    std::size_t m_received = 0;
    mutable std::mutex m_mutex;
    std::set<std::thread::id> m_threads;
};

/// The outcome without what differs from one run to the next: times and row ids; an
/// error's message without libcurl's detail (which counts milliseconds).
std::string comparable(Outcome outcome) {
    if (!outcome) {
        const std::string text = message(outcome.error());
        return std::string(caseName(outcome.error())) + ": " + text.substr(0, text.find(" ("));
    }
    HTTPResult& result = *outcome;
    std::string text = std::to_string(result.statusCode) + " " + result.finalMethod + " " +
                       result.finalURL.value_or("-") + " " + result.mimeType.value_or("-") +
                       " HTTP/" + result.httpVersion + " body[" + result.body + "] " +
                       std::to_string(result.bodySize) + " bytes\n";
    for (const auto& [name, value] : result.fieldsInOrder) {
        text += "field " + name + ": " + value + "\n";
    }
    for (const RedirectHop& hop : result.redirects) {
        text +=
            "hop " + std::to_string(hop.statusCode) + " " + hop.url + " -> " + hop.location + "\n";
    }
    if (result.sentRequest) {
        text += "sent " + result.sentRequest->method + " " + result.sentRequest->url + " " +
                std::to_string(result.sentRequest->bodyBytes) + " body bytes\n";
        for (const auto& [name, value] : result.sentRequest->fields) {
            text += "sent " + name + ": " + value + "\n";
        }
    }
    return text;
}

TEST(CallingThreadTest, GivesWhatTheSessionGives) {
    FaultServer server = makeServer();
    const std::string refused = "http://127.0.0.1:" + std::to_string(test::freeLoopbackPort());
    struct Case {
        std::string url;
        std::string expected;  // the start of the comparable outcome
        std::string method = "GET";
        std::uint64_t maxBodyBytes = defaultMaxBodyBytes;
        std::size_t sinkRefusesAfter = SIZE_MAX;
        double timeout = 10;
    } cases[] = {
        {server.url("/ok"), "200 GET " + server.url("/ok") + " text/plain HTTP/1.1 body[done]"},
        {server.url("/see-other"), "200 GET " + server.url("/ok"), "POST"},
        {server.url("/loop"), "tooManyRedirects: "},
        {server.url("/elsewhere"), "unsupportedProtocol: "},
        {server.url("/slow"), "operationTimedOut: ", "GET", defaultMaxBodyBytes, SIZE_MAX, 1.0},
        {server.url("/bad-gzip"), "badContentEncoding: "},
        {server.url("/ok"), "bodyOverLimit: ", "GET", 3},
        {server.url("/ok"), "bodyNotWritten: ", "GET", defaultMaxBodyBytes, 2},
        {server.url("/not-http"), "notHTTP: "},
        {refused, "couldNotConnect: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + c.url);
        RequestDraft draft;
        draft.url = c.url;
        draft.method = c.method;
        draft.timeout = c.timeout;
        if (c.method == "POST") {
            setHeader(draft, "Content-Type", "application/json");
            draft.bodyMode = BodyMode::raw;
            draft.rawBody = R"({"a":1})";
        }
        std::string outcomes[2];
        for (bool here : {false, true}) {
            SendOptions options{.maxBodyBytes = c.maxBodyBytes,
                                .bodySink = std::make_shared<ThreadNotingSink>(c.sinkRefusesAfter),
                                .recordRequest = true,
                                .onCallingThread = here};
            auto future = send(draft, options);
            if (here) {
                ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready)
                    << "the send is over when it returns";
            }
            outcomes[here] = comparable(future.get());
        }
        EXPECT_TRUE(outcomes[1].starts_with(c.expected)) << outcomes[1];
        EXPECT_EQ(outcomes[1], outcomes[0]);
    }
}

TEST(CallingThreadTest, CallsBackOnTheCallingThreadOnly) {
    FaultServer server = makeServer();
    auto sink = std::make_shared<ThreadNotingSink>();
    std::set<std::thread::id> threads;  // of the progress callbacks; only this thread writes
    RequestDraft draft;
    draft.url = server.url("/see-other");
    auto outcome =
        send(draft,
             SendOptions{
                 .onProgress = [&](std::uint64_t) { threads.insert(std::this_thread::get_id()); },
                 .onExpectedLength =
                     [&](std::uint64_t) { threads.insert(std::this_thread::get_id()); },
                 .bodySink = sink,
                 .onCallingThread = true})
            .get();
    ASSERT_TRUE(outcome.has_value()) << message(outcome.error());
    const std::set<std::thread::id> caller{std::this_thread::get_id()};
    EXPECT_EQ(threads, caller);
    EXPECT_EQ(sink->threads(), caller);
}

}  // namespace
}  // namespace sablewick

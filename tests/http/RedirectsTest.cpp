// RedirectsTest.cpp: what each hop of a followed redirect sends (method, target, body,
// fields, credentials), what the result says about the final request, and that the
// session's connection reuse and per-host limit hold across hops.
#include "http/HTTPClient.h"
#include "http/HostNames.h"

#include "support/FaultServer.h"
#include "support/LoopbackServer.h"
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace sablewick {
namespace {

using test::FaultConnection;
using test::FaultServer;
using Outcome = std::expected<HTTPResult, SendError>;

/// A keep-alive server on 127.0.0.1 that records every request and answers each with
/// `answer(request)`.
class RecordingServer {
  public:
    // The lambda captures `this` and connections may call it as soon as `m_server` exists. Members
    // are built in declaration order, so the answer, the mutex and the list are ready by then.
    explicit RecordingServer(std::function<std::string(const std::string&)> answer)
        : m_answer(std::move(answer)), m_server([this](FaultConnection& c) { serve(c); }) {}

    std::string url(std::string_view path) const { return m_server.url(path); }
    int port() const { return m_server.port(); }
    int connections() const { return m_server.connections(); }
    // Returns a copy made under the lock, so a test may call it while connection threads still
    // append. A reference to an element needs the copy kept in a variable first, as the tests do
    // before binding `next`.
    std::vector<std::string> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

  private:
    // Runs once per connection and loops, so later requests on a kept-alive connection are served
    // here too. An empty request or a failed write ends it.
    void serve(FaultConnection& c) {
        for (;;) {
            std::string request = c.readRequest();
            if (request.empty()) {
                return;
            }
            {
                // The request is stored before its answer is written, so a client that holds a
                // response can rely on finding the request in the list. The lock ends before
                // `m_answer` runs, so several connections may be inside the callback at once.
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
            }
            if (!c.write(m_answer(request))) {
                return;
            }
        }
    }

    std::function<std::string(const std::string&)> m_answer;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    FaultServer m_server;  // last: it stops before the members its threads use
};

// The zero Content-Length marks where the empty body ends, which lets the client reuse the
// connection for the next hop. The location goes in untouched, so tests can pass relative
// references, spaces and raw UTF-8.
std::string redirect(int status, const std::string& location) {
    return "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + location +
           "\r\nContent-Length: 0\r\n\r\n";
}

// The length must match the four bytes of "done", or the client would misread where this response
// ends on a kept-alive connection.
const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone";

// A plain, case-sensitive search over the whole request, head and body alike. Callers add "\r\n"
// or spaces to the text where the match has to sit at a certain place.
bool has(const std::string& request, std::string_view text) {
    return request.find(text) != std::string::npos;
}

std::string describe(const Outcome& outcome) {
    return outcome ? "result " + std::to_string(outcome->statusCode) : message(outcome.error());
}

// The table pins three rules: 303 turns every listed method but HEAD into GET, 301 and 302 do so
// only for POST, and 307 and 308 change nothing. The body goes along exactly when the method rules
// leave it alone: PUT answered 301 is sent again as PUT with its body, POST answered 301 becomes a
// bare GET.
TEST(RedirectsTest, MethodAndBodyFollowOnlyWhereTheStatusAllowsIt) {
    struct Case {
        const char* method;
        bool body;  // sends "{\"a\":1}" with its Content-Type
        int status;
        const char* nextMethod;  // on the second hop
        bool bodyFollows;
    } cases[] = {
        {"DELETE", false, 303, "GET", false},    {"PUT", true, 303, "GET", false},
        {"POST", true, 303, "GET", false},       {"HEAD", false, 303, "HEAD", false},
        {"POST", true, 301, "GET", false},       {"POST", true, 302, "GET", false},
        {"PUT", true, 301, "PUT", true},         {"PATCH", true, 302, "PATCH", true},
        {"DELETE", false, 302, "DELETE", false}, {"DELETE", true, 301, "DELETE", true},
        {"PATCH", true, 307, "PATCH", true},     {"POST", true, 308, "POST", true},
        {"PUT", true, 307, "PUT", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " answered " + std::to_string(c.status));
        RecordingServer server([&](const std::string& request) {
            // The surrounding spaces make this match the first target only. The second hop asks
            // for " /items " and gets the final answer, so the chain ends after one redirect.
            if (has(request, " /items/5 ")) {
                return redirect(c.status, "/items");
            }
            // A response to HEAD may announce a length but carries no body. Sending "done" here
            // would leave four stray bytes on the shared connection.
            return request.starts_with("HEAD ") ? "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n"
                                                : ok;
        });
        RequestDraft draft;
        draft.url = server.url("/items/5");
        draft.method = c.method;
        // One field that has nothing to do with the body and one that describes it, so the checks
        // below can tell which of them a change of method removes.
        draft.headers = {KeyValue{.key = "X-Api-Key", .value = "k1"},
                         KeyValue{.key = "Content-Language", .value = "en"}};
        if (c.body) {
            draft.bodyMode = BodyMode::raw;
            draft.rawBody = "{\"a\":1}";
            draft.headers.push_back(KeyValue{.key = "Content-Type", .value = "application/json"});
        }
        // `get()` waits for the end of the whole chain, so the recorded list is complete when it
        // is read below.
        const Outcome outcome = send(draft).get();
        ASSERT_TRUE(outcome.has_value()) << describe(outcome);
        EXPECT_EQ(outcome->statusCode, 200);
        EXPECT_EQ(outcome->finalMethod, c.nextMethod);
        EXPECT_EQ(outcome->finalURL, server.url("/items"));
        EXPECT_EQ(outcome->redirectCount, 1);
        const auto requests = server.requests();
        // Has to be an ASSERT, since the lines below index both entries.
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_TRUE(requests[0].starts_with(std::string(c.method) + " /items/5 HTTP/1.1\r\n"));
        const std::string& next = requests[1];
        EXPECT_TRUE(next.starts_with(std::string(c.nextMethod) + " /items HTTP/1.1\r\n")) << next;
        EXPECT_TRUE(has(next, "X-Api-Key: k1\r\n")) << "same origin: the fields stay";
        // The blank line in the search text ties the match to the start of the body.
        EXPECT_EQ(has(next, "\r\n\r\n{\"a\":1}"), c.bodyFollows) << next;
        EXPECT_EQ(has(next, "Content-Type: application/json"), c.bodyFollows) << next;
        // When the body is dropped its length goes too: the next request has no Content-Length at
        // all, not even a zero one.
        EXPECT_EQ(has(next, "Content-Length"), c.bodyFollows) << next;
        // A 303 counts as a change even when the method stays: HEAD answered 303 is still HEAD but
        // loses Content-Language. DELETE without a body answered 302 is not a change, so there the
        // field stays.
        const bool changed = c.status == 303 || std::string(c.nextMethod) != c.method;
        EXPECT_EQ(has(next, "Content-Language: en"), !changed) << "goes with the body";
        EXPECT_EQ(server.connections(), 1) << "the hops share the connection";
    }
}

// Both servers run at the same time on the same machine, so their ports differ in each case; the
// first row changes the host name as well. One `elsewhere` serves all cases, while `first` is new
// for each.
TEST(RedirectsTest, AnotherOriginGetsNoCredentials) {
    RecordingServer elsewhere([](const std::string&) { return ok; });
    struct Case {
        const char* name;
        std::string location;  // the same server on another host name, or another port
        const char* method;
        int status;
        bool bodyFollows;
    } cases[] = {
        {"another host, 307 keeps the body",
         "http://localhost:" + std::to_string(elsewhere.port()) + "/landing", "PATCH", 307, true},
        {"another port, 302 keeps DELETE and its body", elsewhere.url("/landing"), "DELETE", 302,
         true},
        {"another port, 303 to GET", elsewhere.url("/landing"), "PUT", 303, false},
    };
    // `elsewhere` outlives the loop and its list keeps growing, so the expected size rises by one
    // per case and the newest entry belongs to the current one.
    std::size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer first([&](const std::string&) { return redirect(c.status, c.location); });
        RequestDraft draft;
        draft.url = first.url("/start");
        draft.method = c.method;
        // Each value that must not reach the other origin contains "secret", so a single search
        // covers all five fields. Host has its own marker, "first.example". Accept and User-Agent
        // should pass, and Content-Type should go where the body goes.
        draft.headers = {
            KeyValue{.key = "Authorization", .value = "Bearer secret-1"},
            KeyValue{.key = "Proxy-Authorization", .value = "Basic secret-2"},
            KeyValue{.key = "Cookie", .value = "session=secret-3"},
            KeyValue{.key = "X-Api-Key", .value = "secret-4"},
            KeyValue{.key = "X-Auth-Token", .value = "secret-5"},
            KeyValue{.key = "Host", .value = "first.example"},
            KeyValue{.key = "Accept", .value = "application/json"},
            KeyValue{.key = "User-Agent", .value = "pasted-agent"},
            KeyValue{.key = "Content-Type", .value = "text/plain"},
        };
        draft.bodyMode = BodyMode::raw;
        draft.rawBody = "payload";
        const Outcome outcome = send(draft).get();
        ASSERT_TRUE(outcome.has_value()) << describe(outcome);
        EXPECT_EQ(outcome->finalMethod, c.status == 303 ? "GET" : c.method);
        EXPECT_EQ(outcome->finalURL, c.location);
        ASSERT_EQ(first.requests().size(), 1u);
        // Shows that the credentials were really sent on the first hop, so their absence on the
        // second comes from the redirect.
        EXPECT_TRUE(has(first.requests()[0], "Authorization: Bearer secret-1"));

        const auto requests = elsewhere.requests();
        ASSERT_EQ(requests.size(), ++seen);
        const std::string& next = requests.back();
        EXPECT_FALSE(has(next, "secret")) << next;
        EXPECT_FALSE(has(next, "first.example")) << next;
        EXPECT_TRUE(has(next, "Accept: application/json\r\n")) << next;
        EXPECT_TRUE(has(next, "User-Agent: pasted-agent\r\n")) << next;
        EXPECT_EQ(has(next, "Content-Type: text/plain\r\n"), c.bodyFollows) << next;
        EXPECT_EQ(has(next, "\r\n\r\npayload"), c.bodyFollows) << next;
    }
}

// Digest credentials answer the first server's challenge; a challenge from the server
// a redirect leads to gets no answer.
TEST(RedirectsTest, LibcurlCredentialsStayWithTheirOrigin) {
    const std::string challenge =
        "HTTP/1.1 401 Unauthorized\r\n"
        "WWW-Authenticate: Digest realm=\"r\", nonce=\"abc\", qop=\"auth\"\r\n"
        "Content-Length: 0\r\n\r\n";
    // Declared before `first`, whose answer uses its URL, and so also destroyed after it.
    RecordingServer elsewhere([&](const std::string&) { return challenge; });
    // The expected exchange is a bare request answered 401, a second one with a Digest answer that
    // gets the 302, then one request to `elsewhere`, whose 401 becomes the result.
    RecordingServer first([&](const std::string& request) {
        return has(request, "Authorization: Digest") ? redirect(302, elsewhere.url("/other"))
                                                     : challenge;
    });
    RequestDraft draft;
    draft.url = first.url("/secret");
    draft.credentials = Credentials{AuthScheme::digest, "ada", "s3cret"};
    const Outcome outcome = send(draft).get();
    ASSERT_TRUE(outcome.has_value()) << describe(outcome);
    EXPECT_EQ(outcome->statusCode, 401);
    ASSERT_EQ(first.requests().size(), 2u);
    EXPECT_TRUE(has(first.requests()[1], "Authorization: Digest username=\"ada\""));
    // A single request means that the second challenge was not answered with a retry.
    ASSERT_EQ(elsewhere.requests().size(), 1u);
    EXPECT_FALSE(has(elsewhere.requests()[0], "Authorization")) << elsewhere.requests()[0];
}

// The base is /a/b, whose last segment is replaced: "sibling" gives /a/sibling and "../next"
// climbs to /next. A bare query keeps the whole path. The fragment appears neither in the request
// nor in the final URL, and the space and the two bytes of é are percent-encoded.
TEST(RedirectsTest, TargetsResolveAgainstTheAnsweringURL) {
    struct Case {
        const char* location;
        const char* target;  // the second request's target
    } cases[] = {
        {"../next?x=1#frag", "/next?x=1"},
        {"sibling", "/a/sibling"},
        {"?page=2", "/a/b?page=2"},
        {"/with space/é", "/with%20space/%c3%a9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        RecordingServer server([&](const std::string& request) {
            // The space after /a/b matters for the "?page=2" row: its second target continues with
            // a question mark, does not match, and so gets the final answer instead of another
            // redirect.
            return has(request, " /a/b ") ? redirect(301, c.location) : ok;
        });
        const Outcome outcome = send(RequestDraft{.url = server.url("/a/b")}).get();
        ASSERT_TRUE(outcome.has_value()) << describe(outcome);
        ASSERT_EQ(server.requests().size(), 2u);
        EXPECT_TRUE(server.requests()[1].starts_with(std::string("GET ") + c.target + " "))
            << server.requests()[1];
        EXPECT_EQ(outcome->finalURL, server.url(c.target));
    }
}

TEST(RedirectsTest, NoFollowKeepsTheRedirectAsTheResult) {
    // Each request is answered with a redirect, so a client that followed would show up as more
    // than one request, and the 303 would have turned DELETE into GET.
    RecordingServer server([](const std::string&) { return redirect(303, "/elsewhere"); });
    RequestDraft draft{.url = server.url("/items/5")};
    draft.method = "DELETE";
    draft.followRedirects = false;
    const Outcome outcome = send(draft).get();
    ASSERT_TRUE(outcome.has_value()) << describe(outcome);
    EXPECT_EQ(outcome->statusCode, 303);
    EXPECT_EQ(outcome->finalMethod, "DELETE");
    EXPECT_EQ(outcome->redirectCount, 0);
    EXPECT_EQ(server.requests().size(), 1u);
}

// Every send hops from one host to another: each hop takes a connection slot of its own
// host, gives it back when it is done, and no host ever has more than six connections.
TEST(RedirectsTest, HopsBetweenHostsKeepThePerHostLimit) {
    test::LoopbackServer target;
    target.routes().Get("/landing", [](const httplib::Request&, httplib::Response& res) {
        // The delay keeps target connections busy long enough for the sends to overlap and press
        // against the limit.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        res.set_content("landed", "text/plain");
    });
    target.start();
    // The target's URL is asked for only when a request arrives, which is after `target.start()`.
    RecordingServer start(
        [&](const std::string&) { return redirect(307, target.url("/landing")); });
    std::vector<std::future<Outcome>> pending;
    // All 24 sends, four times the limit, are started before the first result is awaited.
    for (int i = 0; i < 24; ++i) {
        pending.push_back(send(RequestDraft{.url = start.url("/go")}));
    }
    for (auto& future : pending) {
        const Outcome outcome = future.get();
        ASSERT_TRUE(outcome.has_value()) << describe(outcome);
        EXPECT_EQ(outcome->body, "landed");
    }
    EXPECT_LE(start.connections(), 6);
    EXPECT_LE(target.connectionCount(), 6u);
    // Both hosts' slots were given back: the session serves them at once again.
    ASSERT_TRUE(send(RequestDraft{.url = target.url("/landing")}).get().has_value());
}

TEST(RedirectsTest, InternationalHostsGoAsPunycodeAndReadAsUnicode) {
    // Built first because the answer of `bücher` contains this server's port.
    RecordingServer straße([](const std::string&) { return ok; });
    RecordingServer bücher([&](const std::string&) {
        return redirect(302, "http://straße.example:" + std::to_string(straße.port()) + "/weg");
    });
    auto route = [](const char* host, int port) {
        return std::string(host) + ":" + std::to_string(port) +
               ":127.0.0.1:" + std::to_string(port);
    };
    SendOptions options;
    options.connectTo = {route("xn--bcher-kva.example", bücher.port()),
                         route("xn--strae-oqa.example", straße.port())};
    const std::string start = "http://bücher.example:" + std::to_string(bücher.port()) + "/";
    const Outcome outcome = send(RequestDraft{.url = start}, options).get();
    ASSERT_TRUE(outcome.has_value()) << describe(outcome);
    ASSERT_EQ(bücher.requests().size(), 1u);
    EXPECT_TRUE(has(bücher.requests()[0],
                    "\r\nHost: xn--bcher-kva.example:" + std::to_string(bücher.port()) + "\r\n"))
        << bücher.requests()[0];
    ASSERT_EQ(straße.requests().size(), 1u);
    EXPECT_TRUE(has(straße.requests()[0],
                    "\r\nHost: xn--strae-oqa.example:" + std::to_string(straße.port()) + "\r\n"))
        << straße.requests()[0];
    // The result keeps the punycode form, and `readableURL` turns it back for display. The ß
    // survives the round trip; a mapping that replaced it with "ss" would lead to another name.
    const std::string finalURL =
        "http://xn--strae-oqa.example:" + std::to_string(straße.port()) + "/weg";
    EXPECT_EQ(outcome->finalURL, finalURL);
    EXPECT_EQ(readableURL(finalURL),
              "http://straße.example:" + std::to_string(straße.port()) + "/weg");
}

// Only the host is decoded: percent-encoding in the path stays. User name and password are left
// out and the port is kept. A label that does not decode, or text that is no URL, comes back
// unchanged.
TEST(RedirectsTest, ReadableURLs) {
    struct Case {
        const char* url;
        const char* readable;
    } cases[] = {
        {"http://xn--bcher-kva.example/p%C3%A5th?q=1", "http://bücher.example/p%C3%A5th?q=1"},
        {"https://ada:pw@api.xn--wgv71a119e.jp:8443/x", "https://api.日本語.jp:8443/x"},
        {"http://xn--zz.example/", "http://xn--zz.example/"},  // does not decode
        {"http://plain.example/a", "http://plain.example/a"},
        {"not a url", "not a url"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readableURL(c.url), c.readable) << c.url;
    }
}

}  // namespace
}  // namespace sablewick

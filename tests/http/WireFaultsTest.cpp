// WireFaultsTest.cpp: send against servers that misbehave on the wire (resets, truncation,
// stalls, broken replies, header floods, redirect loops, bad codings, TLS faults): each ends
// in a result or a clear error, in bounded time, and the shared session serves the next send.
#include "http/HTTPClient.h"

#include "support/FaultServer.h"
#include "support/LoopbackListener.h"
#include "support/LoopbackServer.h"
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace sablewick {
namespace {

using test::FaultConnection;
using test::FaultScript;
using test::FaultServer;
using test::LoopbackServer;
using Outcome = std::expected<HTTPResult, SendError>;
using Clock = std::chrono::steady_clock;

/// No fault may take this long; each send's own timeout (10 s) is below it, so a send that
/// waits for its timeout fails on the outcome, and one that never ends fails here.
constexpr auto hangLimit = std::chrono::seconds(30);
// In seconds. expectOutcome allows a fault 0.8 of this, so 8 s, before it counts as having needed
// the timeout.
constexpr double faultTimeout = 10.0;

RequestDraft draftFor(std::string url) {
    RequestDraft draft;
    draft.url = std::move(url);
    draft.timeout = faultTimeout;
    return draft;
}

/// What a fault should end in: a result (no `error`) or an error named by its case
/// ("notHTTP" for the client's own, else the transport's case name) whose message starts
/// with `message`.
struct Expected {
    // Decides which half of the struct is compared: when empty, status and body count and message
    // is ignored; otherwise error and message count and the other two are ignored.
    std::string error;
    std::string message;
    // The default lets a case that ends in a result name its body alone, as in {.body = "hi"}.
    std::int64_t status = 200;
    std::string body;
};

// Turns client and transport errors alike into one string, so a single table can expect either
// kind.
std::string caseOf(const SendError& error) {
    return std::string(caseName(error));
}

std::string messageOf(const SendError& error) {
    return message(error);
}

// Text for failure messages. A result gives its status and body size, not the body, which may be
// large or binary.
std::string describe(const Outcome& outcome) {
    if (outcome) {
        return "result " + std::to_string(outcome->statusCode) + " with " +
               std::to_string(outcome->body.size()) + " body bytes";
    }
    return caseOf(outcome.error()) + ": " + messageOf(outcome.error());
}

// Shared steps for the wire tests. Each one points a send at a misbehaving FaultServer and passes
// the draft to expectOutcome, which sends it through sendBounded, compares the outcome and then
// calls expectSessionServes. That last step sends an ordinary request to the well-behaved server
// in good, so damage that a fault leaves behind in the session shows up in the case that caused it
// and not in a later one.
class WireFaultsTest : public ::testing::Test {
  protected:
    // One server for the whole suite: stopping one waits for its idle connections.
    static void SetUpTestSuite() {
        // Owned by the suite through a raw pointer and deleted in TearDownTestSuite. The route is
        // added before start(), so no request can arrive while the routes are still changing.
        good = new LoopbackServer;
        good->routes().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("ok", "text/plain");
        });
        good->start();
    }
    static void TearDownTestSuite() {
        delete good;
        good = nullptr;
    }

    /// Sends `draft`; the outcome, or nothing (and a failure) when the send hangs.
    static std::optional<Outcome> sendBounded(RequestDraft draft, double* seconds = nullptr) {
        // The steady clock can't jump when the system time is adjusted, so the measured duration
        // is reliable.
        const auto start = Clock::now();
        auto future = send(std::move(draft));
        if (future.wait_for(hangLimit) != std::future_status::ready) {
            // ADD_FAILURE and an empty return stand in for an ASSERT, which needs a function that
            // returns void. Callers therefore have to test the optional before they look inside
            // it.
            ADD_FAILURE() << "the send did not end within " << hangLimit.count() << " s";
            return std::nullopt;
        }
        // Taken once the future is ready and before get(), so it measures the send alone.
        if (seconds != nullptr) {
            *seconds = std::chrono::duration<double>(Clock::now() - start).count();
        }
        // The return value has two layers: the optional tells whether the send ended at all, and
        // the expected inside it tells whether it ended in a result or an error.
        return future.get();
    }

    /// The session still carries an ordinary request after whatever came before.
    void expectSessionServes() {
        auto outcome = sendBounded(draftFor(good->url("/ok")));
        // A fatal assertion leaves only this helper, not the test that called it, so the remaining
        // cases of a table still run.
        ASSERT_TRUE(outcome.has_value());
        ASSERT_TRUE(outcome->has_value()) << describe(*outcome);
        EXPECT_EQ((*outcome)->statusCode, 200);
        EXPECT_EQ((*outcome)->body, "ok");
    }

    /// Sends `draft` and checks the outcome against `expected`, that it ended well before
    /// its own timeout, and that the session serves the next send.
    void expectOutcome(RequestDraft draft, const Expected& expected, HTTPResult* result = nullptr) {
        double seconds = 0;
        auto outcome = sendBounded(std::move(draft), &seconds);
        ASSERT_TRUE(outcome.has_value());
        // With the 10 s default this allows 8 s. A send that merely sat until its timeout fails
        // here even if its error happened to match.
        EXPECT_LT(seconds, faultTimeout * 0.8) << "the fault should not need the timeout";
        if (expected.error.empty()) {
            ASSERT_TRUE(outcome->has_value()) << describe(*outcome);
            EXPECT_EQ((*outcome)->statusCode, expected.status);
            EXPECT_EQ((*outcome)->body, expected.body);
            // Filled only after a successful send, so a caller that expects an error finds its
            // object unchanged.
            if (result != nullptr) {
                *result = std::move(**outcome);
            }
        } else {
            ASSERT_FALSE(outcome->has_value()) << describe(*outcome);
            EXPECT_EQ(caseOf(outcome->error()), expected.error);
            const std::string text = messageOf(outcome->error());
            // Only the beginning is compared. Most expected messages stop at an opening
            // parenthesis, because the detail that follows depends on the failure.
            EXPECT_TRUE(text.starts_with(expected.message)) << text;
            EXPECT_TRUE(text.ends_with(".")) << text;
            // Catches a detail with a space left at its end, just before the closing parenthesis.
            EXPECT_EQ(text.find(" )"), std::string::npos) << text;
        }
        // Reached after expected errors as well as results, but not when a fatal assertion above
        // has already returned.
        expectSessionServes();
    }

    static inline LoopbackServer* good = nullptr;
};

/// A script that reads the request and answers with `reply`, then closes.
FaultScript reply(std::string bytes) {
    // The script owns its bytes, so it stays valid after the string passed to reply is gone.
    return [bytes = std::move(bytes)](FaultConnection& c) {
        // The request is read before the script ends, because closing a socket with unread input
        // can send a reset instead of an orderly end, and the client would then report a different
        // error.
        c.readRequest();
        c.write(bytes);
    };
}

// Stops at the parenthesis that opens the variable detail, whereas notHTTP below is a whole
// message with no detail.
const std::string receiveFailed = "Receiving the response from the server failed. (";
const std::string notHTTP = "The server's response wasn't HTTP.";

// Separates an orderly close from a reset at several stages of a reply. Before any byte, a close
// is gotNothing and a reset is receiveError. Inside a chunked body a close is partialFile, while
// in a body without a length it is the normal end and gives a result.
TEST_F(WireFaultsTest, ConnectionFaults) {
    struct Case {
        const char* name;
        FaultScript script;
        Expected expected;
    } cases[] = {
        {"closed before any reply",
         [](FaultConnection& c) { c.readRequest(); },
         {"gotNothing", "The server closed the connection without replying. ("}},
        {"reset before any reply",
         [](FaultConnection& c) {
             c.readRequest();
             c.reset();
         },
         {"receiveError", receiveFailed}},
        {"reset inside the header block",
         [](FaultConnection& c) {
             c.readRequest();
             c.write("HTTP/1.1 200 OK\r\nContent-Ty");
             // Gives the client time to take in the partial header. A reset sent at once could
             // discard bytes still on their way, and the case would become the same as a reset
             // before any reply.
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             c.reset();
         },
         {"receiveError", receiveFailed}},
        {"reset inside a body shorter than its length",
         [](FaultConnection& c) {
             c.readRequest();
             // Promises 100,000 body bytes and delivers 1,000, so the client is still waiting for
             // the rest when the reset comes.
             c.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'x'));
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             c.reset();
         },
         {"receiveError", receiveFailed}},
        {"reset inside a body without a length",
         [](FaultConnection& c) {
             c.readRequest();
             // With neither a length nor chunks, the end of the connection marks the end of the
             // body. The reset is then the only sign that text is missing, and the partial body
             // must not be returned as a result.
             c.write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\npart of it");
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             c.reset();
         },
         {"receiveError", receiveFailed}},
        {"closed inside a chunked body",
         reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"),
         {"partialFile", "The server closed the connection before the whole response arrived. ("}},
        {"a body without a length ends with the connection",
         [](FaultConnection& c) {
             c.readRequest();
             c.write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nfirst part, ");
             // Makes it likely that the two parts arrive in separate reads, so the client has to
             // join them and not stop after the first.
             std::this_thread::sleep_for(std::chrono::milliseconds(20));
             c.write("second part");
         },
         {.body = "first part, second part"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, living until the end of the loop body, so it is still there
        // while expectOutcome runs.
        FaultServer server(c.script);
        expectOutcome(draftFor(server.url("/")), c.expected);
    }
}

TEST_F(WireFaultsTest, ConnectionRefusedLeavesTheSessionUsable) {
    const int port = test::freeLoopbackPort();  // nothing listens there
    // The session check inside expectOutcome matters most here: a failed connect to one port must
    // not affect the next send to another.
    expectOutcome(draftFor("http://127.0.0.1:" + std::to_string(port) + "/"),
                  {"couldNotConnect", "Couldn't connect to the server. ("});
}

// Calls sendBounded directly because it needs the elapsed time, which expectOutcome does not hand
// out: this error is only right if the send really waited.
TEST_F(WireFaultsTest, StalledBodyEndsWithTheTimeout) {
    FaultServer server([](FaultConnection& c) {
        c.readRequest();
        // Four of the 100 promised bytes arrive and then nothing more. The connection is held
        // open, so neither a close nor a reset can end the send before its timeout.
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf");
        c.hold();
    });
    RequestDraft draft = draftFor(server.url("/"));
    // Shorter than the default to keep the test quick, yet long enough to tell a real wait from an
    // immediate failure.
    draft.timeout = 2;
    double seconds = 0;
    auto outcome = sendBounded(draft, &seconds);
    ASSERT_TRUE(outcome.has_value());
    ASSERT_FALSE(outcome->has_value()) << describe(*outcome);
    EXPECT_EQ(caseOf(outcome->error()), "operationTimedOut");
    EXPECT_TRUE(messageOf(outcome->error()).starts_with("The request timed out. ("))
        << messageOf(outcome->error());
    // The 2 s timeout may be seen slightly early, hence 1.5 s. The upper bound of 10 s leaves room
    // for a slow machine while still proving that the draft's own timeout applied.
    EXPECT_GE(seconds, 1.5);
    EXPECT_LT(seconds, 10.0);
    expectSessionServes();
}

TEST_F(WireFaultsTest, RepliesThatAreNotHTTP) {
    std::string noise(65536, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) {
        // A fixed pattern, so a failure repeats on the next run. Index 0 gives byte 0 and index 1
        // gives 2654435761 >> 13 = 324027, whose low byte is 187, so the noise can't begin like a
        // status line.
        noise[i] = char((i * 2654435761u) >> 13);
    }
    struct Case {
        const char* name;
        // A std::string and not a C string, since some replies hold zero bytes. The TLS alert is
        // built with an explicit length of 7 for the same reason; without it the text would stop
        // at its first zero byte.
        std::string reply;
        Expected expected;
    } cases[] = {
        {"64 KiB of noise", noise, {"notHTTP", notHTTP}},
        {"a TLS alert", std::string("\x15\x03\x03\x00\x02\x02\x46", 7), {"notHTTP", notHTTP}},
        {"status code of four digits",
         "HTTP/1.1 2000 OK\r\nContent-Length: 0\r\n\r\n",
         {"notHTTP", notHTTP}},
        {"negative status code",
         "HTTP/1.1 -200 OK\r\nContent-Length: 0\r\n\r\n",
         {"notHTTP", notHTTP}},
        {"no status code", "HTTP/1.1 OK\r\nContent-Length: 0\r\n\r\n", {"notHTTP", notHTTP}},
        {"unknown version", "HTTP/7.5 200 OK\r\nContent-Length: 0\r\n\r\n", {"notHTTP", notHTTP}},
        {"status line cut short, then closed",
         "HTTP/1.",
         {"gotNothing", "The server closed the connection without replying. ("}},
        {"bare line feeds are tolerated",
         "HTTP/1.1 200 OK\nContent-Length: 2\n\nhi",
         {.body = "hi"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script writes the reply and then closes, so the client also sees the end of the
        // connection. That is why "HTTP/1." counts as no reply at all: what arrived is too short
        // to be judged as something other than HTTP.
        FaultServer server(reply(c.reply));
        expectOutcome(draftFor(server.url("/")), c.expected);
    }

    // Redirected to a server that is not HTTP: the failure is that server's reply, not the
    // redirect.
    FaultServer ssh(reply("SSH-2.0-OpenSSH_9.2\r\n"));
    // Built after ssh because its Location header contains the address of that server, which must
    // also still be running when the redirect is followed.
    FaultServer redirecting(
        reply("HTTP/1.1 302 Found\r\nLocation: " + ssh.url("/") + "\r\nContent-Length: 0\r\n\r\n"));
    expectOutcome(draftFor(redirecting.url("/")), {"notHTTP", notHTTP});
}

// The status lines are readable here and the fault lies in what follows. A bad chunk size is found
// while the body is being received and gives receiveError, but a negative Content-Length spoils
// the header block itself and gives notHTTP. The last case is the counterpart: 100 and 103 replies
// are passed over and the 200 after them is the answer.
TEST_F(WireFaultsTest, BrokenFraming) {
    struct Case {
        const char* name;
        std::string reply;
        Expected expected;
    } cases[] = {
        {"chunk size that is not hexadecimal",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n",
         {"receiveError", receiveFailed}},
        {"chunk size beyond 64 bits",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
         "fffffffffffffffffff\r\nabc\r\n0\r\n\r\n",
         {"receiveError", receiveFailed}},
        {"negative Content-Length",
         "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabc",
         {"notHTTP", notHTTP}},
        {"redirect to a malformed URL",
         "HTTP/1.1 301 Moved\r\nLocation: http://[::1\r\nContent-Length: 0\r\n\r\n",
         {"urlMalformed", "The URL isn't well-formed. ("}},
        {"an informational status as the final answer, then bytes",
         "HTTP/1.1 199 Odd\r\n\r\nhello",
         {"weirdServerReply", "The server sent an informational status as its final answer. ("}},
        {"an informational status as the final answer, then the end",
         "HTTP/1.1 199 Odd\r\nContent-Length: 0\r\n\r\n",
         {"weirdServerReply", "The server sent an informational status as its final answer. ("}},
        {"interim responses before the final one",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         {.body = "ok"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultServer server(reply(c.reply));
        expectOutcome(draftFor(server.url("/")), c.expected);
    }
}

TEST_F(WireFaultsTest, HeaderFloods) {
    // Builds a header block of predictable size. The numbers run from 100000 and stay at six
    // digits, so a line takes 10 bytes plus its value: "f", the digits, a colon and the line end.
    // No name repeats, so fields can't be merged.
    auto fieldsReply = [](int count, std::size_t valueSize) {
        std::string reply = "HTTP/1.1 200 OK\r\n";
        for (int i = 0; i < count; ++i) {
            reply += "f" + std::to_string(100000 + i) + ":" + std::string(valueSize, 'v') + "\r\n";
        }
        // The status line, Content-Length line and blank line add 38 bytes. 30,000 empty fields
        // thus make 300,038 bytes, below 300 KB (307,200), while 10,000 fields with 30-byte values
        // make over 400,000 and exceed it.
        return reply + "Content-Length: 2\r\n\r\nhi";
    };
    struct Case {
        const char* name;
        std::string reply;
        Expected expected;
        // One more than the generated fields, because Content-Length is counted too: 10,000 + 1 =
        // 10,001. Left at 0 where an error is expected, since it is not compared then.
        std::size_t rows = 0;  // of a result
    } cases[] = {
        {"10,000 fields", fieldsReply(10000, 1), {.body = "hi"}, 10001},
        {"30,000 distinct fields, just under libcurl's 300 KB for a header block",
         fieldsReply(30000, 0),
         {.body = "hi"},
         30001},
        {"header block over 300 KB", fieldsReply(10000, 30), {"receiveError", receiveFailed}},
        {"one field of 1 MB",
         "HTTP/1.1 200 OK\r\nX-Huge: " + std::string(1 << 20, 'h') +
             "\r\nContent-Length: 2\r\n\r\nhi",
         {"headersTooLarge", "The server's response headers were too large. ("}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultServer server(reply(c.reply));
        HTTPResult result;
        expectOutcome(draftFor(server.url("/")), c.expected, &result);
        // An error leaves result empty, so its field count would mean nothing.
        if (c.expected.error.empty()) {
            EXPECT_EQ(result.fieldsInOrder.size(), c.rows);
        }
    }
}

TEST_F(WireFaultsTest, RedirectLoopEndsAtTheLimit) {
    // Atomic because the script counts while the test's own thread is waiting for the send.
    std::atomic<int> requests{0};
    FaultServer server([&](FaultConnection& c) {
        // Serves many requests on one connection. Content-Length: 0 tells the client where each
        // reply ends, so it can ask for /again without reconnecting. An empty request means the
        // client has gone and ends the loop.
        while (!c.readRequest().empty()) {
            ++requests;
            if (!c.write("HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n")) {
                return;
            }
        }
    });
    expectOutcome(draftFor(server.url("/")),
                  {"tooManyRedirects", "The server redirected too many times. ("});
    // The 21st request is answered with a redirect too, but that one is not followed. An exact
    // count catches a limit that is off by one in either direction.
    EXPECT_EQ(requests.load(), 21) << "the first request and 20 redirects";
}

TEST_F(WireFaultsTest, RedirectsToOtherSchemesAreRefused) {
    // The list has a scheme in capitals as well, since schemes are compared without regard to
    // case, and forms such as data: that have no host.
    for (const char* location : {"file:///etc/passwd", "FILE:///etc/passwd", "gopher://127.0.0.1/",
                                 "dict://127.0.0.1/", "ldap://127.0.0.1/", "telnet://127.0.0.1/",
                                 "javascript:alert(1)", "data:text/plain,hi"}) {
        SCOPED_TRACE(location);
        FaultServer server(reply(std::string("HTTP/1.1 302 Found\r\nLocation: ") + location +
                                 "\r\nContent-Length: 0\r\n\r\n"));
        // The error has to name the scheme. A failed connection or a missing file would mean that
        // the client had tried to follow the redirect.
        expectOutcome(draftFor(server.url("/")),
                      {"unsupportedProtocol", "Only http and https URLs can be sent. ("});
    }
}

TEST_F(WireFaultsTest, BrokenContentCodings) {
    // The explicit length of 30 is needed because the data holds zero bytes, at which a plain C
    // string would end.
    const std::string gzipHello(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\x57"
        "\x48\xaf\xca\x2c\x00\x00\x19\x6a\xd2\xdf\x0a\x00\x00\x00",
        30);
    // The length is that of the encoded body, such as 30 + 8 = 38 for the gzip data plus
    // "trailing". The framing is therefore correct and only the decoding can fail.
    auto withCoding = [](std::string coding, std::string body) {
        return "HTTP/1.1 200 OK\r\nContent-Encoding: " + coding +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    const Expected undecodable{"badContentEncoding",
                               "The response's content encoding couldn't be decoded. ("};
    struct Case {
        const char* name;
        std::string reply;
        Expected expected;
    } cases[] = {
        {"gzip that is not gzip", withCoding("gzip", "plainly not compressed"), undecodable},
        {"gzip with bytes after its end", withCoding("gzip", gzipHello + "trailing"), undecodable},
        {"deflate that is not deflate", withCoding("deflate", "plainly not compressed"),
         undecodable},
        {"an unknown coding", withCoding("x-unheard-of", "abc"), undecodable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultServer server(reply(c.reply));
        expectOutcome(draftFor(server.url("/")), c.expected);
    }
}

// Each certificate is used twice against the same server: an ordinary send must be refused, then
// one with allowInsecure must get the body. The second send shows that the server works and that
// the certificate alone caused the refusal.
TEST_F(WireFaultsTest, CertificatesAreCheckedUnlessInsecureIsAllowed) {
    struct Case {
        const char* name;
        // The first two entries cover the address that is contacted, 127.0.0.1. The third does
        // not, which adds a name mismatch.
        std::string subjectAltName;
        bool expired;
    } cases[] = {
        {"self-signed", "IP:127.0.0.1,DNS:localhost", false},
        {"expired", "IP:127.0.0.1,DNS:localhost", true},
        {"for another host", "DNS:example.invalid", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Passing an identity makes this server speak TLS, and the script's plain reply then
        // travels inside the encrypted connection.
        FaultServer server(reply("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecure"),
                           test::makeSelfSignedIdentity(c.subjectAltName, c.expired));
        expectOutcome(draftFor(server.url("/")),
                      {"sslCertificateProblem", "The server's certificate isn't trusted. ("});
        // A new draft, as the first was handed over to the send. The flag is set on this draft
        // only, and the following sends must still check certificates.
        RequestDraft insecure = draftFor(server.url("/"));
        insecure.allowInsecure = true;
        expectOutcome(insecure, {.body = "secure"});
    }
}

// These servers get no identity and so handle raw bytes: the scripts play the faulty TLS peer
// themselves.
TEST_F(WireFaultsTest, BrokenTLSHandshakes) {
    struct Case {
        const char* name;
        FaultScript script;
    } cases[] = {
        {"closed after the ClientHello", [](FaultConnection& c) { c.readSome(); }},
        {"reset after the ClientHello",
         [](FaultConnection& c) {
             // readSome, not readRequest, because a ClientHello is binary and has no blank line to
             // mark the end of a request. Taking the bytes first also makes sure the handshake has
             // begun before it is broken.
             c.readSome();
             c.reset();
         }},
        {"plain HTTP in answer to the ClientHello",
         [](FaultConnection& c) {
             c.readSome();
             c.write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultServer server(c.script);
        expectOutcome(
            draftFor("https://127.0.0.1:" + std::to_string(server.port()) + "/"),
            {"sslConnectError", "The secure connection to the server couldn't be made. ("});
    }
}

}  // namespace
}  // namespace sablewick

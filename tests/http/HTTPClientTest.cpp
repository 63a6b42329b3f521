// HTTPClientTest.cpp: send against real loopback servers: statuses, redirects, TLS, wire bytes,
// response headers, failures and connection reuse.
#include "http/HTTPClient.h"

#include "support/LoopbackListener.h"
#include "support/LoopbackServer.h"
#include "support/RawServer.h"
#include "support/TempDir.h"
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

using test::LoopbackServer;
using test::RawServer;

// Sends real requests through the client to servers in the same process and checks what comes back
// or, on failure, which kind of error. The helpers build a draft, wait for the send to finish, and
// pick one error type or one field out of the outcome. The fixture supplies a server whose
// handlers also record uploads and overlapping requests, while other tests script the exact reply
// bytes and read the request bytes back. Routes are registered before the server starts, and
// recorded state is read only after the send that caused it has returned.
std::expected<HTTPResult, SendError> sendNow(RequestDraft draft, SendOptions options = {}) {
    return send(std::move(draft), std::move(options)).get();
}

// Sets nothing but the URL, so tests that use it unchanged also depend on the draft's defaults,
// such as the GET method and redirects being followed.
RequestDraft draftFor(std::string url) {
    RequestDraft draft;
    draft.url = std::move(url);
    return draft;
}

// An absent field gives nullopt, which is distinct from a field present with an empty value. Names
// match in any letter case, and repeated fields come back as one joined string.
std::optional<std::string> field(const HTTPResult& result, std::string_view name) {
    return fieldValue(result.fieldsInOrder, name);
}

// Gives null both for a success and for a failure of the other type, so callers assert non-null
// before dereferencing. The pointer refers into the outcome and is valid only while that outcome
// lives.
const HTTPClientError* clientError(const std::expected<HTTPResult, SendError>& outcome) {
    return outcome ? nullptr : std::get_if<HTTPClientError>(&outcome.error());
}

// The counterpart of clientError for failures of the transfer itself, with the same null result
// and the same lifetime rule.
const TransportError* transportError(const std::expected<HTTPResult, SendError>& outcome) {
    return outcome ? nullptr : std::get_if<TransportError>(&outcome.error());
}

// Checks for success first because error() may not be read from an outcome that holds a result.
std::string describeFailure(const std::expected<HTTPResult, SendError>& outcome) {
    if (outcome) {
        return "";
    }
    return message(outcome.error());
}

class HTTPClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The captured digits choose the status and also appear in the body, so /status/404
        // answers 404 with "body of 404". The charset parameter is there to show that the reported
        // mimeType leaves parameters out.
        server.routes().Get(
            "/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
                res.status = std::stoi(req.matches[1]);
                res.set_content("body of " + req.matches[1].str(), "text/plain; charset=utf-8");
            });
        // The redirect has a body of its own, so a test can tell the 302 response from the /final
        // response by content as well as by status.
        server.routes().Get("/redirect", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(server.url("/final"), 302);
            res.set_content("moved", "text/plain");
        });
        server.routes().Get("/final", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"done\":true}", "application/json");
        });
        server.routes().Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            int now = ++inFlight;
            int peak = peakInFlight.load();
            // Raises the recorded peak without a lock. A failed exchange reloads peak, so the loop
            // tries again only while this count is still higher: with now 3 and a peak read as 2,
            // another thread storing 4 makes the exchange fail, and 3 > 4 then ends the loop.
            while (now > peak && !peakInFlight.compare_exchange_weak(peak, now)) {
            }
            // Holds the request open long enough for parallel sends to overlap.
            // DurationCoversTheWholeTransfer also takes its lower bound from this delay, so the
            // two must change together.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Counts down before the response goes out. Otherwise the client could start the next
            // request on the freed connection while this one was still counted, and the peak could
            // exceed the number of connections.
            --inFlight;
            res.set_content("ok", "text/plain");
        });
        server.routes().Post(
            "/upload", [this](const httplib::Request& req, httplib::Response& res) {
                const auto& file = req.get_file_value("doc");
                // Joins the parsed parts into one string so that a single comparison covers the
                // text field, file name, part type and file bytes. It is written on a server
                // thread before the reply, so a test reads it after its send has returned.
                uploadReceived = req.get_file_value("note").content + "|" + file.filename + "|" +
                                 file.content_type + "|" + file.content;
                res.set_content("stored", "text/plain");
            });
        server.start();
    }

    LoopbackServer server;
    std::string uploadReceived;  // what /upload parsed from the last multipart form
    std::atomic<int> inFlight{0};
    // The highest value inFlight has reached. It is never lowered, so it can be read after all the
    // sends are done.
    std::atomic<int> peakInFlight{0};
};

// An error status is still a complete response, so it arrives as a result and not as a SendError.
// Only a failure to get a response uses the error side.
TEST_F(HTTPClientTest, ErrorStatusesAreResultsWithTheirBodies) {
    for (int status : {200, 404, 500}) {
        SCOPED_TRACE(status);
        auto result = sendNow(draftFor(server.url("/status/" + std::to_string(status))));
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->statusCode, status);
        EXPECT_EQ(result->body, "body of " + std::to_string(status));
        EXPECT_EQ(result->mimeType, "text/plain");
        EXPECT_EQ(result->finalURL, server.url("/status/" + std::to_string(status)));
        EXPECT_GT(result->duration, 0.0);
    }
}

TEST_F(HTTPClientTest, RedirectsAreFollowedExactlyWhenTheDraftSaysSo) {
    RequestDraft draft = draftFor(server.url("/redirect"));
    draft.followRedirects = false;
    // Passes a copy, so the same draft can be sent again below with only followRedirects changed.
    auto notFollowed = sendNow(draft);
    ASSERT_TRUE(notFollowed.has_value());
    EXPECT_EQ(notFollowed->statusCode, 302);
    EXPECT_EQ(field(*notFollowed, "Location"), server.url("/final"));
    EXPECT_EQ(notFollowed->body, "moved");
    // Without following, finalURL stays the requested address. After a followed redirect it names
    // the address that actually answered.
    EXPECT_EQ(notFollowed->finalURL, server.url("/redirect"));

    draft.followRedirects = true;
    auto followed = sendNow(draft);
    ASSERT_TRUE(followed.has_value());
    EXPECT_EQ(followed->statusCode, 200);
    EXPECT_EQ(followed->body, "{\"done\":true}");
    EXPECT_EQ(followed->mimeType, "application/json");
    EXPECT_EQ(followed->finalURL, server.url("/final"));
    EXPECT_EQ(field(*followed, "Location"), std::nullopt) << "only the final response's fields";
}

TEST(HTTPClientTLSTest, SelfSignedCertificateIsRefusedUnlessInsecureIsAllowed) {
    LoopbackServer server(LoopbackServer::Security::selfSignedTLS);
    server.routes().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secure", "text/plain");
    });
    server.start();

    auto refused = sendNow(draftFor(server.url("/")));
    ASSERT_NE(transportError(refused), nullptr);
    EXPECT_EQ(transportError(refused)->kind, TransportError::Case::sslCertificateProblem);
    // The libcurl result code for a peer certificate that failed verification, kept beside the
    // broader kind.
    EXPECT_EQ(transportError(refused)->code, 60);

    // The middle of three sends in a fixed order: the accepted one has to come before the last
    // refusal, because only then is there an unchecked connection that could be wrongly reused.
    RequestDraft insecure = draftFor(server.url("/"));
    insecure.allowInsecure = true;
    auto accepted = sendNow(insecure);
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(accepted->body, "secure");

    // The insecure request's connection must not carry a later checked request.
    auto refusedAgain = sendNow(draftFor(server.url("/")));
    ASSERT_NE(transportError(refusedAgain), nullptr);
    EXPECT_EQ(transportError(refusedAgain)->kind, TransportError::Case::sslCertificateProblem);
}

TEST(HTTPClientRawTest, ResponseFieldsAreKeptInOrderOnceEach) {
    RawServer server(
        "HTTP/1.1 200 OK\r\n"
        "Date: Mon, 01 Jan 2024 00:00:00 GMT\r\n"
        "content-type: application/problem+json; charset=utf-8\r\n"
        "X-B: 2\r\n"
        "x-a: 1\r\n"
        "Set-Cookie: a=1\r\n"
        "set-cookie: b=2\r\n"
        "X-Folded: one\r\n"
        "  two\r\n"
        "Content-Length: 2\r\n"
        "\r\n"
        "{}");
    auto result = sendNow(draftFor(server.url("/")));
    ASSERT_TRUE(result.has_value());
    // Comparing whole vectors pins order, letter case and duplicates at once. The status line is
    // not a field, and the folded line is joined to the one before it with its leading spaces
    // reduced to one.
    EXPECT_EQ(result->fieldsInOrder,
              (std::vector<std::pair<std::string, std::string>>{
                  {"Date", "Mon, 01 Jan 2024 00:00:00 GMT"},
                  {"content-type", "application/problem+json; charset=utf-8"},
                  {"X-B", "2"},
                  {"x-a", "1"},
                  {"Set-Cookie", "a=1"},
                  {"set-cookie", "b=2"},
                  {"X-Folded", "one two"},
                  {"Content-Length", "2"},
              }));
    // A repeated name reads as its values joined, in any letter case.
    EXPECT_EQ(field(*result, "SET-COOKIE"), "a=1, b=2");
    EXPECT_EQ(field(*result, "X-Missing"), std::nullopt);
    // The type is found although the server wrote the field name in lower case, and the charset
    // parameter is dropped.
    EXPECT_EQ(result->mimeType, "application/problem+json");
}

TEST(HTTPClientRawTest, FieldBytesThatAreNotUTF8AreReadAsLatin1) {
    RawServer server(
        "HTTP/1.1 200 OK\r\nX-Name: caf\xe9\r\nX-Utf8: caf\xc3\xa9\r\n"
        "Content-Length: 0\r\n\r\n");
    auto result = sendNow(draftFor(server.url("/")));
    ASSERT_TRUE(result.has_value());
    // A lone byte E9 is not valid UTF-8, so it is read as Latin-1 and encoded again as the two
    // bytes C3 A9. The second field already holds those bytes and must stay as it is; converting
    // it too would give four bytes in place of two.
    EXPECT_EQ(field(*result, "X-Name"), "caf\xc3\xa9");
    EXPECT_EQ(field(*result, "X-Utf8"), "caf\xc3\xa9");
}

TEST(HTTPClientRawTest, FailuresInsideTheTransferEndItCleanly) {
    // A length no memory could hold, then the connection closes after three bytes.
    RawServer bogusLength("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999\r\n\r\nabc");
    auto partial = sendNow(draftFor(bogusLength.url("/")));
    ASSERT_NE(transportError(partial), nullptr);
    // Three bytes of the announced length arrived before the close, so the transfer counts as cut
    // short, and the announced length alone causes no other failure.
    EXPECT_EQ(transportError(partial)->kind, TransportError::Case::partialFile);

    // A progress callback that throws ends its own transfer, not the process.
    RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    SendOptions options{[](std::uint64_t) { throw std::runtime_error("observer failed"); }};
    auto failed = sendNow(draftFor(server.url("/")), options);
    ASSERT_NE(transportError(failed), nullptr);
    // The libcurl code for a write error, which is how a transfer ends when received data is not
    // accepted. The exception itself does not come out of the future's get().
    EXPECT_EQ(transportError(failed)->code, 23);
}

TEST(HTTPClientRawTest, NoFieldsAndNoBodyGiveEmptyLists) {
    RawServer server("HTTP/1.1 204 No Content\r\n\r\n");
    auto result = sendNow(draftFor(server.url("/")));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->statusCode, 204);
    EXPECT_TRUE(result->fieldsInOrder.empty());
    EXPECT_EQ(result->body, "");
    // With no Content-Type the type is nullopt, not an empty string, whereas a missing body is an
    // empty string.
    EXPECT_EQ(result->mimeType, std::nullopt);
}

TEST(HTTPClientRawTest, RequestBytesOnTheWire) {
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    // One row of the table: a draft and what its request must look like. Matches are plain,
    // case-sensitive substring searches over the whole request, body included. A pasted
    // Content-Length of 999 with the 7-byte body {"a":1} must therefore show "Content-Length: 7"
    // and no "999" anywhere.
    struct Case {
        const char* name;
        std::string method;
        std::vector<KeyValue> headers;
        BodyMode bodyMode;
        std::string body;
        std::vector<std::string> present;  // substrings the request must hold
        std::vector<std::string> absent;   // and must not
    } cases[] = {
        {"plain GET: curl's own fields, no codings asked for, no body fields",
         "GET",
         {},
         BodyMode::noBody,
         "",
         {"GET / HTTP/1.1\r\n", "\r\nUser-Agent: curl/", "\r\nAccept: */*\r\n"},
         {"Accept-Encoding", "Content-Length", "Content-Type", "Expect", "Connection", "Cookie"}},
        {"repeated rows are separate fields; a disabled row with no value removes the field",
         "GET",
         {KeyValue{.key = "X-A", .value = "1"}, KeyValue{.key = "x-a", .value = "2"},
          KeyValue{.key = "User-Agent", .value = "", .enabled = false},
          KeyValue{.key = "Accept", .value = "", .enabled = false},
          KeyValue{.key = "X-Off", .value = "kept out", .enabled = false}},
         BodyMode::noBody,
         "",
         {"\r\nX-A: 1\r\nx-a: 2\r\n"},
         {"User-Agent", "Accept", "1, 2", "X-Off"}},
        {"empty fields, order and case as written",
         "GET",
         {KeyValue{.key = "X-Empty", .value = ""}, KeyValue{.key = "X-B", .value = "2"},
          KeyValue{.key = "x-a", .value = "1"},
          KeyValue{.key = "Accept-Encoding", .value = "identity"}},
         BodyMode::noBody,
         "",
         {"\r\nX-Empty:\r\nX-B: 2\r\nx-a: 1\r\nAccept-Encoding: identity\r\n"},
         {"gzip"}},
        {"pasted length, connection and Host",
         "POST",
         {KeyValue{.key = "Content-Length", .value = "999"},
          KeyValue{.key = "Connection", .value = "keep-alive"},
          KeyValue{.key = "Transfer-Encoding", .value = "gzip"},
          KeyValue{.key = "Host", .value = "pasted.example"},
          KeyValue{.key = "Content-Type", .value = "application/json"}},
         BodyMode::raw,
         "{\"a\":1}",
         {"POST / HTTP/1.1\r\n", "Host: pasted.example\r\n", "Content-Length: 7\r\n",
          "Content-Type: application/json\r\n", "Connection: keep-alive\r\n", "\r\n\r\n{\"a\":1}"},
         {"999", "Transfer-Encoding", "Expect"}},
        {"raw body without a content type gets none",
         "PUT",
         {},
         BodyMode::raw,
         "x=1",
         {"PUT / HTTP/1.1\r\n", "Content-Length: 3\r\n", "\r\n\r\nx=1"},
         {"Content-Type", "urlencoded"}},
        {"GET with a body sends it",
         "get",
         {},
         BodyMode::raw,
         "q",
         {"GET / HTTP/1.1\r\n", "Content-Length: 1\r\n", "\r\n\r\nq"},
         {}},
        {"custom method with a body",
         "PURGE",
         {},
         BodyMode::raw,
         "zz",
         {"PURGE / HTTP/1.1\r\n", "\r\n\r\nzz"},
         {}},
        {"custom method without a body",
         "OPTIONS",
         {},
         BodyMode::noBody,
         "",
         {"OPTIONS / HTTP/1.1\r\n"},
         {"Content-Length"}},
        {"POST without a body sends none, as curl -X POST does",
         "POST",
         {},
         BodyMode::noBody,
         "",
         {"POST / HTTP/1.1\r\n"},
         {"Content-Length", "Content-Type"}},
        {"empty method is GET", "", {}, BodyMode::noBody, "", {"GET / HTTP/1.1\r\n"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each row, so its request list holds that row's request alone.
        RawServer server(ok);
        RequestDraft draft = draftFor(server.url("/"));
        draft.method = c.method;
        draft.headers = c.headers;
        draft.bodyMode = c.bodyMode;
        draft.rawBody = c.body;
        auto result = sendNow(draft);
        ASSERT_TRUE(result.has_value());
        ASSERT_EQ(server.requests().size(), 1u);
        const std::string request = server.requests()[0];
        // Strings that start with a line break are anchored to the start of a field, and ones
        // spanning several fields also prove their order and adjacency. A blank line followed by
        // the body proves that the body comes directly after the header section.
        for (const std::string& text : c.present) {
            EXPECT_NE(request.find(text), std::string::npos) << text << " in\n" << request;
        }
        // Absence is as strict as presence here: "1, 2" in the second row shows that repeated
        // fields were not merged into one.
        for (const std::string& text : c.absent) {
            EXPECT_EQ(request.find(text), std::string::npos) << text << " in\n" << request;
        }
    }
}

TEST(HTTPClientRawTest, HeadSendsHeadAndGetsNoBody) {
    // Announces 1234 bytes and sends none, which is correct only in answer to HEAD. A client that
    // treated this as an ordinary response would expect a body that never comes.
    RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 1234\r\nContent-Type: text/html\r\n\r\n");
    RequestDraft draft = draftFor(server.url("/page"));
    // Lower case on purpose: the method must reach the wire as HEAD.
    draft.method = "head";
    auto result = sendNow(draft);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(server.requests().at(0).starts_with("HEAD /page HTTP/1.1\r\n"));
    EXPECT_EQ(result->body, "");
    EXPECT_EQ(field(*result, "Content-Length"), "1234");
}

// A response is decoded for the card though the request, as curl's without
// --compressed, asked for no coding.
TEST(HTTPClientRawTest, ContentCodingsAreDecodedUnasked) {
    const unsigned char gzipped[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
                                     0xcb, 0x48, 0xcd, 0xc9, 0xc9, 0x57, 0x48, 0xaf, 0xca, 0x2c,
                                     0x00, 0x00, 0x19, 0x6a, 0xd2, 0xdf, 0x0a, 0x00, 0x00, 0x00};
    // Content-Length counts the 30 coded bytes, not the 10 characters of the decoded body. The
    // string takes an explicit size because the data contains zero bytes, at which a plain C
    // string would end.
    RawServer server("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 30\r\n\r\n" +
                     std::string(reinterpret_cast<const char*>(gzipped), sizeof gzipped));
    auto result = sendNow(draftFor(server.url("/")));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->body, "hello gzip");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].find("Accept-Encoding"), std::string::npos);
}

TEST(HTTPClientRawTest, RepliesThatAreNotHTTP) {
    struct Case {
        const char* name;
        std::string reply;
    } cases[] = {
        {"another protocol", "SSH-2.0-OpenSSH_9.2\r\n"},
        {"garbage", "\x01\x02\x03 hello\r\n\r\n"},
        {"broken status line", "HTTP/1.1 abc\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server(c.reply);
        auto outcome = sendNow(draftFor(server.url("/")));
        // Something did answer in these cases, so the failure is reported as a client error and
        // not as a transport error.
        ASSERT_NE(clientError(outcome), nullptr);
        EXPECT_EQ(clientError(outcome)->kind, HTTPClientError::Case::notHTTP);
    }
}

TEST(HTTPClientRawTest, RedirectsGoOnlyToHTTPAndKeepCredentialsOnTheirHost) {
    // Redirects are followed by default, so this checks the target's scheme: the send must fail
    // without trying FTP.
    RawServer ftp("HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: 0\r\n\r\n");
    auto refused = sendNow(draftFor(ftp.url("/")));
    ASSERT_NE(transportError(refused), nullptr);
    EXPECT_EQ(transportError(refused)->kind, TransportError::Case::unsupportedProtocol);

    // Created before the redirecting server, because its port is part of that server's reply. The
    // redirect names it as localhost, which makes it a different host for the credentials.
    RawServer otherHost("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    RawServer redirecting("HTTP/1.1 302 Found\r\nLocation: http://localhost:" +
                          std::to_string(otherHost.port()) + "/\r\nContent-Length: 0\r\n\r\n");
    RequestDraft draft = draftFor(redirecting.url("/"));
    draft.headers = {KeyValue{.key = "Authorization", .value = "Bearer secret"},
                     KeyValue{.key = "Cookie", .value = "session=secret"}};
    auto result = sendNow(draft);
    ASSERT_TRUE(result.has_value());
    // Shows that the credentials were really sent to the first host; without this the check on the
    // second host would prove nothing.
    EXPECT_NE(redirecting.requests().at(0).find("Bearer secret"), std::string::npos);
    ASSERT_EQ(otherHost.requests().size(), 1u);
    // The word "secret" is in both the bearer token and the cookie value, so one search covers
    // both fields.
    EXPECT_EQ(otherHost.requests()[0].find("secret"), std::string::npos) << otherHost.requests()[0];
}

// Digest credentials answer the server's challenge; the password never goes as
// Basic, neither before the challenge nor after it.
TEST(HTTPClientRawTest, DigestCredentialsAnswerTheChallengeOnly) {
    // Every request gets this same 401, so the credentials are never accepted and the final result
    // is a 401 response, not an error. The close makes the second request use a new connection.
    RawServer server(
        "HTTP/1.1 401 Unauthorized\r\n"
        "WWW-Authenticate: Digest realm=\"r\", nonce=\"abc\", qop=\"auth\"\r\n"
        "Content-Length: 0\r\nConnection: close\r\n\r\n");
    RequestDraft draft;
    draft.url = server.url("/secret");
    draft.credentials = Credentials{AuthScheme::digest, "ada", "s3cret"};
    const auto outcome = send(draft).get();
    ASSERT_TRUE(outcome.has_value()) << describeFailure(outcome);
    EXPECT_EQ(outcome->statusCode, 401);
    const std::vector<std::string> requests = server.requests();
    // Exactly two requests: one without credentials that draws the challenge, then one that
    // answers it. A second 401 must not start another attempt.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].find("Authorization"), std::string::npos) << requests[0];
    EXPECT_NE(requests[1].find("Authorization: Digest username=\"ada\""), std::string::npos)
        << requests[1];
    for (const std::string& request : requests) {
        EXPECT_EQ(request.find("Basic"), std::string::npos) << request;
        // A digest answer carries a hash computed from the password, so the password's text must
        // not appear in either request.
        EXPECT_EQ(request.find("s3cret"), std::string::npos) << request;
    }
}

TEST(HTTPClientRawTest, ClientFailuresAreTransportErrors) {
    const int port = test::freeLoopbackPort();  // nothing listens there
    auto refused = sendNow(draftFor("http://127.0.0.1:" + std::to_string(port)));
    ASSERT_NE(transportError(refused), nullptr);
    EXPECT_EQ(transportError(refused)->kind, TransportError::Case::couldNotConnect);
    // The libcurl code for a failed connection.
    EXPECT_EQ(transportError(refused)->code, 7);
    // Compares only the start of the message, so the detail inside the parentheses is free to
    // vary.
    EXPECT_TRUE(message(*transportError(refused)).starts_with("Couldn't connect to the server. ("))
        << message(*transportError(refused));

    // This server has no reply to give, so the timeout is what ends the transfer.
    RawServer silent(std::nullopt);
    RequestDraft draft = draftFor(silent.url("/"));
    draft.timeout = 0.1;  // raised to the 1-second minimum
    auto timedOut = sendNow(draft);
    ASSERT_NE(transportError(timedOut), nullptr);
    EXPECT_EQ(transportError(timedOut)->kind, TransportError::Case::operationTimedOut);
}

TEST(HTTPClientRawTest, BuildFailuresSendNothing) {
    RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    RequestDraft draft = draftFor(server.url("/"));
    // A line break inside a value would end this field and start a second one, so the draft has to
    // be rejected while the request is being built.
    draft.headers = {KeyValue{.key = "X-A", .value = "1\r\nX-Injected: 1"}};
    auto outcome = sendNow(draft);
    ASSERT_NE(clientError(outcome), nullptr);
    EXPECT_EQ(*clientError(outcome),
              (HTTPClientError{HTTPClientError::Case::invalidHeader, "X-A"}));

    auto invalid = sendNow(draftFor("  "));
    ASSERT_NE(clientError(invalid), nullptr);
    // The error carries the URL as it was typed, both spaces included, just as the header error
    // above names the offending field.
    EXPECT_EQ(*clientError(invalid), (HTTPClientError{HTTPClientError::Case::invalidURL, "  "}));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HTTPClientTest, ConnectionsAreReusedAndCappedAtSixPerHost) {
    // Each send finishes before the next begins, so the connection is idle again each time and all
    // five share it.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(sendNow(draftFor(server.url("/status/200"))).has_value());
    }
    EXPECT_EQ(server.connectionCount(), 1u);

    std::vector<std::future<std::expected<HTTPResult, SendError>>> pending;
    // Starts all 24 sends before waiting for any; waiting inside this loop would run them one by
    // one. At six at a time and 100 ms each, they need about four rounds.
    for (int i = 0; i < 24; ++i) {
        pending.push_back(send(draftFor(server.url("/slow"))));
    }
    for (auto& future : pending) {
        auto result = future.get();
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->body, "ok");
    }
    // The count covers the whole test, including the connection opened by the first five sends, so
    // the parallel sends may add at most five more.
    EXPECT_LE(server.connectionCount(), 6u);
    EXPECT_LE(peakInFlight.load(), 6);
    // The lower bound matters because a client that sent everything in sequence would satisfy both
    // upper limits.
    EXPECT_GE(peakInFlight.load(), 2) << "sends run at the same time";
}

TEST(HTTPClientLargeTest, LargeBodiesArriveWholeWithProgress) {
    std::string big(9 << 20, 'x');
    // Marks the start of each 4096-byte block with a letter that changes from block to block, so i
    // = 8192 gives 'c'. Lost or swapped blocks would otherwise go unnoticed in a body of identical
    // bytes.
    for (std::size_t i = 0; i < big.size(); i += 4096) {
        big[i] = char('a' + (i / 4096) % 26);
    }
    // Its own server, declared after the body it serves and given its routes before it
    // starts: its threads never see a route list being changed or a body being freed.
    LoopbackServer server;
    server.routes().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(big, "application/octet-stream");
    });
    server.routes().Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
        // The library calls this provider after the handler has returned, so it may refer to big,
        // which outlives the server, but not to the handler's own arguments. The offset is the
        // number of body bytes already written.
        res.set_chunked_content_provider("text/plain", [&](std::size_t offset,
                                                           httplib::DataSink& sink) {
            if (offset < big.size()) {
                // Writes at most 100000 bytes per call. The 9437184 bytes take 94 full pieces and
                // a last one of 37184.
                sink.write(big.data() + offset, std::min<std::size_t>(100000, big.size() - offset));
            } else {
                // Ends the chunked body. No length was announced, so this is the only way the
                // client learns that the body is complete.
                sink.done();
            }
            return true;
        });
    });
    server.start();
    for (const char* path : {"/big", "/chunked"}) {
        SCOPED_TRACE(path);
        std::uint64_t lastProgress = 0;
        SendOptions options{[&](std::uint64_t received) { lastProgress = received; }};
        auto result = sendNow(draftFor(server.url(path)), options);
        ASSERT_TRUE(result.has_value()) << describeFailure(result);
        // A plain comparison inside EXPECT_TRUE keeps a failure from printing two bodies of nine
        // megabytes.
        EXPECT_TRUE(result->body == big);
        // Progress is a running total, not the size of the latest piece, and for /chunked it
        // counts body bytes without the chunk framing.
        EXPECT_EQ(lastProgress, big.size());
    }
}

TEST_F(HTTPClientTest, MultipartFormArrivesAsTheServerParsesIt) {
    test::TempDir files;
    // The explicit length keeps the leading zero byte, and 24 also takes in the literal's
    // terminating zero after its 23 written bytes. The line breaks, dashes and FF byte check that
    // file content passes through unchanged even where it resembles a boundary line.
    const std::string binary("\0\x01\r\n--not-a-boundary\r\n\xff", 24);
    const std::string path = files.write("data.bin", binary);
    RequestDraft draft = draftFor(server.url("/upload"));
    draft.method = "POST";
    draft.bodyMode = BodyMode::multipart;
    // This type has to give way to the multipart one, since the server cannot split the form
    // without the boundary given there.
    draft.headers = {KeyValue{.key = "Content-Type", .value = "application/json"}};
    // For a file field the value is a path: the server receives the file's contents and the last
    // part of its name, not the path.
    draft.formFields = {FormField{.name = "note", .value = "héllo"},
                        FormField{.name = "doc", .value = path, .isFile = true}};
    auto result = sendNow(draft);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->body, "stored");
    EXPECT_EQ(uploadReceived, "héllo|data.bin|application/octet-stream|" + binary);
}

TEST_F(HTTPClientTest, DurationCoversTheWholeTransfer) {
    auto result = sendNow(draftFor(server.url("/slow")));
    ASSERT_TRUE(result.has_value());
    EXPECT_GE(result->duration, 0.1);
}

TEST(HTTPClientMemoryTest, NothingIsRememberedBetweenSends) {
    // A cookie and a cacheable response: the next send carries no cookie and reaches
    // the server again.
    std::atomic<int> hits{0};
    std::atomic<bool> sawCookie{false};
    LoopbackServer server;
    server.routes().Get("/remember", [&](const httplib::Request& req, httplib::Response& res) {
        // Once true it stays true, so a cookie on one request is not hidden by a later request
        // without one.
        sawCookie = sawCookie || req.has_header("Cookie");
        res.set_header("Set-Cookie", "session=abc; Path=/; Max-Age=3600");
        res.set_header("Cache-Control", "public, max-age=3600");
        res.set_header("ETag", "\"v1\"");
        // The number in the body shows which visit produced it. A response served from a cache
        // would repeat "hit 1" on the second pass, where the loop expects "hit 2".
        res.set_content("hit " + std::to_string(++hits), "text/plain");
    });
    server.start();
    for (int i = 1; i <= 3; ++i) {
        auto result = sendNow(draftFor(server.url("/remember")));
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->body, "hit " + std::to_string(i));
    }
    EXPECT_FALSE(sawCookie.load());
}

}  // namespace
}  // namespace sablewick

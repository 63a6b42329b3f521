// CurlOptionsWireTest.cpp: commands whose cookie, credential, connection and redirect
// options go to libcurl, sent to a recording server through Sablewick and through the
// real curl, compared on the parts those options shape.
#include "curl_import/CurlImport.h"
#include "http/HTTPClient.h"

#include "support/FaultServer.h"
#include "support/TempDir.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace sablewick {
namespace {

using test::FaultConnection;
using test::FaultServer;

/// Records every request and answers each with `answer(request)`.
class Recorder {
  public:
    explicit Recorder(std::function<std::string(const std::string&)> answer)
        : m_answer(std::move(answer)), m_server([this](FaultConnection& c) { serve(c); }) {}

    int port() const { return m_server.port(); }
    std::vector<std::string> take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_requests, {});
    }

  private:
    void serve(FaultConnection& c) {
        for (;;) {
            std::string request = c.readRequest();
            if (request.empty()) {
                return;
            }
            // A chunked body is part of its request: read to its last chunk before
            // answering, so that what is recorded doesn't depend on timing.
            if (request.find("Transfer-Encoding: chunked") != std::string::npos) {
                while (!request.ends_with("0\r\n\r\n")) {
                    std::string more = c.readRequest();
                    if (more.empty()) {
                        return;
                    }
                    request += more;
                }
            }
            std::string answer = m_answer(request);
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(std::move(request));
            }
            if (!c.write(answer)) {
                return;
            }
        }
    }

    std::function<std::string(const std::string&)> m_answer;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    FaultServer m_server;
};

std::string ok() {
    return "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
}

std::string targetOf(const std::string& request) {
    const std::size_t space = request.find(' ');
    return request.substr(space + 1, request.find(' ', space + 1) - space - 1);
}

/// `text` with every "{A}" replaced by "127.0.0.1:<a>" and "{B}" by "127.0.0.1:<b>".
std::string filled(std::string text, int a, int b) {
    for (const auto& [mark, port] : {std::pair{"{A}", a}, std::pair{"{B}", b}}) {
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
            text.replace(at, 3, "127.0.0.1:" + std::to_string(port));
        }
    }
    return text;
}

/// The request line and the lines of the named fields, in order: what a row compares.
std::vector<std::string> shapedParts(const std::string& request,
                                     const std::vector<std::string>& fields) {
    std::vector<std::string> parts{request.substr(0, request.find("\r\n"))};
    std::size_t at = request.find("\r\n") + 2;
    const std::size_t end = request.find("\r\n\r\n");
    while (at < end) {
        const std::size_t next = request.find("\r\n", at);
        const std::string line = request.substr(at, next - at);
        const std::string name = line.substr(0, line.find(':'));
        for (const std::string& field : fields) {
            if (strcasecmp(field.c_str(), name.c_str()) == 0) {
                parts.push_back(line);
            }
        }
        at = next + 2;
    }
    return parts;
}

bool haveCurl() {
    return access("/usr/bin/curl", X_OK) == 0;
}

/// Runs the real curl on `arguments` (shell words written by the test itself).
void runCurl(const std::string& arguments) {
    const std::string command = "/usr/bin/curl -s -o /dev/null " + arguments;
    [[maybe_unused]] const int status = std::system(command.c_str());
}

/// Imports `arguments` as "curl <arguments>" (files allowed) and sends it.
std::expected<HTTPResult, SendError> runSablewick(const std::string& arguments) {
    auto parsed = parseCurlCommand("curl " + arguments, ImportOptions{.allowFiles = true});
    EXPECT_TRUE(parsed.has_value()) << arguments;
    if (!parsed) {
        return std::unexpected(HTTPClientError{HTTPClientError::Case::invalidURL, arguments});
    }
    return send(parsed->draft, SendOptions{.onCallingThread = true}).get();
}

struct Row {
    const char* name;
    std::string arguments;            // "{A}" and "{B}" are the two recorders
    std::vector<std::string> fields;  // the fields compared besides the request line
};

/// Every request each recorder got, from curl and from Sablewick, compared on the
/// request line and `row.fields`.
void expectSameAsCurl(const Row& row, Recorder& a, Recorder& b) {
    const std::string arguments = filled(row.arguments, a.port(), b.port());
    runCurl(arguments);
    std::vector<std::string> byCurl = a.take();
    for (std::string& request : b.take()) {
        byCurl.push_back("B " + std::move(request));
    }
    [[maybe_unused]] const auto outcome = runSablewick(arguments);
    std::vector<std::string> bySablewick = a.take();
    for (std::string& request : b.take()) {
        bySablewick.push_back("B " + std::move(request));
    }
    ASSERT_EQ(byCurl.size(), bySablewick.size()) << row.name << ": " << arguments;
    for (std::size_t i = 0; i < byCurl.size(); ++i) {
        EXPECT_EQ(shapedParts(byCurl[i], row.fields), shapedParts(bySablewick[i], row.fields))
            << row.name << ", request " << i + 1 << ": " << arguments;
    }
}

std::string redirects(const std::string& request, int otherPort) {
    const std::string target = targetOf(request);
    if (target == "/hop") {
        return "HTTP/1.1 302 Found\r\nLocation: /hop2\r\nContent-Length: 0\r\n\r\n";
    }
    if (target == "/hop2") {
        return "HTTP/1.1 302 Found\r\nLocation: /end\r\nContent-Length: 0\r\n\r\n";
    }
    if (target == "/with-credentials") {
        return "HTTP/1.1 302 Found\r\nLocation: http://planted:secret@127.0.0.1:" +
               std::to_string(otherPort) + "/end\r\nContent-Length: 0\r\n\r\n";
    }
    if (target == "/elsewhere") {
        return "HTTP/1.1 307 Temporary Redirect\r\nLocation: http://localhost:" +
               std::to_string(otherPort) + "/end\r\nContent-Length: 0\r\n\r\n";
    }
    if (target == "/cookie") {
        return "HTTP/1.1 302 Found\r\nSet-Cookie: fresh=1; Path=/\r\nLocation: /end\r\n"
               "Content-Length: 0\r\n\r\n";
    }
    return ok();
}

class CurlOptionsWireTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveCurl()) {
            GTEST_SKIP() << "Debian's curl isn't installed";
        }
    }
    Recorder b{[](const std::string&) { return ok(); }};
    Recorder a{[this](const std::string& request) { return redirects(request, b.port()); }};
};

TEST_F(CurlOptionsWireTest, CredentialsWaitForTheChallengeAsCurlsDo) {
    const std::vector<std::string> auth{"Authorization"};
    const Row rows[] = {
        {"URL password under --digest", "--digest http://u:p@{A}/x", auth},
        {"URL password under --ntlm", "--ntlm http://u:p@{A}/x", auth},
        {"URL password under --negotiate", "--negotiate http://u:p@{A}/x", auth},
        {"URL password under --anyauth", "--anyauth http://u:p@{A}/x", auth},
        {"URL password under --basic", "--basic http://u:p@{A}/x", auth},
        {"URL password alone", "http://u:p@{A}/x", auth},
        {"-u beats the URL's", "-u a:b http://u:p@{A}/x", auth},
        {"-u with --digest --basic", "-u u:p --digest --basic http://{A}/x", auth},
        {"-u with --basic --digest", "-u u:p --basic --digest http://{A}/x", auth},
        {"--no-digest undoes --digest", "-u u:p --digest --no-digest http://{A}/x", auth},
        {"bearer with --digest", "--oauth2-bearer t --digest -u u:p http://{A}/x", auth},
        {"bearer with --anyauth", "--oauth2-bearer t --anyauth http://{A}/x", auth},
        {"bearer with -u", "--oauth2-bearer t -u u:p http://{A}/x", auth},
        {"bearer with --basic", "--oauth2-bearer t --basic -u u:p http://{A}/x", auth},
    };
    for (const Row& row : rows) {
        expectSameAsCurl(row, a, b);
    }
}

TEST_F(CurlOptionsWireTest, RequestOptionsShapeTheRequestAsCurlsDo) {
    const Row rows[] = {
        {"HTTP/1.0", "-0 http://{A}/x", {"Connection"}},
        {"--http1.1", "--http1.1 http://{A}/x", {"Connection", "Upgrade"}},
        {"h2c upgrade", "--http2 http://{A}/x", {"Connection", "Upgrade", "HTTP2-Settings"}},
        {"TE", "--tr-encoding http://{A}/x", {"Connection", "TE"}},
        {"request target", "-X OPTIONS --request-target '*' http://{A}/x", {}},
        {"path as is", "--path-as-is http://{A}/a/../b/./c", {}},
        {"dot segments resolved", "http://{A}/a/../b/./c", {}},
        {"cookies joined", "-b a=1 -b 'c=3; d=4' http://{A}/x", {"Cookie"}},
        {"resolve",
         "--resolve example.test:80:127.0.0.1 --connect-to ::{A} http://example.test/x",
         {"Host"}},
        {"connect-to", "--connect-to example.test:80:{A} http://example.test/x", {"Host"}},
        {"proxy",
         "-x http://{A} -U pu:pp http://example.test/x",
         {"Host", "Proxy-Authorization", "Proxy-Connection"}},
        {"proxy header",
         "-x http://{A} --proxy-header 'X-P: 1' -H 'X-S: 2' http://example.test/x",
         {"X-P", "X-S"}},
        {"proxy 1.0", "--proxy1.0 {A} http://example.test/x", {"Host"}},
        {"noproxy", "-x http://{B} --noproxy 127.0.0.1 http://{A}/x", {"Host"}},
        {"https only", "--proto =https http://{A}/x", {}},
        {"protocols added up", "--proto -all,http http://{A}/x", {}},
        {"large body expects 100", "--data-binary @BIG http://{A}/x", {"Expect", "Content-Length"}},
        {"chunked body",
         "--data-binary @SMALL -H 'Transfer-Encoding: chunked' http://{A}/x",
         {"Transfer-Encoding", "Content-Length", "Expect"}},
        {"upload expects 100", "-T SMALL http://{A}/x/", {"Expect", "Content-Length"}},
        {"chunked upload",
         "-T SMALL -H 'Transfer-Encoding: chunked' http://{A}/x",
         {"Transfer-Encoding", "Content-Length", "Expect"}},
        {"upload without Expect", "-T BIG -H 'Expect:' http://{A}/x", {"Expect", "Content-Length"}},
        {"upload with another method", "-X POST -T SMALL http://{A}/x", {"Content-Type"}},
        {"range", "-r 0-99,200- http://{A}/x", {"Range"}},
        {"range from a start", "--range 500 http://{A}/x", {"Range"}},
    };
    test::TempDir dir;
    const std::string big = dir.write("big", std::string(1100 * 1024, 'b'));
    const std::string small = dir.write("small", "some bytes");
    for (Row row : rows) {
        if (const std::size_t at = row.arguments.find("@SMALL"); at != std::string::npos) {
            row.arguments.replace(at, 6, "@" + small);
        }
        if (const std::size_t at = row.arguments.find("@BIG"); at != std::string::npos) {
            row.arguments.replace(at, 4, "@" + big);
        }
        if (const std::size_t at = row.arguments.find("-T SMALL"); at != std::string::npos) {
            row.arguments.replace(at + 3, 5, small);
        }
        if (const std::size_t at = row.arguments.find("-T BIG"); at != std::string::npos) {
            row.arguments.replace(at + 3, 3, big);
        }
        expectSameAsCurl(row, a, b);
    }
}

TEST_F(CurlOptionsWireTest, RedirectsFollowCurlsRules) {
    const Row rows[] = {
        {"max-redirs stops early", "-L --max-redirs 1 http://{A}/hop", {}},
        {"max-redirs allows", "-L --max-redirs 2 http://{A}/hop", {}},
        {"auto referer", "-L -e 'first.html;auto' http://{A}/hop", {"Referer"}},
        {"credentials in a Location are dropped",
         "-L http://{A}/with-credentials",
         {"Authorization", "Host"}},
        {"credentials stay home", "-L -u u:p http://{A}/elsewhere", {"Authorization"}},
        {"location-trusted sends them on",
         "-L --location-trusted -u u:p http://{A}/elsewhere",
         {"Authorization"}},
        {"proto-redir refuses", "-L --proto-redir =https http://{A}/hop", {}},
        {"a set cookie follows", "-L -b '' http://{A}/cookie", {"Cookie"}},
    };
    for (const Row& row : rows) {
        expectSameAsCurl(row, a, b);
    }
}

TEST_F(CurlOptionsWireTest, CookieFilesGoThroughTheCookieEngine) {
    test::TempDir dir;
    const std::string netscape =
        dir.write("jar.txt",
                  "# Netscape HTTP Cookie File\n"
                  "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\t1\n"
                  "127.0.0.1\tFALSE\t/deep/path\tFALSE\t4102444800\tlong\t2\n"
                  "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tshort\t3\n"
                  "127.0.0.1\tFALSE\t/\tFALSE\t1000\texpired\t4\n"
                  "127.0.0.1\tFALSE\t/\tTRUE\t4102444800\tsecure\t5\n"
                  "other.test\tFALSE\t/\tFALSE\t4102444800\tforeign\t6\n"
                  "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tonly\t7\n"
                  "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tmoo1\n"
                  "this line is malformed\n");
    const std::string headers = dir.write("headers.txt",
                                          "HTTP/1.1 200 OK\r\n"
                                          "Set-Cookie: fromheader=8; Path=/\r\n"
                                          "Set-Cookie: other=9; Path=/elsewhere\r\n\r\n");
    const std::vector<std::string> cookie{"Cookie"};
    const Row rows[] = {
        {"netscape file", "-b " + netscape + " http://{A}/deep/path/x", cookie},
        {"session cookies junked", "-j -b " + netscape + " http://{A}/deep/path/x", cookie},
        {"header file", "-b " + headers + " http://{A}/x", cookie},
        {"with a pair", "-b a=1 -b " + netscape + " http://{A}/x", cookie},
        {"two files", "-b " + headers + " -b " + netscape + " http://{A}/x", cookie},
    };
    for (const Row& row : rows) {
        expectSameAsCurl(row, a, b);
    }
}

TEST(CurlOptionsImportTest, TimeoutsAreCurls) {
    const auto timeoutOf = [](const std::string& command) {
        return parseCurlCommand(command)->draft.timeout;
    };
    EXPECT_TRUE(std::isinf(timeoutOf("curl http://h.test/")));
    EXPECT_TRUE(std::isinf(timeoutOf("curl -m 0 http://h.test/")));
    EXPECT_EQ(timeoutOf("curl -m 2.5 http://h.test/"), 2.5);
}

TEST(CurlOptionsStallTest, AStalledTransferEndsWithAClearMessage) {
    // Headers, then nothing: the stall limit ends it, not a total limit.
    FaultServer server([](FaultConnection& c) {
        c.readRequest();
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nsome");
        c.hold();
    });
    auto parsed = parseCurlCommand("curl --speed-time 1 " + server.url("/"));
    ASSERT_TRUE(parsed);
    const auto outcome = send(parsed->draft, SendOptions{.onCallingThread = true}).get();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(caseName(outcome.error()), "operationTimedOut");
    EXPECT_NE(message(outcome.error()).find("stalled"), std::string::npos)
        << message(outcome.error());
}

}  // namespace
}  // namespace sablewick

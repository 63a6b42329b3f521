// ImportedBytesTest.cpp: the bytes a run sends for words whose reading decides them
// ($'…' bytes, form parts, a pasted multipart type, an empty query, globs), each as
// curl sends it, recorded by a bare server on 127.0.0.1.
#include "app/RunSablewick.h"

#include "support/RawServer.h"
#include "support/TempDir.h"
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using sablewick::test::Outcome;
using sablewick::test::RawServer;
using sablewick::test::runSablewick;
using namespace std::string_literals;

const std::string okReply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// The requests the run of `command` sent ("URL" stands for the server's URL, "HOST"
// for its host and port).
std::vector<std::string> sent(const std::string& command) {
    RawServer server(okReply);
    std::string text = command;
    const std::string url = server.url("");
    for (const auto& [token, value] : {std::pair{"URL"s, url}, std::pair{"HOST"s, url.substr(7)}}) {
        for (std::size_t at = text.find(token); at != std::string::npos;
             at = text.find(token, at)) {
            text.replace(at, token.size(), value);
        }
    }
    const Outcome outcome = runSablewick({"run", "--allow-files", "--format", "json", text});
    EXPECT_EQ(outcome.status, 0) << outcome.err << outcome.out;
    return server.requests();
}

TEST(ImportedBytesTest, EachRequestCarriesTheBytesCurlSends) {
    sablewick::test::TempDir dir;
    const std::string quoted = dir.write("a\".txt", "txt");
    struct Case {
        std::string command;
        std::vector<std::string> pieces;  // each in the request, in this order
    };
    const Case cases[] = {
        {"curl --data-binary $'\\x89PNG\\r\\n\\x1a\\n\\xff\\xd8' -H 'Content-Type: image/png' "
         "URL/p",
         {"POST /p HTTP/1.1\r\n", "Content-Type: image/png\r\n",
          "\r\n\r\n\x89PNG\r\n\x1a\n\xff\xd8"}},
        {"curl -H $'X-B: \\xe9' 'URL/x?'", {"GET /x? HTTP/1.1\r\n", "X-B: \xe9\r\n"}},
        {"curl http:/HOST/one-slash", {"GET /one-slash HTTP/1.1\r\n"}},
        {"curl -F 'f=@\"" + dir.path() + "/a\\\".txt\"' URL/p",
         {"Content-Disposition: form-data; name=\"f\"; filename=\"a%22.txt\"\r\n"
          "Content-Type: text/plain\r\n\r\ntxt\r\n"}},
        {"curl -F 'name=a;filename=a.pdf' -F 'h=<" + quoted +
             ";type=text/html;charset=utf-8' URL/p",
         {"name=\"name\"; filename=\"a.pdf\"\r\nContent-Type: application/pdf\r\n\r\na\r\n",
          "name=\"h\"\r\nContent-Type: text/html;charset=utf-8\r\n\r\ntxt\r\n"}},
        {"curl -F a=b -H 'Content-Type: multipart/related; type=\"a/b\"; boundary=x' URL/p",
         {"Content-Type: multipart/related; type=\"a/b\"; boundary=Mirelet-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::vector<std::string> requests = sent(c.command);
        ASSERT_EQ(requests.size(), 1u);
        std::size_t at = 0;
        for (const std::string& piece : c.pieces) {
            const std::size_t found = requests[0].find(piece, at);
            EXPECT_NE(found, std::string::npos) << piece << "\nin\n" << requests[0];
            at = found == std::string::npos ? at : found + piece.size();
        }
    }
}

TEST(ImportedBytesTest, AGlobSendsEachExpansionInCurlsOrder) {
    const std::vector<std::string> requests = sent("curl 'URL/[1-2]{a,b}' -: URL/z");
    std::vector<std::string> lines;
    for (const std::string& request : requests) {
        lines.push_back(request.substr(0, request.find("\r\n")));
    }
    EXPECT_EQ(lines,
              (std::vector<std::string>{"GET /1a HTTP/1.1", "GET /1b HTTP/1.1", "GET /2a HTTP/1.1",
                                        "GET /2b HTTP/1.1", "GET /z HTTP/1.1"}));
}

// A flood is refused before anything is sent; --max-requests allows more.
TEST(ImportedBytesTest, AGlobPastTheLimitSendsNothingUnlessAllowed) {
    RawServer server(okReply);
    const std::string command = "curl '" + server.url("/[1-101]") + "'";
    const Outcome refused = runSablewick({"run", "--format", "json", command});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("\"case\":\"refused\""), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("--max-requests 101"), std::string::npos) << refused.out;
    EXPECT_TRUE(server.requests().empty());
    const Outcome allowed =
        runSablewick({"run", "--max-requests", "101", "--format", "json", command});
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    EXPECT_EQ(server.requests().size(), 101u);
    EXPECT_NE(runSablewick({"run", "--max-requests", "0", command}).status, 0);
}

}  // namespace

// HostileInputTest.cpp: whatever a clipboard may hold, through the built executable: every
// input ends with a result or the right error, and secrets in the URL stay off the card.
#include "app/RunSablewick.h"

#include "support/LoopbackServer.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using sablewick::test::Outcome;
using sablewick::test::runSablewick;

/// The error case name of a failed `--format json` run, or "" when it did not fail.
std::string errorCase(const Outcome& o) {
    // Other statuses, such as the 2 of a usage error, also give "". No case in the table below
    // expects "", so such a run shows up as a mismatch.
    if (o.status != 1) {
        return "";
    }
    // With `--format json` the error is read from stdout, not stderr. Output that isn't JSON makes
    // parse throw, which GoogleTest reports as a failure.
    return nlohmann::json::parse(o.out)["error"]["case"].get<std::string>();
}

// Reserving the full size first avoids repeated regrowth: the 14-character header option below,
// taken 100,000 times, is 1,400,000 bytes.
std::string repeated(std::string_view part, std::size_t times) {
    std::string out;
    out.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out.append(part);
    }
    return out;
}

TEST(HostileInputTest, InputsThatAreNoCommandGetTheRightError) {
    struct Case {
        const char* name;
        std::string input;
        const char* caseName;
    };
    // `100 << 20` is 104,857,600 bytes. The binary literal is split after \x7f because a hex
    // escape takes every hex digit that follows, and the E of ELF is one.
    const Case cases[] = {
        {"empty", "", "notCurl"},
        {"blank", " \t\r\n\u00A0\u2028 \n", "notCurl"},
        {"100 MB of one letter", std::string(100 << 20, 'a'), "notCurl"},
        {"100 MB of spaces", std::string(100 << 20, ' '), "notCurl"},
        {"NUL bytes only", std::string(1000, '\0'), "notCurl"},
        {"binary",
         "\x7f"
         "ELF\x02\x01\x01\xff\xfe\0\0\x80",
         "notCurl"},
        {"only curl", "curl", "missingURL"},
        {"100 MB after an open quote", "curl '" + std::string(100 << 20, 'x'), "unterminatedQuote"},
        {"trailing escape", "curl h.test \"\\", "unterminatedQuote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = runSablewick({"import", "--format", "json"}, c.input);
        EXPECT_EQ(errorCase(o), c.caseName) << o.err;
        EXPECT_EQ(o.err, "");
    }
}

TEST(HostileInputTest, OddButUsableCommandsImport) {
    struct Case {
        const char* name;
        std::string input;
        std::string url;
        std::size_t headers;
    };
    const Case cases[] = {
        // Bytes that are not UTF-8 are read as U+FFFD.
        {"invalid UTF-8", "curl 'h.test/\xff\xc3' -H 'X: \xed\xa0\x80'",
         "http://h.test/\uFFFD\uFFFD", 1},
        // A NUL is one more character of its word.
        {"NUL inside the URL", std::string("curl h.test/a\0b", 15),
         std::string("http://h.test/a\0b", 17), 0},
        {"100,000 options", "curl h.test " + repeated("-H 'X-Row: v' ", 100000), "http://h.test",
         100000},
        {"10 MB header value", "curl h.test -H 'X-Big: " + std::string(10 << 20, 'v') + "'",
         "http://h.test", 1},
        {"10 MB URL", "curl h.test/" + std::string(10 << 20, 'p'),
         "http://h.test/" + std::string(10 << 20, 'p'), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = runSablewick({"import", "--format", "json"}, c.input);
        // An assertion, because the output of a failed run has no draft to look into. The message
        // is cut to 200 characters as the inputs run to megabytes.
        ASSERT_EQ(o.status, 0) << o.err.substr(0, 200);
        const auto draft = nlohmann::json::parse(o.out)["draft"];
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print two 10 MB URLs, as
        // EXPECT_EQ would.
        EXPECT_TRUE(draft["url"] == c.url);
        EXPECT_EQ(draft["headers"].size(), c.headers);
    }
}

TEST(HostileInputTest, BrowserCopyAsCurlFormsImport) {
    // As browsers copy a request: the POSIX shell form and the Windows command
    // prompt form, each split over lines.
    const std::string bash =
        "curl 'https://api.h.test/v1/items?page=2' \\\n"
        "  -H 'accept: application/json' \\\n"
        "  -H 'accept-language: en-GB,en;q=0.9' \\\n"
        "  -H 'content-type: application/json' \\\n"
        "  -H $'x-note: it\\'s' \\\n"
        "  --data-raw '{\"name\":\"Ada\",\"tags\":[\"a\",\"b\"]}' \\\n"
        "  --compressed\n";
    // In this form a caret at the end of a line continues it, and elsewhere it escapes the next
    // character: ^\^" becomes \", which inside the quotes is a plain quote. The body is therefore
    // {"name":"Ada"}, shorter than the one above; the checks look at its mode, not its text.
    const std::string cmd =
        "curl \"https://api.h.test/v1/items?page=2\" ^\r\n"
        "  -H \"accept: application/json\" ^\r\n"
        "  -H \"accept-language: en-GB,en;q=0.9\" ^\r\n"
        "  -H \"content-type: application/json\" ^\r\n"
        "  -H \"x-note: it's\" ^\r\n"
        "  --data-raw \"^{^\\^\"name^\\^\":^\\^\"Ada^\\^\"^}\" ^\r\n"
        "  --compressed\r\n";
    for (const auto& [name, input] : {std::pair{"bash", bash}, std::pair{"cmd", cmd}}) {
        SCOPED_TRACE(name);
        const Outcome o = runSablewick({"import", "--format", "json"}, input);
        ASSERT_EQ(o.status, 0) << o.err;
        const auto json = nlohmann::json::parse(o.out);
        const auto& draft = json["draft"];
        // Neither command names a method: the POST follows from --data-raw.
        EXPECT_EQ(draft["method"], "POST");
        EXPECT_EQ(draft["url"], "https://api.h.test/v1/items?page=2");
        // The query is split into params and also stays in the URL.
        EXPECT_EQ(draft["params"][0]["key"], "page");
        // --compressed asks for the codings curl asks for.
        ASSERT_EQ(draft["headers"].size(), 5u);
        // Headers keep the order of the command, so index 3 is x-note, written with an escaped
        // quote in the first form and a bare one in the second. The fifth comes from --compressed,
        // after the four -H options.
        EXPECT_EQ(draft["headers"][3]["value"], "it's");
        EXPECT_EQ(draft["headers"][4]["key"], "Accept-Encoding");
        EXPECT_EQ(draft["headers"][4]["value"], "deflate, gzip, br, zstd");
        EXPECT_EQ(draft["bodyMode"], "raw");
        EXPECT_EQ(json["warnings"].size(), 0u) << json["warnings"].dump();
    }
}

TEST(HostileInputTest, CredentialsInTheURLStayOffTheCard) {
    sablewick::test::LoopbackServer server;
    // The reply tells whether credentials arrived, so hiding them on the card can't pass by
    // dropping them from the request.
    server.routes().Get("/items", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.has_header("Authorization") ? "authorised" : "anonymous", "text/plain");
    });
    server.start();
    const std::string hostAndPath = "127.0.0.1:" + std::to_string(server.port()) + "/items";
    // The second form has no scheme, so "ada:" must be read as a user name and not as a scheme.
    for (const std::string& url :
         {"http://ada:s3cr3t@" + hostAndPath, "ada:s3cr3t@" + hostAndPath}) {
        SCOPED_TRACE(url);
        const Outcome o = runSablewick({"run", "--color", "always", "curl " + url});
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_NE(o.out.find("authorised"), std::string::npos) << o.out;
        EXPECT_NE(o.out.find(hostAndPath), std::string::npos) << o.out;
        // The import link carries the command as pasted; everything drawn hides it.
        std::string drawn = o.out;
        // Each pass cuts one link opener, from its escape through the two-character terminator:
        // with the opener at 10 and the terminator at 50, 50 + 2 - 10 = 42 characters go. The
        // link's visible text stays and is still searched for the password.
        for (std::size_t link; (link = drawn.find("\x1b]8;;mirelet:")) != std::string::npos;) {
            drawn.erase(link, drawn.find("\x1b\\", link) + 2 - link);
        }
        EXPECT_EQ(drawn.find("s3cr3t"), std::string::npos) << drawn;
        EXPECT_EQ(o.err.find("s3cr3t"), std::string::npos);
    }
}

}  // namespace

// RunBodyTest.cpp: what `run` tells beyond the card, through the built executable against
// servers on 127.0.0.1: the redirect hops, bodies that are binary or in another charset,
// --body, -o/--output, -i/--include, the request as it went out, and --redact.
#include "app/RunSablewick.h"

#include "support/LoopbackServer.h"
#include "support/RawServer.h"
#include "support/TempDir.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using sablewick::test::LoopbackServer;
using sablewick::test::Outcome;
using sablewick::test::RawServer;
using sablewick::test::runSablewick;
using namespace std::string_literals;

nlohmann::json runJSON(std::vector<std::string> args) {
    args.insert(args.begin(), {"run", "--format", "json"});
    const Outcome outcome = runSablewick(args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return nlohmann::json::parse(outcome.out);
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// RFC 4648 Base64, padded: the inverse of what `bodyBase64` holds.
std::string base64Decoded(std::string_view text) {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=') {
            break;
        }
        bits = bits << 6 | static_cast<unsigned>(alphabet.find(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>(bits >> count & 0xFF));
        }
    }
    return out;
}

// A PNG's signature and the start of its header chunk: NUL bytes and invalid UTF-8.
const std::string png =
    "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0\x1F\xF3\xFF\x61"s;

// The response's body given by the server, in the order and with the fields it says.
std::string rawReply(std::string_view fields, std::string_view body) {
    return "HTTP/1.1 200 OK\r\n"s + std::string(fields) +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           std::string(body);
}

TEST(RunBodyTest, RedirectHopsAndTheFinalURL) {
    LoopbackServer server;
    server.routes().Get("/a", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/b?step=2", 302);
    });
    server.routes().Get(
        "/b", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/c", 307); });
    server.routes().Get("/c", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("[1,2]", "application/json");
    });
    server.start();
    const nlohmann::json summary = runJSON({"curl " + server.url("/a")});
    EXPECT_EQ(summary["finalURL"], server.url("/c"));
    EXPECT_EQ(summary["redirects"],
              nlohmann::json::parse(
                  R"([{"statusCode": 302, "url": ")" + server.url("/a") + R"(", "location": ")" +
                  server.url("/b?step=2") + R"("}, {"statusCode": 307, "url": ")" +
                  server.url("/b?step=2") + R"(", "location": ")" + server.url("/c") + R"("}])"));
    EXPECT_EQ(summary["itemCount"], 2);
    EXPECT_EQ(summary["request"]["url"], server.url("/c"));

    const Outcome card = runSablewick({"run", "--color", "never", "curl " + server.url("/a")});
    EXPECT_NE(card.out.find("\u21AA 2 redirects \u00B7 ended at 127.0.0.1:" +
                            std::to_string(server.port()) + "/c"),
              std::string::npos)
        << card.out;
    // Without a redirect the list is there, and empty.
    EXPECT_EQ(runJSON({"curl " + server.url("/c")})["redirects"], nlohmann::json::array());
}

// A body is summed up as the text it is, whatever its charset; one that is no text is
// announced, and kept byte for byte for whoever asks for it.
TEST(RunBodyTest, BodiesInTheirCharsetOrBinary) {
    struct Case {
        const char* name;
        const char* contentType;
        std::string body;
        std::string preview;
        nlohmann::json itemCount;  // null: none
        bool isBinary;
        std::string text;  // `body` with --body; empty for a binary body
    };
    const std::string array = "[\n  1,\n  \"\u00E9\"\n]";
    const Case cases[] = {
        {"latin-1 declared", "text/plain; charset=iso-8859-1", "caf\xE9 na\xEFve \x93quoted\x94",
         "café naïve “quoted”", nullptr, false, "café naïve “quoted”"},
        {"UTF-16LE with a BOM", "application/json", "\xFF\xFE[\0001\0,\0\"\0\xE9\0\"\0]\0"s, array,
         2, false, "[1,\"\u00E9\"]"},
        {"UTF-16BE without a BOM", "application/json", "\0[\0001\0,\0\"\0\xE9\0\"\0]"s, array, 2,
         false, "[1,\"\u00E9\"]"},
        {"UTF-16LE declared, no BOM", "text/plain; charset=\"UTF-16LE\"",
         "[\0001\0,\0\"\0\xE9\0\"\0]\0"s, array, 2, false, "[1,\"\u00E9\"]"},
        {"UTF-8 JSON after a BOM", "text/plain", "\xEF\xBB\xBF[1,\"\xC3\xA9\"]", array, 2, false,
         "[1,\"\u00E9\"]"},
        {"PNG", "image/png", png, "Binary data \u00B7 Image \u00B7 33 bytes", nullptr, true, ""},
        {"NUL bytes, no type", nullptr, "ab\0cd"s, "Binary data \u00B7 5 bytes", nullptr, true, ""},
        {"SVG is text", "image/svg+xml", "<svg/>", "<svg/>", nullptr, false, "<svg/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server(rawReply(
            c.contentType ? "Content-Type: "s + c.contentType + "\r\n" : std::string(), c.body));
        const std::string command = "curl " + server.url("/doc");
        const nlohmann::json summary = runJSON({"--body", command});
        EXPECT_EQ(summary["preview"], c.preview);
        EXPECT_EQ(summary.value("itemCount", nlohmann::json()), c.itemCount);
        EXPECT_EQ(summary["isBinary"], c.isBinary);
        EXPECT_EQ(summary["sizeBytes"], c.body.size());
        if (c.isBinary) {
            EXPECT_FALSE(summary.contains("body"));
            EXPECT_EQ(base64Decoded(summary["bodyBase64"].get<std::string>()), c.body);
        } else {
            EXPECT_FALSE(summary.contains("bodyBase64"));
            EXPECT_EQ(summary["body"], c.text);
        }

        // The card shows what the summary says.
        const Outcome card = runSablewick({"run", "--color", "never", command});
        EXPECT_EQ(card.status, 0) << card.err;
        const std::string firstLine = c.preview.substr(0, c.preview.find('\n'));
        EXPECT_NE(card.out.find(firstLine), std::string::npos) << card.out;
        EXPECT_EQ(card.out.find("\uFFFD"), std::string::npos) << "noise in the card:\n" << card.out;
        // --body to a pipe: stdout carries the bytes as they came and nothing else; with
        // stderr a pipe too, the card goes nowhere.
        const Outcome body = runSablewick({"run", "--color", "never", "--body", command});
        EXPECT_EQ(body.status, 0) << body.err;
        EXPECT_EQ(body.out, c.body);
        EXPECT_EQ(body.err, "");
    }
}

// A response that names its Content-Type twice is read by the last one, as curl reads
// it, and the summary's reading is the only one: the JSON's body is the text the card
// previews, not a second guess from the first field.
TEST(RunBodyTest, TheBodyIsReadAsTheSummaryDecided) {
    RawServer server(rawReply(
        "Content-Type: image/png\r\nContent-Type: text/plain; charset=iso-8859-1\r\n", "caf\xE9"));
    const nlohmann::json summary = runJSON({"--body", "curl " + server.url("/doc")});
    EXPECT_EQ(summary["contentType"], "text/plain");
    EXPECT_EQ(summary["isBinary"], false);
    EXPECT_EQ(summary["preview"], "caf\u00E9");
    EXPECT_EQ(summary.value("body", nlohmann::json()), "caf\u00E9");
    EXPECT_FALSE(summary.contains("bodyBase64"));
}

TEST(RunBodyTest, OutputFileHoldsTheDecodedBody) {
    const sablewick::test::TempDir dir;
    // gzip of {"packed": true}\n, as the server sent it.
    const std::string gzipped =
        "\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\x03\xAB\x56\x2A\x48\x4C\xCE\x4E\x4D\x51\xB2\x52\x28"
        "\x29\x2A\x4D\xAD\xE5\x02\x00\x6B\xB6\x19\x80\x11\x00\x00\x00"s;
    struct Case {
        const char* name;
        std::string reply;
        std::string saved;
    };
    const Case cases[] = {
        {"binary", rawReply("Content-Type: image/png\r\n", png), png},
        {"gzip-encoded",
         rawReply("Content-Type: application/json\r\nContent-Encoding: gzip\r\n", gzipped),
         "{\"packed\": true}\n"},
        {"empty", rawReply("", ""), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server(c.reply);
        const std::string path = dir.path() + "/saved";
        const Outcome run =
            runSablewick({"run", "--color", "never", "-o", path, "curl " + server.url("/f")});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("200 OK"), std::string::npos);  // the card is still shown
        EXPECT_EQ(fileBytes(path), c.saved);
    }

    // Only the final response's body goes into the file, not a redirect's.
    LoopbackServer server;
    server.routes().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("moved away", "text/plain");
        res.status = 302;
        res.set_header("Location", "/here");
    });
    server.routes().Get("/here", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("the body", "text/plain");
    });
    server.start();
    const std::string path = dir.path() + "/final";
    EXPECT_EQ(runSablewick({"run", "--output", path, "curl " + server.url("/moved")}).status, 0);
    EXPECT_EQ(fileBytes(path), "the body");
}

// A body larger than the text the card keeps is checked while it goes into the file:
// the saved bytes and the card's figures are those of a run without -o, valid or not.
TEST(RunBodyTest, OutputFileOfALargeBodyGivesTheSameSummary) {
    const sablewick::test::TempDir dir;
    std::string array = "[";
    for (int i = 0; i < 60000; ++i) {
        array +=
            (i > 0 ? "," : "") + R"({"id":)"s + std::to_string(i) + R"(,"name":"caf\u00e9 ü"})";
    }
    array += "]";
    const std::string cases[] = {array, array.substr(0, array.size() - 1) + ",]"};
    for (const std::string& body : cases) {
        RawServer server(rawReply("Content-Type: application/json\r\n", body));
        const std::string url = "curl " + server.url("/big");
        const std::string path = dir.path() + "/big.json";
        nlohmann::json saved = runJSON({"-o", path, url});
        nlohmann::json shown = runJSON({url});
        EXPECT_EQ(fileBytes(path), body);
        for (const char* field : {"itemCount", "isJSON", "preview", "truncated", "size"}) {
            EXPECT_EQ(saved[field], shown[field]) << field;
        }
        EXPECT_EQ(shown["itemCount"], body == array ? nlohmann::json(60000) : nlohmann::json());
    }
}

// -o that can't be honoured sends nothing at all.
TEST(RunBodyTest, OutputThatCannotBeKeptSendsNothing) {
    const sablewick::test::TempDir dir;
    RawServer server(rawReply("", "x"));
    const std::string one = "curl " + server.url("/x");
    struct Case {
        const char* name;
        std::string file;
        std::string command;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"no such directory", dir.path() + "/missing/out", one, 1,
         "sablewick: Couldn't write to \u201C" + dir.path() +
             "/missing/out\u201D: No such file or directory.\n"},
        {"a directory", dir.path(), one, 1, ""},
        {"two commands", dir.path() + "/two", one + "\n" + one, 2,
         "sablewick: --output saves the body of one request; the command holds 2.\n"},
        {"standard output", "-", one, 2,
         "sablewick: --output needs a file; --body prints the body.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = runSablewick({"run", "-o", c.file, c.command});
        EXPECT_EQ(run.status, c.status);
        if (!c.err.empty()) {
            EXPECT_EQ(run.err, c.err);
        } else {
            EXPECT_NE(run.err.find(c.file), std::string::npos) << run.err;
        }
        EXPECT_EQ(run.out, "");
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/two"));
}

// -o puts the body in FILE's place only once it is whole: a run that fails leaves FILE
// as it was (its bytes and its mode) and no temporary file behind.
TEST(RunBodyTest, OutputReplacesTheFileOnlyWhenComplete) {
    const sablewick::test::TempDir dir;
    const std::string path = dir.path() + "/out.png";
    const auto filesInDir = [&] {
        return std::distance(std::filesystem::directory_iterator(dir.path()),
                             std::filesystem::directory_iterator());
    };
    { std::ofstream(path) << "old bytes"; }
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    RawServer cutShort(
        "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nten bytes!");
    struct Case {
        const char* name;
        std::string command;
    };
    const Case failures[] = {
        {"refused", "curl http://127.0.0.1:1/x"},
        {"cut short", "curl " + cutShort.url("/x")},
        {"not imported", "curl 'h.test"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        const Outcome run = runSablewick({"run", "-o", path, c.command});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(
            run.err.find("sablewick: Nothing was saved; \u201C" + path + "\u201D is as it was.\n"),
            std::string::npos)
            << run.err;
        EXPECT_EQ(fileBytes(path), "old bytes");
        EXPECT_EQ(filesInDir(), 1);
    }
    RawServer server(rawReply("Content-Type: image/png\r\n", png));
    const Outcome saved =
        runSablewick({"run", "--color", "never", "-o", path, "curl " + server.url("/png")});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.err, "Saved 33 bytes to " + path + "\n");
    EXPECT_EQ(fileBytes(path), png);
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(filesInDir(), 1);

    // A file that didn't exist isn't made by a run that fails.
    const Outcome fresh =
        runSablewick({"run", "-o", dir.path() + "/new", "curl http://127.0.0.1:1/x"});
    EXPECT_NE(fresh.err.find("was not created"), std::string::npos) << fresh.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/new"));
    EXPECT_EQ(filesInDir(), 1);
}

// -i to a pipe writes what curl -i writes: the status line, each field in order
// (repeats kept), an empty line, then the body; with or without --body.
TEST(RunBodyTest, IncludeShowsTheFieldsAsTheyCame) {
    RawServer server(rawReply("Z-Last: first\r\nX-Dup: one\r\nA-First: 2\r\nX-Dup: two\r\n", "ok"));
    for (const bool body : {true, false}) {
        std::vector<std::string> args{"run", "--color", "never", "-i"};
        if (body) {
            args.push_back("--body");
        }
        args.push_back("curl " + server.url("/h"));
        const Outcome run = runSablewick(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out,
                  "HTTP/1.1 200 OK\r\n"
                  "Z-Last: first\r\nX-Dup: one\r\nA-First: 2\r\nX-Dup: two\r\n"
                  "Content-Length: 2\r\nConnection: close\r\n\r\n"
                  "ok");
        EXPECT_EQ(run.err, "");
    }
}

// A 404 with --fail: the card, then status 22.
TEST(RunBodyTest, FailShowsTheCardThenExits22) {
    RawServer server(
        "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: "
        "7\r\nConnection: close\r\n\r\nmissing");
    const Outcome run =
        runSablewick({"run", "--color", "never", "--fail", "curl " + server.url("/gone")});
    EXPECT_EQ(run.status, 22);
    EXPECT_NE(run.out.find("404 Not Found"), std::string::npos) << run.out;
    // Which status failed is said, as curl says it.
    EXPECT_EQ(run.err, "sablewick: (22) The requested URL returned error: 404\n");
    const Outcome body = runSablewick(
        {"run", "--color", "never", "--fail", "--body", "curl " + server.url("/gone")});
    EXPECT_EQ(body.status, 22);
    EXPECT_EQ(body.out, "missing");
}

// The request object is the head that went out, fields libcurl added included.
TEST(RunBodyTest, RequestIsWhatTheServerReceived) {
    RawServer server(rawReply("Content-Type: application/json\r\n", "{}"));
    const nlohmann::json summary =
        runJSON({"curl -H 'X-Mine: 1' -d 'a=1&b=22' " + server.url("/form?q=1")});
    const nlohmann::json& request = summary["request"];
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["url"], server.url("/form?q=1"));
    EXPECT_EQ(request["bodySize"], 8);
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string received = server.requests()[0];
    EXPECT_TRUE(received.starts_with("POST /form?q=1 HTTP/1.1\r\n")) << received;
    nlohmann::json fields = nlohmann::json::array();
    std::size_t at = received.find("\r\n") + 2;
    for (std::size_t end; (end = received.find("\r\n", at)) != at; at = end + 2) {
        const std::string line = received.substr(at, end - at);
        const std::size_t colon = line.find(':');
        fields.push_back(
            {line.substr(0, colon), line.substr(line.find_first_not_of(' ', colon + 1))});
    }
    EXPECT_EQ(request["headers"], fields);
    const auto has = [&](const char* name, const std::string& value) {
        return std::find(fields.begin(), fields.end(), nlohmann::json::array({name, value})) !=
               fields.end();
    };
    EXPECT_TRUE(has("Host", "127.0.0.1:" + std::to_string(server.port())));
    EXPECT_TRUE(has("Content-Length", "8"));
    EXPECT_TRUE(has("Content-Type", "application/x-www-form-urlencoded"));
    EXPECT_TRUE(has("X-Mine", "1"));
}

// --redact masks every echo of a secret in the JSON; what is sent is unchanged.
TEST(RunBodyTest, RedactMasksTheRequestAndTheURLs) {
    LoopbackServer server;
    std::atomic<int> authorized{0};
    server.routes().Get("/a", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/b?token=tok3n&page=2", 302);
    });
    server.routes().Get("/b", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Authorization") == "Bearer s3cr3t" &&
            req.get_param_value("token") == "tok3n") {
            ++authorized;
        }
        res.set_content("{}", "application/json");
    });
    server.start();
    const std::string command =
        "curl -H 'Authorization: Bearer s3cr3t' '" + server.url("/a?token=tok3n") + "'";
    const Outcome plain = runSablewick({"run", "--format", "json", command});
    EXPECT_NE(plain.out.find("s3cr3t"), std::string::npos);
    const Outcome redacted = runSablewick({"run", "--format", "json", "--redact", command});
    ASSERT_EQ(redacted.status, 0) << redacted.err;
    EXPECT_EQ(authorized.load(), 2);
    for (const char* secret : {"s3cr3t", "tok3n"}) {
        EXPECT_EQ(redacted.out.find(secret), std::string::npos) << secret << "\n" << redacted.out;
    }
    const nlohmann::json summary = nlohmann::json::parse(redacted.out);
    EXPECT_NE(summary["request"]["url"].get<std::string>().find("page=2"), std::string::npos);
    ASSERT_EQ(summary["redirects"].size(), 1u);

    // Credentials libcurl turns into a field are masked there too.
    const Outcome basic = runSablewick(
        {"run", "--format", "json", "--redact", "curl -u alice:hunter2 " + server.url("/b")});
    ASSERT_EQ(basic.status, 0) << basic.err;
    for (const char* secret : {"hunter2", "YWxpY2U6aHVudGVyMg"}) {
        EXPECT_EQ(basic.out.find(secret), std::string::npos) << secret << "\n" << basic.out;
    }
}

}  // namespace

// CommandLineTest.cpp: the built `sablewick` executable, run as a user or a script would.
#include "app/RunSablewick.h"

#include "support/LoopbackListener.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using sablewick::test::Outcome;
using sablewick::test::runSablewick;
using sablewick::test::runSablewickAtHome;

TEST(CommandLineTest, ImportShowsTheRequestAndWarnings) {
    Outcome o = runSablewick({"import",
                              "curl -X post 'h.test/a?x=1' -H 'Accept: text/html' "
                              "-d '{\"a\":1}' --frobnicate -m 2.5"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out,
              "POST http://h.test/a?x=1\n"
              "Params:\n  x = 1\n"
              "Headers:\n  Accept: text/html\n  Content-Type: application/json\n"
              "Body:\n  {\n    \"a\": 1\n  }\n"
              "Timeout: 2.5 s\n"
              "Warnings:\n  Ignored option --frobnicate.\n");
}

TEST(CommandLineTest, ImportJSONHoldsTheDraftAndWarnings) {
    Outcome o = runSablewick({"import", "--format", "json", "curl -b cookies.txt h.test"});
    ASSERT_EQ(o.status, 0) << o.err;
    auto json = nlohmann::json::parse(o.out);
    EXPECT_EQ(json["draft"]["url"], "http://h.test");
    EXPECT_EQ(json["draft"]["timeout"], "Infinity");
    EXPECT_EQ(json["warnings"][0],
              "Cookies are read from file \u201Ccookies.txt\u201D, which isn't supported. Add a "
              "Cookie header instead. Run with --allow-files to read it.");
}

TEST(CommandLineTest, ImportNamesTheShellOfAWindowsCopy) {
    // One request, copied for bash, cmd, older cmd and PowerShell.
    struct Copy {
        const char* command;
        const char* shell;
        const char* copiedFrom;
    };
    const Copy copies[] = {
        {"curl 'h.test/a?x=1&y=%25' \\\n  -H $'X-Q: say \"hi\" \\'it\\'s\\' 100%'", "bash", ""},
        {"curl ^\"h.test/a?x=1^&y=^%^25^\" ^\n  -H ^\"X-Q: say ^\\^\"hi^\\^\" 'it's' 100^%^\"",
         "cmd", "Copied from: Windows cmd\n"},
        {"curl \"h.test/a?x=1&y=\"%\"25\" ^\r\n  -H \"X-Q: say \"\"hi\"\" 'it's' 100\"%\"\"",
         "cmdLegacy", "Copied from: Windows cmd (plain quotes)\n"},
        {"curl.exe 'h.test/a?x=1&y=%25' `\n  -H 'X-Q: say \"hi\" ''it''s'' 100%'", "powershell",
         "Copied from: PowerShell\n"},
    };
    for (const Copy& copy : copies) {
        SCOPED_TRACE(copy.shell);
        const Outcome text = runSablewick({"import", copy.command});
        EXPECT_EQ(text.status, 0) << text.err;
        EXPECT_EQ(text.out, std::string("GET http://h.test/a?x=1&y=%25\n"
                                        "Params:\n  x = 1\n  y = %\n"
                                        "Headers:\n  X-Q: say \"hi\" 'it's' 100%\n") +
                                copy.copiedFrom);
        const Outcome json = runSablewick({"import", "--format", "json", copy.command});
        ASSERT_EQ(json.status, 0) << json.err;
        const auto parsed = nlohmann::json::parse(json.out);
        EXPECT_EQ(parsed["shell"], copy.shell);
        EXPECT_EQ(parsed["draft"]["headers"][0]["value"], "say \"hi\" 'it's' 100%");
        EXPECT_EQ(parsed["warnings"], nlohmann::json::array());
    }
}

TEST(CommandLineTest, CommandComesFromStandardInput) {
    // A multi-line command with shell continuations, as pasted from API docs.
    for (const char* dash : {static_cast<const char*>("-"), static_cast<const char*>(nullptr)}) {
        std::vector<std::string> args{"import", "--format", "json"};
        if (dash)
            args.push_back(dash);
        Outcome o = runSablewick(args, "curl https://h.test/x \\\n  -H 'A: b'\n");
        ASSERT_EQ(o.status, 0) << o.err;
        auto json = nlohmann::json::parse(o.out);
        EXPECT_EQ(json["draft"]["url"], "https://h.test/x");
        EXPECT_EQ(json["draft"]["headers"][0]["key"], "A");
    }
}

TEST(CommandLineTest, FailuresExitWithOneAndTheExactMessage) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* type;
        const char* caseName;
        const char* message;
    };
    const Case cases[] = {
        {"not curl",
         {"import", "wget h.test"},
         "CurlParseError",
         "notCurl",
         "That doesn't look like a cURL command. It should start with \u201Ccurl\u201D."},
        {"open quote",
         {"run", "curl 'h.test"},
         "CurlParseError",
         "unterminatedQuote",
         "The cURL command has an unclosed quote."},
        {"no url",
         {"run", "curl -s"},
         "CurlParseError",
         "missingURL",
         "Couldn't find a URL in the cURL command."},
        {"bad url",
         {"run", "curl 'h.test/?u=http://x'"},
         "HTTPClientError",
         "invalidURL",
         "\u201Ch.test/?u=http://x\u201D isn't a valid URL."},
        {"refused",
         {"run", "curl http://127.0.0.1:1/"},
         "TransportError",
         "couldNotConnect",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome text = runSablewick(c.args);
        EXPECT_EQ(text.status, 1);
        EXPECT_EQ(text.out, "");
        if (c.message) {
            EXPECT_EQ(text.err, "sablewick: " + std::string(c.message) + "\n");
        }
        std::vector<std::string> args = c.args;
        args.insert(args.begin() + 1, {"--format", "json"});
        Outcome json = runSablewick(args);
        EXPECT_EQ(json.status, 1);
        auto error = nlohmann::json::parse(json.out)["error"];
        EXPECT_EQ(error["type"], c.type);
        EXPECT_EQ(error["case"], c.caseName);
        if (c.message) {
            EXPECT_EQ(error["message"], c.message);
        } else {
            EXPECT_FALSE(error["message"].get<std::string>().empty());
        }
    }
}

TEST(CommandLineTest, UsageErrorsExitWithTwo) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"frobnicate"},
                                                 {"run", "--format", "xml", "curl h.test"},
                                                 {"import", "--bogus", "curl h.test"},
                                                 {"open", "--print-url", "--format"},
                                                 {"import", "--bogus", "curl", "h.test"}}) {
        Outcome o = runSablewick(args);
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_FALSE(o.err.empty());
    }
    EXPECT_EQ(runSablewick({"--help"}).status, 0);
    // Bad words are named, in people's terms.
    struct Case {
        std::vector<std::string> args;
        std::string firstLine;
    };
    const Case named[] = {
        {{"bogus"},
         "sablewick: Unknown subcommand \u201C"
         "bogus\u201D."},
        {{"help", "bogus"},
         "sablewick: Unknown subcommand \u201C"
         "bogus\u201D."},
        {{"run", "--format", "yaml", "curl h.test"},
         "sablewick: --format: \u201Cyaml\u201D isn't text or json."},
        {{"run", "--format", "1", "curl h.test"},
         "sablewick: --format: \u201C1\u201D isn't text or json."},
        {{"run", "--color", "sometimes", "curl h.test"},
         "sablewick: --color: \u201Csometimes\u201D isn't auto, always or never."},
    };
    for (const Case& c : named) {
        const Outcome o = runSablewick(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err.substr(0, o.err.find('\n')), c.firstLine);
    }
    const Outcome help = runSablewick({"help", "run"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: sablewick run"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--format text|json"), std::string::npos) << help.out;
    EXPECT_EQ(runSablewick({"help"}).out, runSablewick({"--help"}).out);
    EXPECT_EQ(runSablewick({"shortcuts", "--help"}).out.find("COMMAND"), std::string::npos);
    for (const char* flag : {"--version", "-V"}) {
        Outcome version = runSablewick({flag});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out.rfind("sablewick ", 0), 0u);
        EXPECT_NE(version.out.find("\nlibcurl "), std::string::npos) << version.out;
        EXPECT_NE(version.out.find("\nICU "), std::string::npos) << version.out;
    }
    // An empty command is no more a command for open than for run.
    for (const char* subcommand : {"open", "run"}) {
        const Outcome empty = runSablewick({subcommand, "   "});
        EXPECT_EQ(empty.status, 1) << subcommand;
        EXPECT_EQ(empty.err,
                  "sablewick: That doesn't look like a cURL command. It should start with \u201C"
                  "curl\u201D.\n");
    }
}

// The command line forgives what people type: options after a quoted command, the
// nearest name for a slip, the usage for nothing at all, help that fits the terminal.
TEST(CommandLineTest, ForgivingCommandLine) {
    const Outcome after =
        runSablewick({"import", "curl -s 'h.test/x?a=1'", "--format", "json", "--redact"});
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(nlohmann::json::parse(after.out)["draft"]["method"], "GET");
    const Outcome fromInput = runSablewick({"import", "-", "--format", "json"}, "curl h.test/x");
    ASSERT_EQ(fromInput.status, 0) << fromInput.err;
    EXPECT_EQ(nlohmann::json::parse(fromInput.out)["draft"]["method"], "GET");
    struct Case {
        std::vector<std::string> args;
        std::string firstLine;
    };
    const Case named[] = {
        {{"import", "curl h.test", "extra"},
         "sablewick: \u201C"
         "extra\u201D follows the quoted command. Give the whole command as one argument, or "
         "type its words without quotes."},
        {{"rn"}, "sablewick: Unknown subcommand \u201Crn\u201D. Did you mean \u201Crun\u201D?"},
        {{"run", "--fromat", "json", "curl h.test"},
         "sablewick: run has no option --fromat; did you mean --format?"},
        {{"run", "curl h.test", "--colour", "never"},
         "sablewick: run has no option --colour; did you mean --color?"},
        {{"--verison"}, "sablewick: There is no option --verison; did you mean --version?"},
        {{"-v"},
         "sablewick: -v isn't an option of Sablewick's: -V or --version prints the version "
         "(curl's -v goes inside COMMAND)."},
        {{},
         "Usage: sablewick run    [OPTIONS] [COMMAND]   send a cURL command and show the "
         "result"},
    };
    for (const Case& c : named) {
        SCOPED_TRACE(c.firstLine);
        const Outcome o = runSablewick(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err.substr(0, o.err.find('\n')), c.firstLine);
    }
    // Typed without quotes, an option of ours after the command is the command's: said so.
    const Outcome typed = runSablewick({"import", "curl", "h.test", "--redact"});
    EXPECT_NE(typed.err.find("sablewick: --redact after the command was read as part of it"),
              std::string::npos)
        << typed.err;

    // Help wraps at word boundaries to the terminal's width, and `help run` shows
    // examples and exit statuses.
    const auto words = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string word; in >> word;) {
            out.push_back(word);
        }
        return out;
    };
    sablewick::test::RunOptions wide;
    wide.environment = {{"COLUMNS", "200"}};
    sablewick::test::RunOptions narrow;
    narrow.environment = {{"COLUMNS", "50"}};
    for (const char* subcommand : {"run", "import", "open"}) {
        SCOPED_TRACE(subcommand);
        const Outcome wrapped = sablewick::test::runSablewickWith({"help", subcommand}, narrow);
        const Outcome unwrapped = sablewick::test::runSablewickWith({"help", subcommand}, wide);
        EXPECT_EQ(words(wrapped.out), words(unwrapped.out));
        std::istringstream lines(wrapped.out);
        for (std::string line; std::getline(lines, line);) {
            const auto cells =
                std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; });
            EXPECT_LE(cells, 50) << line;
        }
    }
    const Outcome help = runSablewick({"help", "run"});
    EXPECT_NE(help.out.find("Examples:\n"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("| jq ."), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("Exit status: 0 done"), std::string::npos) << help.out;
}

// Words typed without quotes after the subcommand (or after "--") are the command's
// words: they import exactly as the same command given as one argument.
TEST(CommandLineTest, CommandWordsMayBeTypedWithoutQuotes) {
    struct Case {
        std::vector<std::string> args;
        std::string quoted;
    };
    const Case cases[] = {
        {{"import", "curl", "-H", "Accept: application/json", "-X", "POST", "h.test/a b", "-d",
          "it's"},
         "curl -H 'Accept: application/json' -X POST 'h.test/a b' -d 'it'\\''s'"},
        {{"import", "--format", "json", "--", "curl", "-s", "h.test"}, "curl -s h.test"},
        {{"import", "--format=json", "curl", "-d", "$HOME", "h.test"}, "curl -d '$HOME' h.test"},
        {{"import", "--", "curl x.test"}, "curl x.test"},
        {{"open", "--print-url", "curl", "h.test/?a=1&b"}, "curl 'h.test/?a=1&b'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quoted);
        std::vector<std::string> single;
        for (const std::string& arg : c.args) {
            if (arg == "curl" || arg == "curl x.test") {
                break;
            }
            if (arg != "--") {
                single.push_back(arg);
            }
        }
        single.push_back(c.quoted);
        const Outcome typed = runSablewick(c.args);
        const Outcome quoted = runSablewick(single);
        EXPECT_EQ(typed.status, 0) << typed.err;
        EXPECT_EQ(typed.err, quoted.err);
        if (typed.out.starts_with("{")) {
            // JSON drafts hold fresh row ids: compare everything else.
            auto withoutIds = [](std::string text) {
                return std::regex_replace(text, std::regex("\"id\":\"[0-9A-F-]+\""), "");
            };
            EXPECT_EQ(withoutIds(typed.out), withoutIds(quoted.out));
        } else {
            EXPECT_EQ(typed.out, quoted.out);
        }
    }
}

TEST(CommandLineTest, RunPrintsTheSummaryAndTheCard) {
    sablewick::test::LoopbackServer server;
    server.routes().Get("/items", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Dup", "one");
        res.set_header("X-Dup", "two");
        res.set_content("[1,2,3]", "application/json");
    });
    server.start();
    const std::string command = "curl -s " + server.url("/items");

    Outcome json = runSablewick({"run", "--format", "json", command});
    ASSERT_EQ(json.status, 0) << json.err;
    auto snippet = nlohmann::json::parse(json.out);
    // The twelve fields of the summary, then the warnings and the facts for scripts.
    EXPECT_EQ(snippet.size(), 23u) << snippet.dump();
    EXPECT_EQ(snippet["warnings"], nlohmann::json::array());
    EXPECT_EQ(snippet["finalURL"], server.url("/items"));
    EXPECT_EQ(snippet["httpVersion"], "1.1");
    EXPECT_EQ(snippet["sizeBytes"], 7);
    EXPECT_TRUE(snippet["durationMs"].is_number());
    const auto& headers = snippet["headers"];
    std::vector<std::string> dups;
    for (const auto& field : headers) {
        if (field[0] == "X-Dup") {
            dups.push_back(field[1]);
        }
    }
    EXPECT_EQ(dups, (std::vector<std::string>{"one", "two"}));  // in order, both kept
    const auto& timings = snippet["timings"];
    EXPECT_GE(timings["totalMs"].get<double>(), timings["firstByteMs"].get<double>());
    EXPECT_GE(timings["firstByteMs"].get<double>(), timings["connectMs"].get<double>());
    EXPECT_EQ(snippet["command"], command);
    EXPECT_EQ(snippet["method"], "GET");
    EXPECT_EQ(snippet["statusCode"], 200);
    EXPECT_EQ(snippet["statusText"], "OK");
    EXPECT_EQ(snippet["size"], "7 bytes");
    EXPECT_EQ(snippet["contentType"], "application/json");
    EXPECT_EQ(snippet["itemCount"], 3);
    EXPECT_EQ(snippet["preview"], "[\n  1,\n  2,\n  3\n]");
    EXPECT_EQ(snippet["isJSON"], true);
    EXPECT_EQ(snippet["truncated"], false);

    Outcome card = runSablewick({"run", "--color", "never", command});
    ASSERT_EQ(card.status, 0) << card.err;
    EXPECT_NE(card.out.find("200 OK"), std::string::npos);
    EXPECT_NE(card.out.find("3 items"), std::string::npos);
    EXPECT_NE(card.out.find("Open full response in Mirelet"), std::string::npos);
    EXPECT_EQ(card.out.find('\x1b'), std::string::npos);  // no escape sequences at all
}

// Several commands run one after another, a card each; a failure stops the run and
// the requests after it are counted, not sent.
TEST(CommandLineTest, RunSendsEachCommandOfAPaste) {
    sablewick::test::LoopbackServer server;
    std::atomic<int> requests = 0;
    server.routes().Get("/a", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.set_content("[1]", "application/json");
    });
    server.routes().Delete("/b", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.status = 204;
    });
    server.start();
    const std::string both = "curl " + server.url("/a") + "\ncurl -X DELETE " + server.url("/b");
    Outcome json = runSablewick({"run", "--format", "json", both});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto cards = nlohmann::json::parse(json.out);
    ASSERT_TRUE(cards.is_array());
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0]["statusCode"], 200);
    EXPECT_EQ(cards[0]["command"], "curl " + server.url("/a"));
    EXPECT_EQ(cards[1]["statusCode"], 204);
    EXPECT_EQ(cards[1]["method"], "DELETE");
    EXPECT_EQ(requests, 2);

    const int closedPort = sablewick::test::freeLoopbackPort();
    const std::string failing = "curl " + server.url("/a") +
                                "; curl http://127.0.0.1:" + std::to_string(closedPort) +
                                "/; curl " + server.url("/a");
    Outcome stopped = runSablewick({"run", "--format", "json", failing});
    EXPECT_EQ(stopped.status, 1);
    const auto partial = nlohmann::json::parse(stopped.out);
    ASSERT_EQ(partial.size(), 2u);
    EXPECT_EQ(partial[1]["error"]["case"], "couldNotConnect");
    EXPECT_EQ(stopped.err, "3 requests: 127.0.0.1:" + std::to_string(server.port()) +
                               ", 127.0.0.1:" + std::to_string(closedPort) +
                               "\n1 more request after it was not sent.\n");
    EXPECT_EQ(requests, 3);

    Outcome text = runSablewick({"run", "--color", "never", both});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("200 OK"), std::string::npos);
    EXPECT_NE(text.out.find("204 No Content"), std::string::npos);
}

TEST(CommandLineTest, OpenPrintsTheImportURL) {
    Outcome o = runSablewick({"open", "--print-url", "--send-now", "curl 'h.test/?a=1&b'"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "mirelet://import?curl=curl%20'h.test/?a%3D1%26b'&send=1\n");
    // Of several commands, the first is handed over, and the rest are counted.
    Outcome several = runSablewick({"open", "--print-url", "--format", "json", "curl a; curl b"});
    EXPECT_EQ(several.status, 0) << several.err;
    EXPECT_EQ(nlohmann::json::parse(several.out),
              (nlohmann::json{{"url", "mirelet://import?curl=curl%20a"},
                              {"opened", false},
                              {"commandsNotHandedOver", 1}}));
    EXPECT_EQ(several.err, "Handed over the first command only; 1 more was not.\n");

    Outcome json = runSablewick({"open", "--print-url", "--format", "json", "curl h.test"});
    EXPECT_EQ(nlohmann::json::parse(json.out),
              (nlohmann::json{{"url", "mirelet://import?curl=curl%20h.test"}, {"opened", false}}));
}

TEST(CommandLineTest, ShortcutsListTheCatalogue) {
    Outcome json = runSablewick({"shortcuts", "--format", "json"});
    ASSERT_EQ(json.status, 0);
    auto list = nlohmann::json::parse(json.out);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["action"], "OpenCurlIntent");
    EXPECT_EQ(list[0]["phrases"][2], "New ${applicationName} request");
    EXPECT_EQ(list[1]["systemImageName"], "paperplane");

    // In a Linux desktop's terms: the menu entry's action and what it starts.
    Outcome text = runSablewick({"shortcuts"});
    EXPECT_NE(text.out.find("Run cURL with Mirelet"), std::string::npos);
    EXPECT_NE(text.out.find("  Desktop action: Run cURL from Clipboard\n"
                            "  Starts:         sablewick run --gui --clipboard\n"),
              std::string::npos)
        << text.out;
    EXPECT_EQ(text.out.find("Intent"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("image"), std::string::npos) << text.out;
}

TEST(CommandLineTest, RunsLeaveNoFilesBehind) {
    // No cookie jar, no cache, no history, no settings: with every home directory
    // pointing at an empty folder, the folder stays empty.
    sablewick::test::LoopbackServer server;
    server.routes().Get("/items", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "session=abc; Max-Age=3600");
        res.set_header("Cache-Control", "max-age=3600");
        res.set_content("[1]", "application/json");
    });
    server.start();
    sablewick::test::TempDir home;
    const std::string command = "curl -H 'Authorization: Bearer t0k3n' " + server.url("/items");
    const std::pair<std::vector<std::string>, int> runs[] = {
        {{"run", command}, 0},
        {{"run", "--format", "json", command}, 0},
        {{"import", command}, 0},
        {{"open", "--print-url", command}, 0},
        {{"run", "curl http://127.0.0.1:1/"}, 1},
    };
    for (const auto& [args, status] : runs) {
        EXPECT_EQ(runSablewickAtHome(home.path(), args).status, status) << args[0];
    }
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

// Variables are sent as written unless --env asks for the environment's values.
TEST(CommandLineTest, EnvTakesVariablesFromTheEnvironment) {
    sablewick::test::RunOptions options;
    options.input =
        "curl h.test -H \"Authorization: Bearer $SABLEWICK_TEST_TOKEN\" -d "
        "\"$SABLEWICK_TEST_UNSET\"";
    options.environment = {{"SABLEWICK_TEST_TOKEN", "t 0k"},
                           {"SABLEWICK_TEST_UNSET", std::nullopt}};
    const auto asWritten = [](const std::string& name) {
        return "Sent \u201C$" + name +
               "\u201D as written: the shell would have put the variable's value there. Use "
               "--env to take it from the environment.";
    };
    struct Case {
        std::vector<std::string> args;
        std::string authorization;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {{"import", "--format", "json"},
         "Bearer $SABLEWICK_TEST_TOKEN",
         {asWritten("SABLEWICK_TEST_TOKEN"), asWritten("SABLEWICK_TEST_UNSET")}},
        {{"import", "--env", "--format", "json"},
         "Bearer t 0k",
         {"Put the value of SABLEWICK_TEST_TOKEN from the environment in place of "
          "\u201C$SABLEWICK_TEST_TOKEN\u201D (--env).",
          "Sent \u201C$SABLEWICK_TEST_UNSET\u201D as written: SABLEWICK_TEST_UNSET isn't set in "
          "the environment."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const Outcome outcome = sablewick::test::runSablewickWith(c.args, options);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const nlohmann::json out = nlohmann::json::parse(outcome.out);
        EXPECT_EQ(out["draft"]["headers"][0]["value"], c.authorization);
        EXPECT_EQ(out["warnings"].get<std::vector<std::string>>(), c.warnings);
    }
    // "open" hands the text over unparsed: it has no --env.
    EXPECT_EQ(sablewick::test::runSablewickWith({"open", "--print-url", "--env"}, options).status,
              2);
}

// "--allow-files" sends a file's bytes exactly; a file that can't be read stops the
// run before anything is sent, naming the file.
TEST(CommandLineTest, AllowFilesSendsTheFilesBytes) {
    sablewick::test::TempDir dir;
    const std::string bytes("\x00\x01\xFF\x1B[31m\r\n", 9);
    const std::string file = dir.write("b.bin", bytes);
    sablewick::test::LoopbackServer server;
    std::string received;
    std::string receivedPath;
    std::atomic<int> requests{0};
    server.routes().Put(R"(/up/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        received = req.body;
        receivedPath = req.path;
        ++requests;
        res.set_content("{}", "application/json");
    });
    server.start();

    Outcome sent = runSablewick(
        {"run", "--allow-files", "--format", "json", "curl -T " + file + " " + server.url("/up/")});
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(received, bytes);
    EXPECT_EQ(receivedPath, "/up/b.bin");

    // import shows the bytes as JSON can hold them, and says what is sent.
    Outcome shown = runSablewick(
        {"import", "--allow-files", "--format", "json", "curl -T " + file + " h.test"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const nlohmann::json draft = nlohmann::json::parse(shown.out);
    EXPECT_EQ(draft["draft"]["rawBody"], std::string("\0\x01\uFFFD\x1B[31m\r\n", 11));
    EXPECT_EQ(draft["warnings"][0],
              "File \u201C" + file + "\u201D isn't UTF-8 text: its bytes are sent as they are.");
    Outcome text = runSablewick({"import", "--allow-files", "curl -T " + file + " h.test"});
    EXPECT_NE(text.out.find("Body: 9 bytes, not UTF-8 text\n"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos);

    Outcome missing = runSablewick(
        {"run", "--allow-files", "curl -d @" + dir.path() + "/missing " + server.url("/up/x")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "sablewick: Couldn't read the file \u201C" + dir.path() +
                               "/missing\u201D that -d names: it doesn't exist.\n");
    EXPECT_EQ(requests.load(), 1);
}

// With the command as an argument, standard input is the one "-T -" and "-d @-" read
// (with --allow-files); a command read from standard input leaves them as written.
TEST(CommandLineTest, StandardInputFeedsTheOptionsThatReadIt) {
    sablewick::test::LoopbackServer server;
    std::vector<std::string> received;
    server.routes().Put("/up", [&](const httplib::Request& req, httplib::Response& res) {
        received.push_back("PUT " + req.get_header_value("Transfer-Encoding") + " " + req.body);
        res.set_content("{}", "application/json");
    });
    server.routes().Post("/data", [&](const httplib::Request& req, httplib::Response& res) {
        received.push_back("POST " + req.body);
        res.set_content("{}", "application/json");
    });
    server.start();
    const std::string bytes(
        "line 1\r\nline 2\n\0"
        "end",
        19);

    Outcome upload =
        runSablewick({"run", "--allow-files", "curl -T - " + server.url("/up")}, bytes);
    ASSERT_EQ(upload.status, 0) << upload.err;
    Outcome data = runSablewick(
        {"run", "--allow-files", "--format", "json", "curl -d @- " + server.url("/data")}, bytes);
    ASSERT_EQ(data.status, 0) << data.err;
    Outcome fromInput = runSablewick({"run", "--allow-files", "--format", "json"},
                                     "curl --data-binary @- " + server.url("/data"));
    ASSERT_EQ(fromInput.status, 0) << fromInput.err;
    EXPECT_NE(fromInput.out.find("which Sablewick doesn't read"), std::string::npos)
        << fromInput.out;
    // Without --allow-files it isn't read: --strict refuses and sends nothing.
    Outcome notAllowed = runSablewick({"run", "--strict", "curl -T - " + server.url("/up")}, bytes);
    EXPECT_EQ(notAllowed.status, 1);
    EXPECT_NE(notAllowed.err.find("--allow-files"), std::string::npos) << notAllowed.err;

    std::string all;
    for (const std::string& request : received) {
        all += "[" + request + "]";
    }
    ASSERT_EQ(received.size(), 3U) << all;
    EXPECT_EQ(received[0], "PUT chunked " + bytes);  // a size not known before, as curl
    EXPECT_EQ(received[1], "POST line 1line 2end");  // -d drops line breaks and NULs
    EXPECT_EQ(received[2], "POST @-");
}

TEST(CommandLineTest, MaxBodyBoundsWhatARunKeeps) {
    sablewick::test::LoopbackServer server;
    server.routes().Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(2000, 'x'), "text/plain");
    });
    server.start();
    const std::string command = "curl " + server.url("/big");
    const Outcome over = runSablewick({"run", "--body", "--max-body", "1K", command});
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(over.err,
              "sablewick: The response body went over the size limit. (1 KB; --max-body sets "
              "another).\n");
    EXPECT_EQ(runSablewick({"run", "--body", "--max-body", "2K", command}).status, 0);
    // Without --body nothing but the summary's part of the body is kept: no limit applies.
    EXPECT_EQ(runSablewick({"run", "--max-body", "1K", command}).status, 0);
    const Outcome bad = runSablewick({"run", "--max-body", "lots", command});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--max-body"), std::string::npos) << bad.err;
}

// What the import said reaches the person who runs the command, before the result;
// --strict sends nothing then, and --fail makes an HTTP error an exit status.
TEST(CommandLineTest, RunShowsImportWarningsAndCanRefuseOrFail) {
    sablewick::test::LoopbackServer server;
    std::atomic<int> requests{0};
    server.routes().Post("/items", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.set_content("{}", "application/json");
    });
    server.routes().Get("/missing", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.status = 404;
        res.set_content("no", "text/plain");
    });
    server.start();
    const std::string withWarning = "curl -d @body.json " + server.url("/items");
    const std::string warning =
        "Body is read from file \u201C"
        "body.json\u201D \u2014 paste the file's content into the Body tab. Run with "
        "--allow-files to read it.";

    const Outcome text = runSablewick({"run", "--color", "never", withWarning});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "warning: " + warning + "\n");
    EXPECT_NE(text.out.find("200 OK"), std::string::npos);
    const Outcome json = runSablewick({"run", "--format", "json", withWarning});
    EXPECT_EQ(nlohmann::json::parse(json.out)["warnings"], nlohmann::json::array({warning}));
    EXPECT_EQ(requests.load(), 2);

    const Outcome strict = runSablewick({"run", "--strict", withWarning});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.err, "warning: " + warning +
                              "\nsablewick: Nothing was sent: --strict is set and the import "
                              "gave 1 "
                              "warning.\n");
    const Outcome strictJSON = runSablewick({"run", "--strict", "--format", "json", withWarning});
    EXPECT_EQ(strictJSON.status, 1);
    const nlohmann::json refused = nlohmann::json::parse(strictJSON.out)["error"];
    EXPECT_EQ(refused["case"], "importWarnings");
    EXPECT_EQ(refused["warnings"], nlohmann::json::array({warning}));
    EXPECT_EQ(requests.load(), 2);  // nothing more was sent
    EXPECT_EQ(runSablewick({"run", "--strict", "curl " + server.url("/missing")}).status, 0);

    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"run", "--fail", "curl " + server.url("/missing")}, 22},
        {{"run", "--fail", "--format", "json", "curl " + server.url("/missing")}, 22},
        {{"run", "--fail", "curl -d a=1 " + server.url("/items")}, 0},
        {{"run", "curl " + server.url("/missing")}, 0},
    };
    for (const Case& c : cases) {
        const Outcome outcome = runSablewick(c.args);
        EXPECT_EQ(outcome.status, c.status) << c.args.back() << outcome.err;
        EXPECT_FALSE(outcome.out.empty());  // the card (or its JSON) is shown either way
    }
}

// The card and the summary name what was requested (the draft's method and url, as the
// run result's contract defines them); after redirects a line and finalURL say where the
// answer came from, with the method a redirect turned it into.
TEST(CommandLineTest, TheCardShowsThePortAndTheRedirects) {
    sablewick::test::LoopbackServer server;
    server.routes().Get(
        "/a", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/b", 302); });
    server.routes().Post(
        "/p", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/c", 303); });
    server.routes().Get(
        "/b", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/c", 301); });
    server.routes().Get("/c", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    server.start();
    const std::string hostAndPort = "127.0.0.1:" + std::to_string(server.port());

    const Outcome card = runSablewick({"run", "--color", "never", "curl " + server.url("/a")});
    ASSERT_EQ(card.status, 0) << card.err;
    EXPECT_NE(card.out.find("GET " + hostAndPort + "/a\n"), std::string::npos) << card.out;
    EXPECT_NE(card.out.find("\u21AA 2 redirects \u00B7 ended at " + hostAndPort + "/c"),
              std::string::npos)
        << card.out;
    const Outcome json = runSablewick({"run", "--format", "json", "curl " + server.url("/a")});
    const nlohmann::json summary = nlohmann::json::parse(json.out);
    EXPECT_EQ(summary["redirectCount"], 2);
    EXPECT_EQ(summary["method"], "GET");
    EXPECT_EQ(summary["url"], server.url("/a"));
    EXPECT_EQ(summary["finalURL"], server.url("/c"));
    EXPECT_FALSE(summary.contains("finalMethod"));

    const std::string post = "curl -d a=1 " + server.url("/p");
    const Outcome posted = runSablewick({"run", "--color", "never", post});
    EXPECT_NE(posted.out.find("POST " + hostAndPort + "/p\n"), std::string::npos) << posted.out;
    EXPECT_NE(posted.out.find("\u21AA 1 redirect \u00B7 ended at GET " + hostAndPort + "/c"),
              std::string::npos)
        << posted.out;
    const nlohmann::json postSummary =
        nlohmann::json::parse(runSablewick({"run", "--format", "json", post}).out);
    EXPECT_EQ(postSummary["method"], "POST");
    EXPECT_EQ(postSummary["url"], server.url("/p"));
    EXPECT_EQ(postSummary["finalMethod"], "GET");

    const Outcome direct = runSablewick({"run", "--color", "never", "curl " + server.url("/c")});
    EXPECT_EQ(direct.out.find("redirect"), std::string::npos);
}

// "import --format curl" writes a clean command that imports to the same request.
TEST(CommandLineTest, ImportWritesACleanCommandBack) {
    const std::string pasted =
        "$ curl 'https://h.test/a?b=1' -X PATCH -H \"X-Note: it's \\\"quoted\\\" & more\" "
        "--data-raw $'{\"a\": \"line\\nnext\"}' -sSL";
    const Outcome written = runSablewick({"import", "--format", "curl", pasted});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.err, "warning: Ignored the shell prompt \u201C$\u201D before curl.\n");
    EXPECT_TRUE(written.out.starts_with("curl 'https://h.test/a?b=1' \\\n  -X PATCH \\\n"))
        << written.out;
    const auto draftOf = [](const std::string& command) {
        const Outcome imported = runSablewick({"import", "--format", "json", command});
        nlohmann::json draft = nlohmann::json::parse(imported.out)["draft"];
        for (const char* rows : {"headers", "params"}) {
            for (auto& row : draft[rows]) {
                row.erase("id");
            }
        }
        return draft;
    };
    EXPECT_EQ(draftOf(written.out), draftOf(pasted)) << written.out;
}

}  // namespace

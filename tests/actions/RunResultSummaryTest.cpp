// RunResultSummaryTest.cpp: the summary fields of a run: phrases, times, sizes, the
// JSON test and count, the bounded preview and the status colours.
#include "actions/RunResultSummary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sablewick {
namespace {

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// "1\n2\n...\n<count>" with an optional final line feed.
std::string numberedLines(int count, bool finalLineFeed) {
    std::string out;
    for (int i = 1; i <= count; ++i) {
        out += std::to_string(i);
        if (i < count || finalLineFeed) {
            out += '\n';
        }
    }
    return out;
}

HTTPResult resultWith(std::string body, std::optional<std::string> mimeType) {
    HTTPResult result;
    result.statusCode = 200;
    result.body = std::move(body);
    if (mimeType) {
        result.fieldsInOrder.emplace_back("Content-Type", *mimeType);
    }
    result.mimeType = std::move(mimeType);
    return result;
}

RunResultSnippet snippetOf(std::string body, std::optional<std::string> mimeType) {
    return makeRunResultSnippet("curl x", RequestDraft{}, resultWith(std::move(body), mimeType));
}

TEST(RunResultSummaryTest, ReasonPhrases) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {100, "Continue"},
        {200, "OK"},
        {203, "Non-Authoritative Information"},
        {413, "Payload Too Large"},
        {418, "I'm a Teapot"},
        {422, "Unprocessable Content"},
        {431, "Request Header Fields Too Large"},
        {505, "HTTP Version Not Supported"},
        // Codes outside the table: the generic phrase of the class, capitalised.
        {199, "Informational"},
        {299, "Success"},
        {305, "Redirection"},
        {407, "Client Error"},
        {451, "Client Error"},
        {599, "Server Error"},
        {600, "Unknown Status"},
        {99, "Unknown Status"},
        {-1, "Unknown Status"},
    };
    for (const auto& [code, phrase] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(reasonPhrase(code), phrase);
    }
}

TEST(RunResultSummaryTest, TimeText) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0 ms"},      {0.0004, "0 ms"},    {0.0005, "1 ms"},     {0.25, "250 ms"},
        {0.9994, "999 ms"}, {0.9995, "1000 ms"}, {0.99999, "1000 ms"}, {1.0, "1.00 s"},
        {2.5, "2.50 s"},    {61.239, "61.24 s"}, {-0.0001, "0 ms"},
    };
    for (const auto& [seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(timeText(seconds), text);
    }
}

TEST(RunResultSummaryTest, SizeText) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},
        {1'000'000, "1 MB"},
        {1'049'999, "1 MB"},
        {1'050'000, "1.1 MB"},
        {1'500'000, "1.5 MB"},
        {999'950'000, "1 GB"},
        {3'200'000'000, "3.2 GB"},
        {3'250'000'000, "3.25 GB"},
        {12'345'678'901'234, "12.35 TB"},
        {std::numeric_limits<std::uint64_t>::max(), "18.45 EB"},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(sizeText(bytes), text);
    }
}

TEST(RunResultSummaryTest, PreviewLinesAndCharacters) {
    struct Case {
        const char* name;
        std::string body;
        std::string preview;
        bool truncated;
    };
    const std::string ellipsis = "\u2026";
    const std::string longMarks = "e" + repeat("\u0301", 300);  // one character, 601 bytes
    const Case cases[] = {
        {"empty body", "", "", false},
        {"empty pieces count as lines", "a\n\nb\n", "a\n\nb\n", false},
        {"14 lines", numberedLines(14, false), numberedLines(14, false), false},
        {"14 lines and a final line feed make 15", numberedLines(14, true),
         numberedLines(14, false), true},
        {"15 lines", numberedLines(15, false), numberedLines(14, false), true},
        {"100 lines", numberedLines(100, true), numberedLines(14, false), true},
        {"44 characters stay whole", repeat("x", 44), repeat("x", 44), false},
        {"45 characters are cut", repeat("x", 45), repeat("x", 43) + ellipsis, false},
        {"one long line", repeat("y", 1'000'000), repeat("y", 43) + ellipsis, false},
        {"cut on the 14th line only", numberedLines(13, true) + repeat("z", 50),
         numberedLines(13, true) + repeat("z", 43) + ellipsis, false},
        {"carriage return and line feed do not split", repeat("ab\r\n", 20),
         repeat("ab\r\n", 14) + "a" + ellipsis, false},
        {"a lone carriage return does not split", "a\rb\rc", "a\rb\rc", false},
        {"line feed after carriage return and line feed", "a\r\n\nb", "a\r\n\nb", false},
        {"combining marks join their letter", repeat("e\u0301", 44), repeat("e\u0301", 44), false},
        {"45 letters with marks", repeat("e\u0301", 45), repeat("e\u0301", 43) + ellipsis, false},
        {"a mark after the 44th letter", repeat("a", 44) + "\u0301", repeat("a", 44) + "\u0301",
         false},
        {"emoji sequences are one character each", repeat("👨‍👩‍👧", 44),
         repeat("👨‍👩‍👧", 44), false},
        {"flags", repeat("🇮🇸", 45), repeat("🇮🇸", 43) + ellipsis, false},
        {"a character longer than the first look", longMarks + repeat("x", 50),
         longMarks + repeat("x", 42) + ellipsis, false},
        {"ill-formed bytes",
         "ab\xFF"
         "cd\n\xC3",
         "ab\uFFFDcd\n\uFFFD", false},
        {"ill-formed bytes in a cut line", "\xFF\xFF\xFF" + repeat("x", 47),
         "\uFFFD\uFFFD\uFFFD" + repeat("x", 40) + ellipsis, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResultSnippet snippet = snippetOf(c.body, "text/plain");
        EXPECT_FALSE(snippet.isJSON);
        EXPECT_EQ(snippet.preview, c.preview);
        EXPECT_EQ(snippet.truncated, c.truncated);
    }
}

TEST(RunResultSummaryTest, JSONTestCountAndPrettyPreview) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> mimeType;
        bool isJSON;
        std::optional<std::int64_t> itemCount;
        std::string preview;
        bool truncated = false;
    };
    std::string twelve = "[1,2,3,4,5,6,7,8,9,10,11,12]";
    std::string twelvePretty = "[\n";
    for (int i = 1; i <= 12; ++i) {
        twelvePretty += "  " + std::to_string(i) + (i < 12 ? ",\n" : "\n");
    }
    twelvePretty += "]";
    const Case cases[] = {
        {"array by its body", "[1,2,3]", "text/plain", true, 3, "[\n  1,\n  2,\n  3\n]"},
        {"array without a type", "[1,2,3]", std::nullopt, true, 3, "[\n  1,\n  2,\n  3\n]"},
        {"object", "{\"a\":1}", "application/json", true, std::nullopt, "{\n  \"a\": 1\n}"},
        {"type in mixed case", "{}", "Application/JSON", true, std::nullopt, "{}"},
        {"problem type", "[]", "application/problem+json", true, 0, "[]"},
        {"type says JSON, body is text", "hello\nworld", "application/json", true, std::nullopt,
         "hello\nworld"},
        {"type says JSON, body is a scalar", " 42 ", "application/json", true, std::nullopt, "42"},
        {"empty body with JSON type", "", "application/json", true, std::nullopt, ""},
        {"empty body", "", std::nullopt, false, std::nullopt, ""},
        {"invalid JSON by its body", "[1,2", "text/plain", false, std::nullopt, "[1,2"},
        {"scalar without JSON type", "42", "text/plain", false, std::nullopt, "42"},
        {"JSON white space around", "\r\n [1] \n", "text/plain", true, 1, "[\n  1\n]"},
        // The test trims Unicode white space, the raw bytes allow only JSON's.
        {"no-break space around", "\u00a0[1]", "text/plain", true, std::nullopt, "[\n  1\n]"},
        // The repaired text is JSON; the raw bytes are not, so nothing is counted.
        {"ill-formed UTF-8 in a string", "[\"\xFF\"]", "text/plain", true, std::nullopt,
         "[\n  \"\uFFFD\"\n]"},
        {"14 pretty lines", twelve, "application/json", true, 12, twelvePretty},
        {"15 pretty lines", "[1,2,3,4,5,6,7,8,9,10,11,12,13]", "application/json", true, 13,
         twelvePretty.substr(0, twelvePretty.size() - 2) + ",\n  13", true},
        {"long pretty line is cut", "[\"" + repeat("x", 60) + "\"]", "application/json", true, 1,
         "[\n  \"" + repeat("x", 40) + "\u2026\n]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HTTPResult result = resultWith(c.body, c.mimeType);
        const RunResultSnippet snippet = makeRunResultSnippet("curl x", RequestDraft{}, result);
        EXPECT_EQ(snippet.isJSON, c.isJSON);
        EXPECT_EQ(looksLikeJSON(result), c.isJSON);
        EXPECT_EQ(snippet.itemCount, c.itemCount);
        EXPECT_EQ(snippet.preview, c.preview);
        EXPECT_EQ(snippet.truncated, c.truncated);
    }
}

TEST(RunResultSummaryTest, SnippetCopiesTheExchange) {
    RequestDraft draft;
    draft.method = "post";
    draft.url = "http://127.0.0.1:8080/a?b=1";
    HTTPResult result = resultWith("{\"ok\":true}", "application/json");
    result.statusCode = 201;
    result.duration = 0.0123;
    result.finalURL = "http://127.0.0.1:8080/elsewhere";
    const RunResultSnippet snippet =
        makeRunResultSnippet("curl -X post 'http://127.0.0.1:8080/a?b=1'", draft, result);
    EXPECT_EQ(snippet.command, "curl -X post 'http://127.0.0.1:8080/a?b=1'");
    EXPECT_EQ(snippet.method, "post");
    EXPECT_EQ(snippet.url, "http://127.0.0.1:8080/a?b=1");
    EXPECT_EQ(snippet.statusCode, 201);
    EXPECT_EQ(snippet.statusText, "Created");
    EXPECT_EQ(snippet.time, "12 ms");
    EXPECT_EQ(snippet.size, "11 bytes");
    EXPECT_EQ(snippet.contentType, "application/json");
    EXPECT_EQ(snippet.preview, "{\n  \"ok\": true\n}");
}

TEST(RunResultSummaryTest, AfterARedirectTheSnippetSaysWhereItEnded) {
    RequestDraft draft;
    draft.method = "post";
    draft.url = "http://ada:pw@bücher.example/orders";
    HTTPResult result = resultWith("{}", "application/json");
    result.finalMethod = "GET";
    result.finalURL = "http://ada:pw@xn--bcher-kva.example/orders/7?view=1";
    result.redirectCount = 1;
    const RunResultSnippet snippet = makeRunResultSnippet("curl -d x ...", draft, result);
    EXPECT_EQ(snippet.method, "post");
    EXPECT_EQ(snippet.url, draft.url) << "the draft's url, unchanged";
    EXPECT_EQ(snippet.finalMethod, "GET");
    EXPECT_EQ(snippet.finalURL, "http://bücher.example/orders/7?view=1")
        << "the host reads as Unicode, credentials are left out";
    EXPECT_EQ(snippet.redirectCount, 1);
}

TEST(RunResultSummaryTest, BodyTextRepairsIllFormedBytes) {
    EXPECT_EQ(bodyText(resultWith("", std::nullopt)), "");
    EXPECT_EQ(bodyText(resultWith("caf\xC3\xA9", std::nullopt)), "caf\u00e9");
    EXPECT_EQ(bodyText(resultWith("a\xFF"
                                  "b",
                                  std::nullopt)),
              "a\uFFFDb");
}

// A body can't reorder or hide what the card shows around it.
TEST(RunResultSummaryTest, FormatCharactersFromTheServerAreShownAsReplacements) {
    const RunResultSnippet text =
        snippetOf("invoice\u202Efdp.exe\n", std::string("text/plain\u202Ex"));
    EXPECT_EQ(text.preview, "invoice\uFFFDfdp.exe\n");
    EXPECT_EQ(text.contentType, "text/plain\uFFFDx");
    const RunResultSnippet json = snippetOf("{\"a\":\"\u2067b\"}", "application/json");
    EXPECT_EQ(json.preview, "{\n  \"a\": \"\uFFFDb\"\n}");
}

// The JSON check's memory grows with the nesting; without that memory the card
// still shows the raw body instead of ending the process.
TEST(RunResultSummaryTest, DeepNestingUnderAMemoryLimitGivesARawPreview) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit allows";
#else
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const HTTPResult result = resultWith(std::string(64 << 20, '['), "application/json");
        // Address space for the body already taken, and 48 MiB more: the nesting
        // stack of a 64 MiB text can't fit.
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) {
                pages = 0;
            }
            std::fclose(statm);
        }
        const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (48u << 20);
        const rlimit bound{limit, limit};
        if (pages == 0 || setrlimit(RLIMIT_AS, &bound) != 0) {
            _exit(3);
        }
        const RunResultSnippet snippet = makeRunResultSnippet("curl x", RequestDraft{}, result);
        const bool raw = snippet.isJSON && !snippet.itemCount &&
                         snippet.preview == std::string(43, '[') + "\u2026";
        _exit(raw ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
}  // namespace sablewick

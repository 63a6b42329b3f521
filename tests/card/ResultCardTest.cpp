// ResultCardTest.cpp: the values the result card derives from a run summary.
#include "card/ResultCard.h"

#include <gtest/gtest.h>

namespace sablewick {
namespace {

TEST(ResultCardTest, DisplayURLShowsHostDecodedPathAndQuery) {
    struct Case {
        const char* name;
        std::string_view url;
        std::string_view expected;
    };
    const Case cases[] = {
        {"host, path and query, fragment dropped", "https://example.org/api/items?page=2#top",
         "example.org/api/items?page=2"},
        {"no path ends in a slash", "https://example.org", "example.org/"},
        {"query only after a slash", "http://example.org?x=1", "example.org/?x=1"},
        {"path is percent-decoded", "http://h.test/a%20b/%E2%82%AC", "h.test/a b/€"},
        {"the user is not shown, a port is", "http://user:secret@h.test:8080/x", "h.test:8080/x"},
        {"a port the scheme implies is not", "http://h.test:80/x", "h.test/x"},
        {"nor for https", "https://h.test:443/", "h.test/"},
        {"any scheme", "mirelet://import?curl=x", "import/?curl=x"},
        {"IPv6 host keeps its brackets", "http://[::1]:8080/v1", "[::1]:8080/v1"},
        {"file URL has an empty host", "file:///tmp/a.json", "/tmp/a.json"},
        {"undecodable path is shown as written", "http://h.test/%FF%FE", "h.test/%FF%FE"},
        {"white space does not parse", "http://a b/", "http://a b/"},
        {"scheme without slashes does not parse", "localhost:8080/x", "localhost:8080/x"},
        {"empty text", "", ""},
        {"text without scheme is a path", "h.test/x?q=1#f", "h.test/x?q=1"},
        {"text without scheme and path", "?q=1", "/?q=1"},
        {"bad escape does not parse", "h.test/%zz", "h.test/%zz"},
        {"plain words do not parse", "not a url", "not a url"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(displayURL(c.url), c.expected);
    }
}

TEST(ResultCardTest, ContentTypeLabelFollowsTheOrderOfTests) {
    struct Case {
        std::optional<std::string> contentType;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"application/json; charset=utf-8", "JSON"},
        {"application/problem+json", "JSON"},
        {"Application/JSON", "JSON"},
        {"text/html", "HTML"},
        {"image/svg+xml", "XML"},
        {"Image/PNG", "Image"},
        {"text/plain", "Text"},
        {"application/pdf", "PDF"},
        {"application/zip", "ZIP archive"},
        {"application/x-gzip", "Gzip archive"},
        {"application/octet-stream", "Binary data"},
        {"application/octet-stream; x=y", "Binary data"},
        {"text/css", "CSS"},
        {"text/javascript; charset=utf-8", "JavaScript"},
        {"audio/ogg", "Audio"},
        {"application/x-www-form-urlencoded", "Form data"},
        {"application/x-thing/", "Thing"},
        {"application/vnd.ms-excel", "Ms-excel"},
        {"Foo", "FOO"},
        {"/", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType.value_or("(absent)"));
        EXPECT_EQ(contentTypeLabel(c.contentType), c.expected);
    }
}

TEST(ResultCardTest, SummaryLineJoinsThePresentParts) {
    struct Case {
        const char* name;
        std::optional<std::string> contentType;
        std::optional<std::int64_t> itemCount;
        std::string_view expected;
    };
    const Case cases[] = {
        {"time and size only", std::nullopt, std::nullopt, "120 ms  ·  512 bytes"},
        {"all parts", "application/json", 3, "120 ms  ·  512 bytes  ·  JSON  ·  3 items"},
        {"one item", std::nullopt, 1, "120 ms  ·  512 bytes  ·  1 item"},
        {"zero items", std::nullopt, 0, "120 ms  ·  512 bytes  ·  0 items"},
        {"two items", "text/plain", 2, "120 ms  ·  512 bytes  ·  Text  ·  2 items"},
        {"label absent for a bare slash", "/", std::nullopt, "120 ms  ·  512 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResultSnippet snippet;
        snippet.time = "120 ms";
        snippet.size = "512 bytes";
        snippet.contentType = c.contentType;
        snippet.itemCount = c.itemCount;
        EXPECT_EQ(summaryLine(snippet), c.expected);
    }
    // The separator is two spaces, U+00B7 and two spaces.
    RunResultSnippet snippet;
    EXPECT_EQ(summaryLine(snippet), "  \xC2\xB7  ");
}

TEST(ResultCardTest, SafeMethodsDecideTheButton) {
    struct Case {
        std::string_view method;
        bool safe;
    };
    const Case cases[] = {
        {"GET", true},    {"get", true},   {"Head", true},   {"OPTIONS", true},
        {"POST", false},  {"PUT", false},  {"PATCH", false}, {"DELETE", false},
        {"TRACE", false}, {"GETX", false}, {"", false},      {" GET", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(isSafeMethod(c.method), c.safe);
        EXPECT_EQ(openButtonLabel(c.method),
                  c.safe ? "Open full response in Mirelet" : "Open in Mirelet");
        RunResultSnippet snippet;
        snippet.command = "curl h.test";
        snippet.method = std::string(c.method);
        EXPECT_EQ(openButtonAction(snippet), (OpenButtonAction{"curl h.test", c.safe}));
    }
    // A POST answered 303 ends as a GET, but the command handed over is the POST.
    RunResultSnippet redirected;
    redirected.command = "curl -d a=1 h.test";
    redirected.method = "POST";
    redirected.finalMethod = "GET";
    EXPECT_EQ(handedOverMethod(redirected), "POST");
    EXPECT_EQ(openButtonAction(redirected), (OpenButtonAction{"curl -d a=1 h.test", false}));
}

TEST(ResultCardTest, RedirectLineSaysWhereTheRequestEnded) {
    RunResultSnippet snippet;
    snippet.method = "POST";
    snippet.url = "http://h.test/a";
    EXPECT_EQ(redirectLine(snippet), "");
    snippet.redirectCount = 1;
    snippet.finalURL = "http://h.test:8080/b";
    EXPECT_EQ(redirectLine(snippet), "\u21AA 1 redirect \u00B7 ended at h.test:8080/b");
    snippet.redirectCount = 2;
    snippet.finalMethod = "GET";
    EXPECT_EQ(redirectLine(snippet), "\u21AA 2 redirects \u00B7 ended at GET h.test:8080/b");
}

}  // namespace
}  // namespace sablewick

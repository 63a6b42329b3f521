// ErrorReportTest.cpp: every error type reaches scripts and people with its own
// type name, case name and message.
#include "cli/ErrorReport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sablewick::cli {
namespace {

TEST(ErrorReportTest, EachTypeKeepsItsNameCaseAndMessage) {
    struct Case {
        ActionError error;
        ErrorReport report;
    };
    const Case cases[] = {
        {CurlParseError::notCurl,
         {"CurlParseError", "notCurl",
          "That doesn't look like a cURL command. It should start with \u201Ccurl\u201D."}},
        {CurlParseError::unterminatedQuote,
         {"CurlParseError", "unterminatedQuote", "The cURL command has an unclosed quote."}},
        {HTTPClientError{HTTPClientError::Case::invalidURL, "x y"},
         {"HTTPClientError", "invalidURL", "\u201Cx y\u201D isn't a valid URL."}},
        {TransportError{TransportError::Case::couldNotConnect, 7, "Connection refused"},
         {"TransportError", "couldNotConnect",
          "Couldn't connect to the server. (Connection refused)."}},
        {TransportError{TransportError::Case::bodyTooLarge, 23, ""},
         {"TransportError", "outOfMemory", "The response body was too large to hold in memory."}},
        {TransportError{TransportError::Case::notStarted, 2, "libcurl couldn't make a handle"},
         {"TransportError", "transferFailed",
          "The transfer couldn't be started. (libcurl couldn't make a handle)."}},
        {CurlIntentError::couldNotOpen,
         {"CurlIntentError", "couldNotOpen", "Couldn't open Mirelet."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report.message);
        EXPECT_EQ(reportOf(c.error), c.report);
    }
}

TEST(ErrorReportTest, JSONFormNestsTheThreeTexts) {
    const nlohmann::json json = errorJSON(reportOf(CurlIntentError::couldNotOpen));
    EXPECT_EQ(
        json.dump(),
        R"({"error":{"case":"couldNotOpen","message":"Couldn't open Mirelet.","type":"CurlIntentError"}})");
}

}  // namespace
}  // namespace sablewick::cli

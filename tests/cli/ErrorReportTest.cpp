// ErrorReportTest.cpp: every error type reaches scripts and people with its own
// type name, case name and message.
#include "cli/ErrorJSON.h"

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
        // The command line's own edges: each is its own type, never dressed as another.
        {CommandInputError{CommandInputError::Case::nothingPasted, "Nothing was pasted."},
         {"InputError", "nothingPasted", "Nothing was pasted."}},
        {CommandInputError{CommandInputError::Case::clipboardEmpty, "The clipboard holds no text."},
         {"InputError", "clipboardEmpty", "The clipboard holds no text."}},
        {FileError{FileError::Case::notCreated,
                   "Couldn't write to \u201Cx\u201D: it is a directory."},
         {"FileError", "fileNotCreated", "Couldn't write to \u201Cx\u201D: it is a directory."}},
        {FileError{FileError::Case::notWritten,
                   "The response body couldn't be written. (x: No space left on device)."},
         {"FileError", "fileNotWritten",
          "The response body couldn't be written. (x: No space left on device)."}},
        {DesktopError{"There is no desktop display to show the card on."},
         {"DesktopError", "desktopUnavailable",
          "There is no desktop display to show the card on."}},
        {StrictRefusal{.requests = 2, .warnings = 1},
         {"StrictImport", "importWarnings",
          "Nothing was sent: --strict is set and the command holds 2 requests and the import "
          "gave 1 warning."}},
        {StrictRefusal{.requests = 1, .warnings = 3},
         {"StrictImport", "importWarnings",
          "Nothing was sent: --strict is set and the import gave 3 warnings."}},
        {CurlExportError{ShellForm::cmd, "the body", "it holds a NUL byte"},
         {"CurlExportError", "notWritableForShell",
          message(CurlExportError{ShellForm::cmd, "the body", "it holds a NUL byte"})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report.message);
        EXPECT_EQ(reportOf(c.error), c.report);
        EXPECT_EQ(reportOf(c.error).exitStatus, 1);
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

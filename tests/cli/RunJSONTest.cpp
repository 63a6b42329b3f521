// RunJSONTest.cpp: a run's record written as scripts read it, and masked under
// --redact wherever it echoes the command, never where it shows the server's answer.
#include "cli/RunJSON.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sablewick::cli {
namespace {

RunCurlIntent::Record recordWithSecrets() {
    RunCurlIntent::Record record;
    record.request.warnings = {"Ignored --frobnicate."};
    record.result = RunResultSnippet{
        .command = "curl -H 'Authorization: Bearer s3cr3t' 'http://h.test/a?token=t0k3n'",
        .method = "GET",
        .url = "http://h.test/a?token=t0k3n",
        .statusCode = 200,
        .statusText = "OK",
        .contentType = "text/plain",
        // As the summary reads the charset the response's fields name.
        .textCharset = "windows-1252",
    };
    record.details.finalURL = "http://h.test/b?token=t0k3n";
    record.details.proxy = "http://ada:pr0xy@proxy.test:3128";
    record.details.headers = {{"Content-Type", "text/plain; charset=iso-8859-1"},
                              {"Set-Cookie", "sid=server-given"}};
    record.details.redirects = {
        {302, "http://h.test/a?token=t0k3n", "http://h.test/b?token=t0k3n"}};
    record.details.request =
        SentRequest{.method = "GET",
                    .url = "http://h.test/b?token=t0k3n",
                    .fields = {{"Host", "h.test"}, {"Authorization", "Bearer s3cr3t"}}};
    record.details.body = std::string("caf\xE9");
    return record;
}

TEST(RunJSONTest, TheRecordAsItCameAndMaskedWhereItEchoesTheCommand) {
    const RunCurlIntent::Record record = recordWithSecrets();

    const nlohmann::json plain = resultJSON(record, false);
    EXPECT_EQ(plain["command"], record.result->command);
    EXPECT_EQ(plain["warnings"], nlohmann::json::array({"Ignored --frobnicate."}));
    EXPECT_EQ(plain["request"]["headers"][1],
              nlohmann::json::array({"Authorization", "Bearer s3cr3t"}));
    // The body decoded as the summary decided, from the charset the fields name.
    EXPECT_EQ(plain["body"], "caf\u00E9");
    EXPECT_FALSE(plain.contains("bodyBase64"));

    const nlohmann::json masked = resultJSON(record, true);
    const std::string text = masked.dump();
    for (const char* secret : {"s3cr3t", "t0k3n", "pr0xy"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
    }
    EXPECT_EQ(masked["request"]["headers"][1],
              nlohmann::json::array({"Authorization", "Bearer REDACTED"}));
    EXPECT_EQ(masked["request"]["headers"][0], nlohmann::json::array({"Host", "h.test"}));
    EXPECT_EQ(masked["url"], "http://h.test/a?token=REDACTED");
    EXPECT_EQ(masked["redirects"][0]["location"], "http://h.test/b?token=REDACTED");
    // The server's own answer is not the command's: its fields and body stay.
    EXPECT_EQ(masked["headers"], plain["headers"]);
    EXPECT_EQ(masked["body"], plain["body"]);
    // Everything that echoes no command is the same either way.
    for (const char* key : {"statusCode", "httpVersion", "sizeBytes", "timings", "warnings"}) {
        EXPECT_EQ(masked[key], plain[key]) << key;
    }
}

}  // namespace
}  // namespace sablewick::cli

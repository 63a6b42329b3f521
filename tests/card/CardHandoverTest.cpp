// CardHandoverTest.cpp: the run summary crosses to the desktop card module and
// back unchanged, and nothing else passes for one.
#include "card/CardHandover.h"

#include "support/SampleSummaries.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace sablewick {
namespace {

// A sample with every field set, texts that need escaping in JSON included.
RunResultSnippet fullSummary() {
    RunResultSnippet s = test::truncatedTextErrorSummary();
    s.command = "curl -d '{\"a\":\"\u00E9\\n\"}' h.test";
    s.itemCount = 3;
    s.preview = "[\n  1,\n  \"\u202E\"\n]";
    return s;
}

TEST(CardHandoverTest, SummaryRoundTripsThroughItsJSONText) {
    RunResultSnippet bare = fullSummary();
    bare.contentType.reset();
    bare.itemCount.reset();
    RunResultSnippet redirected = fullSummary();
    redirected.redirectCount = 1;
    redirected.finalURL = "https://h.test/items";
    redirected.finalMethod = "GET";
    for (const RunResultSnippet& summary : {fullSummary(), bare, redirected}) {
        const std::string text = summaryJSON(summary).dump();
        EXPECT_EQ(summaryFromJSON(text), summary) << text;
    }
    // How the body's text is read crosses with the card's form only; the summary's own
    // JSON keeps its fields.
    RunResultSnippet utf16 = fullSummary();
    utf16.textCharset = "UTF-16LE";
    utf16.byteOrderMark = 2;
    EXPECT_EQ(summaryFromJSON(cardJSON(utf16, CardExtras{}).dump()), utf16);
    EXPECT_EQ(summaryFromJSON(cardJSON(bare, CardExtras{}).dump()), bare);
    EXPECT_EQ(summaryJSON(utf16), summaryJSON(fullSummary()));
    const nlohmann::json json = summaryJSON(bare);
    EXPECT_EQ(json.size(), 12u);
    EXPECT_TRUE(json.at("contentType").is_null());
    EXPECT_TRUE(json.at("itemCount").is_null());
}

TEST(CardHandoverTest, AnythingButASummaryIsRefused) {
    nlohmann::json wrongType = summaryJSON(fullSummary());
    wrongType["statusCode"] = "201";
    nlohmann::json missing = summaryJSON(fullSummary());
    missing.erase("preview");
    nlohmann::json absentOptional = summaryJSON(fullSummary());
    absentOptional.erase("itemCount");
    const std::string refused[] = {"", "not json", "[]", "{}", wrongType.dump(), missing.dump()};
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(summaryFromJSON(text), std::nullopt);
    }
    EXPECT_EQ(summaryFromJSON(absentOptional.dump())->itemCount, std::nullopt);
}

// What the card offers besides the summary, and what the sending window shows, cross
// unchanged; a text that isn't theirs leaves the defaults.
TEST(CardHandoverTest, ExtrasAndTheSendingRequestRoundTrip) {
    CardExtras extras;
    extras.headers = {{"X-A", "1"}, {"X-A", "2"}};
    extras.bodyFd = 7;
    extras.bodyNote = "The body went to out.json.";
    extras.curlCommand = "curl h.test";
    extras.index = 1;
    extras.count = 2;
    extras.route = "via proxy 127.0.0.1:3128 \u00B7 HTTP/2";
    EXPECT_EQ(cardExtrasFromJSON(cardJSON(fullSummary(), extras).dump()), extras);
    EXPECT_EQ(cardExtrasFromJSON("not json"), CardExtras{});

    const SendingRequest request{
        .method = "DELETE", .address = "https://h.test/\u00E9?x=1", .index = 2, .count = 3};
    EXPECT_EQ(sendingRequestFromJSON(sendingRequestJSON(request).dump()), request);
    EXPECT_EQ(sendingRequestFromJSON(R"({"method": 5, "address": "a"})"),
              (SendingRequest{.address = "a"}));
    EXPECT_EQ(sendingRequestFromJSON("[]"), std::nullopt);
}

}  // namespace
}  // namespace sablewick

// BackgroundJSONCheckTest.cpp: the check on its own thread gives the verdict of the
// same scan fed on the caller's thread, through blocks that wait for the worker,
// and stops cleanly when abandoned or dropped half-way.
#include "actions/BackgroundJSONCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace sablewick {
namespace {

// A JSON array of `records` objects: a few MiB pass through more blocks than wait at once.
std::string arrayOf(int records, std::string_view extra = {}) {
    std::string text = "[";
    for (int i = 0; i < records; ++i) {
        text += i == 0 ? "" : ",";
        text += R"({"id":)" + std::to_string(i) + R"(,"name":"Zoë \"Ω\" 名前","ok":true})";
    }
    return text + std::string(extra) + "]";
}

JSONStreamVerdict directly(std::string_view body) {
    JSONStreamScan scan;
    scan.feed(body);
    return scan.finish();
}

TEST(BackgroundJSONCheckTest, GivesTheVerdictOfTheScanFedDirectly) {
    const std::string valid = arrayOf(60000);
    const std::string invalid = arrayOf(60000, ",");
    const std::string notJSON = "plain text " + std::string(3 << 20, 'x');
    for (const std::string* body : {&valid, &invalid, &notJSON}) {
        for (const std::size_t piece :
             {std::size_t{1000}, std::size_t{16384}, std::size_t{300001}}) {
            BackgroundJSONCheck check(false);
            const std::string_view all(*body);
            check.feedInPlace(all.substr(0, 5000));
            for (std::size_t at = 5000; at < all.size(); at += piece) {
                check.feed(all.substr(at, piece));
            }
            const BackgroundJSONCheck::Outcome outcome = check.finish();
            ASSERT_TRUE(outcome.verdict) << piece;
            if (body == &notJSON) {
                EXPECT_TRUE(outcome.abandoned);
                EXPECT_EQ(outcome.verdict->firstCharacter, 'p');
            } else {
                EXPECT_FALSE(outcome.abandoned);
                EXPECT_EQ(*outcome.verdict, directly(*body)) << piece;
            }
        }
    }
    EXPECT_EQ(directly(valid).scan.arrayCount, 60000);
}

TEST(BackgroundJSONCheckTest, ADeclaredTypeKeepsCheckingAndADroppedCheckStops) {
    BackgroundJSONCheck declared(true);
    declared.feed("42");
    const auto outcome = declared.finish();
    ASSERT_TRUE(outcome.verdict);
    EXPECT_FALSE(outcome.abandoned);
    EXPECT_TRUE(outcome.verdict->scan.isValid);

    // Destroyed with blocks still waiting, without finish: the worker stops.
    const std::string body = arrayOf(40000);
    BackgroundJSONCheck dropped(false);
    dropped.feed(body);
}

}  // namespace
}  // namespace sablewick

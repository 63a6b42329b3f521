// ShortFlagsTest.cpp: groups of short options split character by character, a
// character being a user-perceived one, until a letter that takes a value.
#include "curl_import/ShortFlags.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace sablewick {
namespace {

using Words = std::vector<std::string>;

TEST(ShortFlagsTest, ExpandsGroupedShortFlags) {
    struct Case {
        std::string_view word;
        Words words;
    };
    const Case cases[] = {
        {"-sSL", {"-s", "-S", "-L"}},
        {"-XPOST", {"-X", "POST"}},
        {"-sXPOST", {"-s", "-X", "POST"}},
        {"-d@body.json", {"-d", "@body.json"}},
        {"-Lkv", {"-L", "-k", "-v"}},
        {"-HX", {"-H", "X"}},
        {"-LH", {"-L", "-H"}},
        // b takes the rest as its value, so c is not a flag of its own.
        {"-abc", {"-a", "-b", "c"}},
        {"-eback", {"-e", "back"}},
        {"-vm5", {"-v", "-m", "5"}},
        // Characters are grapheme clusters: e with a combining accent is one, and so
        // is a flag made of two regional indicators, and CR LF.
        {"-ve\u0301x", {"-v", "-e\u0301", "-x"}},
        {"-v\U0001F1EB\U0001F1F7s", {"-v", "-\U0001F1EB\U0001F1F7", "-s"}},
        {"-a\r\n", {"-a", "-\r\n"}},
        {"-d\u00E9t\u00E9", {"-d", "\u00E9t\u00E9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(expandShortFlags(c.word), c.words);
    }
}

TEST(ShortFlagsTest, GroupsNeedThreeCharacters) {
    EXPECT_TRUE(isGroupedShortOptions("-ab"));
    EXPECT_TRUE(isGroupedShortOptions("-\u00E9b"));
    EXPECT_FALSE(isGroupedShortOptions("-a"));
    EXPECT_FALSE(isGroupedShortOptions("-e\u0301"));
    EXPECT_FALSE(isGroupedShortOptions("--ab"));
    EXPECT_FALSE(isGroupedShortOptions("a-bc"));
}

}  // namespace
}  // namespace sablewick

// TextTest.cpp: the shared text vocabulary: user-perceived characters and the
// matching of protocol names.
#include "model/RequestDraft.h"
#include "model/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace sablewick {
namespace {

// Checks the text helpers against tables of UTF-8 literals and the results expected of them. A
// callback walk hands out half-open byte ranges, from which this helper cuts the clusters, and the
// two counting calls are then held to the size of the same expected list. The later tests cover
// stopping and nesting a walk, comparison that folds ASCII letters alone, and the replacement of
// invisible format characters by U+FFFD.
std::vector<std::string> clustersOf(std::string_view text) {
    std::vector<std::string> clusters;
    text::forEachGrapheme(text, [&](std::size_t begin, std::size_t end) {
        clusters.emplace_back(text.substr(begin, end - begin));
        return true;
    });
    return clusters;
}

TEST(TextTest, GraphemeClustersAreUserPerceivedCharacters) {
    struct Case {
        std::string_view text;
        std::vector<std::string> clusters;
    };
    // Order and pairing decide several rows. CR LF is one cluster but LF CR is two, and three
    // regional indicators pair from the left, so the first two make a flag and the third stands
    // alone.
    const Case cases[] = {
        {"", {}},
        {"ab", {"a", "b"}},
        {"a\r\nb", {"a", "\r\n", "b"}},
        {"\n\r", {"\n", "\r"}},
        {"e\u0301x", {"e\u0301", "x"}},
        // ASCII before a combining mark joins it: the fast path must hand over.
        {"ab\u0301", {"a", "b\u0301"}},
        {"\U0001F1EB\U0001F1F7\U0001F1E9", {"\U0001F1EB\U0001F1F7", "\U0001F1E9"}},
        {"\U0001F469\u200D\U0001F4BB!", {"\U0001F469\u200D\U0001F4BB", "!"}},
        {"\u1100\u1161\u11A8", {"\u1100\u1161\u11A8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(clustersOf(c.text), c.clusters);
        EXPECT_EQ(text::characterCount(c.text), c.clusters.size());
        EXPECT_TRUE(text::hasAtLeastCharacters(c.text, c.clusters.size()));
        // One more than the true count has to fail, which pins the boundary: the empty text has at
        // least 0 characters but not at least 1.
        EXPECT_FALSE(text::hasAtLeastCharacters(c.text, c.clusters.size() + 1));
    }
}

TEST(TextTest, AWalkStopsWhenAskedAndMayNestAnother) {
    const std::string text = "\u00E9a\u00E9b\u00E9c";
    std::vector<std::size_t> innerCounts;
    std::size_t visited = 0;
    // Each é takes two bytes, so the outer walk calls back with begin at 0, 2, 3 and 5, and the
    // text from there on holds 6, 5, 4 and 3 characters.
    text::forEachGrapheme(text, [&](std::size_t begin, std::size_t) {
        // A walk inside a walk on the same thread must not disturb the outer one.
        innerCounts.push_back(text::characterCount(std::string_view(text).substr(begin)));
        // The fourth call returns false and ends the walk. Its count is pushed before that, so
        // there are four counts although the text has six characters.
        return ++visited < 4;
    });
    EXPECT_EQ(visited, 4u);
    EXPECT_EQ(innerCounts, (std::vector<std::size_t>{6, 5, 4, 3}));
}

TEST(TextTest, ProtocolNamesMatchIgnoringASCIICaseOnly) {
    EXPECT_TRUE(text::equalsIgnoringASCIICase("Content-Type", "cONTENT-tYPE"));
    EXPECT_FALSE(text::equalsIgnoringASCIICase("Content-Type", "Content-Typ"));
    // A Kelvin sign lower-cases to k in Unicode, but is no letter of a field name.
    EXPECT_FALSE(text::equalsIgnoringASCIICase("Coo\u212Aie", "cookie"));
    // In UTF-8 these two letters differ only in bit 0x20 of their last byte (0x84 and 0xA4), as
    // ASCII cases do, so folding must check for A to Z before it touches that bit.
    EXPECT_FALSE(text::equalsIgnoringASCIICase("\u00C4", "\u00E4"));
    EXPECT_TRUE(text::startsWithIgnoringASCIICase("MULTIPART/form-data", "multipart/"));
    // A text shorter than the prefix is no match, even when it agrees as far as it goes.
    EXPECT_FALSE(text::startsWithIgnoringASCIICase("multi", "multipart/"));
    EXPECT_EQ(text::asciiLowercased("A\u00C4Z"), "a\u00C4z");
    EXPECT_TRUE(sameFieldName("x-api-KEY", "X-Api-Key"));
    EXPECT_FALSE(sameFieldName("\u00C4B", "\u00E4b"));
}

TEST(TextTest, InvisibleFormatCharactersAreMadeVisible) {
    const std::string replacement = "\uFFFD";
    struct Case {
        // Printed as the trace when a row fails, since many of the texts hold characters that do
        // not show.
        const char* name;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"ASCII as it is", "plain {\"a\": 1}\n", "plain {\"a\": 1}\n"},
        {"right-to-left override", "abc\u202Etxt.exe", "abc" + replacement + "txt.exe"},
        {"every bidirectional control",
         "\u200E\u200F\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u061C",
         [&] {
             std::string all;
             // One replacement for each of the eleven controls in the input; U+202E has its own
             // row above.
             for (int i = 0; i < 11; ++i) all += replacement;
             return all;
         }()},
        {"zero-width space, soft hyphen, byte order mark, word joiner",
         "a\u200Bb\u00ADc\uFEFFd\u2060e",
         "a" + replacement + "b" + replacement + "c" + replacement + "d" + replacement + "e"},
        {"other letters and marks stay", "caf\u00E9 e\u0301 \u05D0\u05D1 \u4E2D",
         "caf\u00E9 e\u0301 \u05D0\u05D1 \u4E2D"},
        {"an emoji sequence keeps its joiners",
         "\U0001F469\U0001F3FD\u200D\U0001F4BB \u2764\uFE0F\u200D\U0001F525",
         "\U0001F469\U0001F3FD\u200D\U0001F4BB \u2764\uFE0F\u200D\U0001F525"},
        {"a joiner outside emoji does not", "a\u200Db \U0001F469\u200D",
         "a" + replacement + "b \U0001F469" + replacement},
        {"a subdivision flag keeps its tags",
         "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F",
         "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F"},
        {"tags alone do not", "x\U000E0041", "x" + replacement},
        {"ill-formed bytes", "a\xFF\xC3", "a" + replacement + replacement},
    };
    // In the last row 0xFF can start no character and 0xC3 lacks its second byte, so each gives a
    // replacement of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::withVisibleFormatCharacters(c.text), c.shown);
    }
}

}  // namespace
}  // namespace sablewick

// UUIDTest.cpp: random UUIDs are version 4 and distinct; the text form reads back.
#include "model/UUID.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace sablewick {
namespace {

// Draws a thousand random UUIDs and checks their fixed bits, their round trip through text and
// that none repeats, then gives the parser one good text and several malformed ones.
TEST(UUIDTest, RandomOnesAreVersionFourAndDistinct) {
    std::unordered_set<UUID> seen;
    for (int i = 0; i < 1000; ++i) {
        const UUID id = UUID::random();
        EXPECT_EQ(id.bytes[6] >> 4, 4);
        EXPECT_EQ(id.bytes[8] & 0xC0, 0x80);
        const std::string text = id.text();
        // The high half of byte 6 is the first digit of the third group, at index 8 + 1 + 4 + 1 =
        // 14.
        EXPECT_EQ(text[14], '4');
        EXPECT_EQ(UUID::parse(text), id);
        EXPECT_TRUE(seen.insert(id).second);
    }
}

TEST(UUIDTest, TextFormParsesInEitherCaseAndNothingElse) {
    const auto id = UUID::parse("0123abcd-EF45-4678-9abc-DEF012345678");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->text(), "0123ABCD-EF45-4678-9ABC-DEF012345678");
    // The last text has the right length of 36, but its first hyphen comes one place early.
    for (const char* bad :
         {"", "0123abcd-ef45-4678-9abc-def01234567", "0123abcd-ef45-4678-9abc-def0123456789",
          "0123abcdxef45-4678-9abc-def012345678", "0123abcd-ef45-4678-9abc-def01234567g",
          "0123abc-def45-4678-9abc-def012345678"}) {
        EXPECT_FALSE(UUID::parse(bad)) << bad;
    }
}

}  // namespace
}  // namespace sablewick

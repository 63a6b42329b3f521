// TerminalCharsetTest.cpp: what terminals whose locale isn't UTF-8 are sent.
#include "model/Text.h"
#include "presentation/TerminalCharset.h"
#include "presentation/TerminalText.h"

#include <gtest/gtest.h>

#include <string>

namespace sablewick {
namespace {

// Checks what becomes of UTF-8 output when the terminal takes only ASCII or Latin-1. A codeset
// name selects the charset, encodedForCharset converts a whole text, and CharsetEncoder does the
// same piece by piece, holding back an unfinished character until more bytes or finish arrive.
// Shortening reads a charset set for the whole process, so the last test has to put it back.
TEST(TerminalCharsetTest, CodesetNames) {
    EXPECT_EQ(terminalCharsetNamed("UTF-8"), TerminalCharset::utf8);
    EXPECT_EQ(terminalCharsetNamed("utf8"), TerminalCharset::utf8);
    EXPECT_EQ(terminalCharsetNamed("ISO-8859-1"), TerminalCharset::latin1);
    EXPECT_EQ(terminalCharsetNamed("iso88591"), TerminalCharset::latin1);
    EXPECT_EQ(terminalCharsetNamed("ANSI_X3.4-1968"), TerminalCharset::ascii);
    // Begins with the name of Latin-1 but is another charset, so a match on the prefix would be
    // wrong. Names that are not known, the empty one included, fall back to ASCII.
    EXPECT_EQ(terminalCharsetNamed("ISO-8859-15"), TerminalCharset::ascii);
    EXPECT_EQ(terminalCharsetNamed("KOI8-R"), TerminalCharset::ascii);
    EXPECT_EQ(terminalCharsetNamed(""), TerminalCharset::ascii);
}

TEST(TerminalCharsetTest, DrawnCharactersGetStandInsAndOtherTextQuestionMarks) {
    struct Case {
        std::string text;
        std::string ascii;
        std::string latin1;  // as bytes
    };
    const Case cases[] = {
        {"\u256D\u2500\u256E \u2502x\u2502 \u2570\u2500\u256F", "+-+ |x| +-+", "+-+ |x| +-+"},
        {"\u201Ccurl\u201D \u2018a\u2019", "\"curl\" 'a'", "\"curl\" 'a'"},
        {"Waiting\u2026 1 of 2 \u00B7 3 \u00D7 4", "Waiting... 1 of 2 - 3 x 4",
         "Waiting... 1 of 2 - 3 x 4"},
        {"\u25CF 200 \u2197 Open \u21AA 2", "* 200 > Open > 2", "* 200 > Open > 2"},
        {"a\u00A0b \u2014 c", "a b - c", "a b - c"},
        // Outside text: Latin-1 keeps its letters; a wide character is two cells, a
        // combining mark none, a C1 control and an ill-formed byte one each.
        {"caf\u00E9 \u00FF", "caf? ?", "caf\xE9 \xFF"},
        {"\u4E2D|e\u0301|\u0085|\x9D|\xFF", "??|e|?|?|?", "??|e|?|?|?"},
        {"\x1b[1mbold\x1b[0m\n", "\x1b[1mbold\x1b[0m\n", "\x1b[1mbold\x1b[0m\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(encodedForCharset(c.text, TerminalCharset::ascii), c.ascii);
        EXPECT_EQ(encodedForCharset(c.text, TerminalCharset::latin1), c.latin1);
        // For UTF-8 the text passes through unchanged, even the ill-formed bytes in the row above.
        EXPECT_EQ(encodedForCharset(c.text, TerminalCharset::utf8), c.text);
    }
    // Outside text keeps its quotes from reading as straight ones.
    EXPECT_EQ(withinCharset("\u201Cq\u201D\u00E9", TerminalCharset::latin1, false), "?q?\u00E9");
}

TEST(TerminalCharsetTest, NoByteALatin1TerminalReadsAsAControlIsEverWritten) {
    // Every scalar there is, each split at every byte between two pieces.
    for (const TerminalCharset charset : {TerminalCharset::ascii, TerminalCharset::latin1}) {
        std::string all;
        // Takes each code point below U+3000 and every 97th from there on, which keeps the text
        // short while still reaching characters of two, three and four bytes.
        for (char32_t c = 0x80; c < 0x110000; c += (c < 0x3000 ? 1 : 97)) {
            // Surrogates are not scalars and have no UTF-8 form.
            if (c < 0xD800 || c > 0xDFFF) {
                text::appendUTF8(all, c);
            }
        }
        CharsetEncoder encoder(charset);
        std::string out;
        // Five has no factor in common with 2, 3 or 4, so over a long row of characters of one
        // length the cuts fall at each offset within them.
        for (std::size_t at = 0; at < all.size(); at += 5) {
            out += encoder.encode(std::string_view(all).substr(at, 5));
        }
        out += encoder.finish();
        for (const char byte : out) {
            // Where char is signed, a byte above 0x7F is negative and would pass the test for
            // being below 0x80.
            const auto value = static_cast<unsigned char>(byte);
            // In Latin-1 the bytes 0x80 to 0x9F are the C1 controls, so only those from 0xA0 up
            // may appear, and in ASCII none above 0x7F.
            ASSERT_TRUE(value < 0x80 || (charset == TerminalCharset::latin1 && value >= 0xA0))
                << int(value);
        }
        EXPECT_EQ(out, encodedForCharset(all, charset)) << "pieces give what the whole gives";
    }
    CharsetEncoder encoder(TerminalCharset::ascii);
    // The last two bytes begin a three-byte character, so they are held back; finish then writes
    // one question mark for both.
    EXPECT_EQ(encoder.encode("a\xE2\x80"), "a");
    EXPECT_EQ(encoder.finish(), "?") << "a character that never ended";
}

TEST(TerminalCharsetTest, ShortenedTextEndsInThreeDotsOutsideUTF8) {
    // The setting outlasts the call, so the results are taken first and UTF-8 is restored before
    // anything is checked.
    setOutputCharset(TerminalCharset::ascii);
    const std::string tail = tailTruncated("abcdefghij", 6);
    const std::string middle = middleTruncated("abcdefghij", 7);
    const std::string tiny = tailTruncated("abcdefghij", 2);
    setOutputCharset(TerminalCharset::utf8);
    // The dots count towards the width: three letters and three dots make 6, and two letters on
    // each side of the dots make 7. A width of 2 has room for only two dots.
    EXPECT_EQ(tail, "abc...");
    EXPECT_EQ(middle, "ab...ij");
    EXPECT_EQ(tiny, "..");
    // The ellipsis takes a single cell, so five letters remain instead of three.
    EXPECT_EQ(tailTruncated("abcdefghij", 6), "abcde\u2026");
}

}  // namespace
}  // namespace sablewick

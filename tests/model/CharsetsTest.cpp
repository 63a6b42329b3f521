// CharsetsTest.cpp: text in other charsets decoded to UTF-8, whole or piece by piece,
// and bytes as Base64.
#include "model/Base64.h"
#include "model/Charsets.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace sablewick {
namespace {

using namespace std::string_literals;

TEST(CharsetsTest, DecodesDeclaredCharsets) {
    struct Case {
        const char* charset;
        std::string bytes;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"windows-1252", "\x80\x85\x8A\x91\x92\x93\x94\x96\x97\x99\x9F",
         "\u20AC\u2026\u0160\u2018\u2019\u201C\u201D\u2013\u2014\u2122\u0178"},
        {"windows-1252", "caf\xE9", "caf\u00E9"},
        {"ISO-8859-1", "\xE9\xFF", "\u00E9\u00FF"},
        {"Shift_JIS", "\x93\xFA\x96\x7B\x8C\xEA", "\u65E5\u672C\u8A9E"},
        {"UTF-16LE", "h\0\xE9\0\x3D\xD8\x00\xDE"s, "h\u00E9\U0001F600"},
        {"UTF-16BE", "\0h\0\xE9\xD8\x3D\xDE\x00"s, "h\u00E9\U0001F600"},
        {"UTF-32LE", "\x00\xF6\x01\x00"s, "\U0001F600"},
        // What doesn't decode becomes U+FFFD: an invalid byte, a lone surrogate, a cut end.
        {"UTF-8",
         "a\xFF"
         "b",
         "a\uFFFD"
         "b"},
        {"UTF-16LE",
         "\x3D\xD8"
         "a\0"s,
         "\uFFFD"
         "a"},
        {"UTF-16LE", "a\0b"s, "a\uFFFD"},
        {"Shift_JIS", "a\x93", "a\uFFFD"},
        // Unknown names decode nothing.
        {"x-no-such-charset", "abc", std::nullopt},
        {"", "abc", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        EXPECT_EQ(decodedText(c.bytes, c.charset), c.text);
    }
    EXPECT_EQ(decodedText("abc", "utf-8\0x"s), std::nullopt);
}

// A character split between two pieces, at any byte, decodes as if it came whole.
TEST(CharsetsTest, PiecesSplitAnywhere) {
    struct Case {
        const char* charset;
        std::string bytes;
    };
    const std::string text = "a\U0001F600\u00E9b";
    const Case cases[] = {
        {"UTF-16LE", "a\0\x3D\xD8\x00\xDE\xE9\0b\0"s},
        {"UTF-16BE", "\0a\xD8\x3D\xDE\x00\0\xE9\0b"s},
        {"UTF-32BE", "\0\0\0a\0\x01\xF6\x00\0\0\0\xE9\0\0\0b"s},
        {"Shift_JIS",
         "a\x93\xFA"
         "b"},
        {"UTF-8", text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        const std::string whole = *decodedText(c.bytes, c.charset);
        for (std::size_t first = 0; first <= c.bytes.size(); ++first) {
            for (std::size_t second = first; second <= c.bytes.size(); ++second) {
                auto decoder = CharsetDecoder::open(c.charset);
                ASSERT_NE(decoder, nullptr);
                std::string out;
                decoder->decode(std::string_view(c.bytes).substr(0, first), false, out);
                decoder->decode(std::string_view(c.bytes).substr(first, second - first), false,
                                out);
                decoder->decode(std::string_view(c.bytes).substr(second), true, out);
                EXPECT_EQ(out, whole) << "split at " << first << " and " << second;
            }
        }
    }
    EXPECT_EQ(*decodedText(cases[0].bytes, "UTF-16LE"), text);
}

// The decoder works in blocks of UTF-16: a pair across a block's end stays one character.
TEST(CharsetsTest, SurrogatePairAcrossTheDecodersBlocks) {
    for (const std::size_t before : {8190u, 8191u, 8192u, 16383u}) {
        SCOPED_TRACE(before);
        std::string bytes;
        for (std::size_t i = 0; i < before; ++i) {
            bytes += "\0x"s;
        }
        bytes += "\xD8\x3D\xDE\x00\0b"s;
        const std::string expected = std::string(before, 'x') + "\U0001F600b";
        EXPECT_EQ(decodedText(bytes, "UTF-16BE"), expected);
        auto decoder = CharsetDecoder::open("UTF-16BE");
        std::string out;
        decoder->decode(bytes, false, out);
        decoder->decode({}, true, out);
        EXPECT_EQ(out, expected);
    }
}

TEST(CharsetsTest, Base64OfRFC4648Vectors) {
    struct Case {
        std::string bytes;
        const char* encoded;
    };
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\0"s, "AA=="},
        {"\xFF\xFE\xFD", "//79"},
        {"\xFB\xEF\xBE\x00"s, "++++AA=="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base64Encoded(c.bytes), c.encoded);
    }
}

}  // namespace
}  // namespace sablewick

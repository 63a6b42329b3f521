// BodyKindTest.cpp: which bodies are text in which charset and which are binary, from
// the Content-Type and the first bytes.
#include "actions/BodyKind.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace sablewick {
namespace {

using namespace std::string_literals;

TEST(BodyKindTest, MediaTypeByteOrderMarkCharsetAndBytes) {
    struct Case {
        const char* name;
        std::optional<std::string> contentType;
        std::string head;
        BodyKind kind;
    };
    const auto text = [](std::optional<std::string> charset = std::nullopt, std::size_t bom = 0) {
        return BodyKind{.binary = false, .charset = std::move(charset), .byteOrderMark = bom};
    };
    const BodyKind binary{.binary = true};
    const Case cases[] = {
        // Media types that are never text, whatever the bytes.
        {"PNG", "image/png", "\x89PNG\r\n\x1A\n", binary},
        {"type in capitals, with parameters", " IMAGE/JPEG ; q=1", "plain", binary},
        {"octet stream of text", "application/octet-stream", "hello", binary},
        {"PDF", "application/pdf", "%PDF-1.7", binary},
        {"font", "font/woff2", "wOF2", binary},
        {"SVG is text", "image/svg+xml", "<svg/>", text()},
        {"JSON", "application/json", "[1]", text()},
        {"no type", std::nullopt, "hello", text()},
        {"empty body", "text/plain", "", text()},
        // A byte order mark says more than the label.
        {"UTF-8 BOM", "text/plain", "\xEF\xBB\xBFhi", text(std::nullopt, 3)},
        {"UTF-16LE BOM over a label", "text/plain; charset=iso-8859-1", "\xFF\xFEh\0"s,
         text("UTF-16LE", 2)},
        {"UTF-16BE BOM", std::nullopt, "\xFE\xFF\0h"s, text("UTF-16BE", 2)},
        {"UTF-32LE BOM", std::nullopt, "\xFF\xFE\0\0h\0\0\0"s, text("UTF-32LE", 4)},
        {"UTF-32BE BOM", std::nullopt, "\0\0\xFE\xFF\0\0\0h"s, text("UTF-32BE", 4)},
        // The charset parameter, quoted or not, in any case; latin-1 reads as windows-1252.
        {"latin-1", "text/html; charset=ISO-8859-1", "caf\xE9", text("windows-1252")},
        {"ascii", "text/plain;charset=us-ascii", "x", text("windows-1252")},
        {"quoted UTF-8", "text/plain; charset=\"utf-8\"", "x", text()},
        {"quoted, after another parameter", "text/plain; format=flowed; Charset = \"Shift_JIS\"",
         "\x93\xFA", text("shift_jis")},
        {"empty quoted charset", "text/plain; charset=\"\"", "x", text()},
        {"UTF-16 declared, NUL bytes are text", "text/plain; charset=utf-16le", "h\0i\0"s,
         text("utf-16le")},
        {"latin-1 declared, NUL bytes are not", "text/plain; charset=latin1", "ab\0"s, binary},
        // The pattern of NUL bytes UTF-16 and UTF-32 text starts with.
        {"UTF-16LE by its NULs", "application/json", "[\0001\0]\0"s, text("UTF-16LE")},
        {"UTF-16BE by its NULs", std::nullopt, "\0[\0001\0]"s, text("UTF-16BE")},
        {"UTF-32LE by its NULs", std::nullopt, "[\0\0\0]\0\0\0"s, text("UTF-32LE")},
        {"UTF-32BE by its NULs", std::nullopt, "\0\0\0[\0\0\0]"s, text("UTF-32BE")},
        {"a NUL further on", "text/plain", "abc\0def"s, binary},
        // Bytes that only start like that, and decode to control characters, are not text.
        {"little-endian numbers", std::nullopt, "\x01\0\0\0\x02\0\0\0"s, binary},
        {"a record of shorts", std::nullopt, "\x08\0\x10\0\xFF\xFF"s, binary},
        // Without a declared charset, a few ill-formed bytes are a flaw; more are binary.
        {"one stray byte", std::nullopt, "caf\xE9 au lait", text()},
        {"four stray bytes", std::nullopt,
         "\xFF"
         "a\xFF"
         "b\xFF"
         "c\xFF"
         "d",
         text()},
        {"five stray bytes", std::nullopt,
         "\xFF"
         "a\xFF"
         "b\xFF"
         "c\xFF"
         "d\xFF",
         binary},
        {"many stray bytes", std::nullopt, "\x89\xFF\xFE\x80\x81\x82\x83\x84 abc", binary},
        {"declared charset decodes them", "text/plain; charset=windows-1252",
         "\x89\xFF\xFE\x80\x81\x82\x83\x84", text("windows-1252")},
        // A character cut where the sniffed bytes end is not a flaw.
        {"cut at the sniffed end", std::nullopt, std::string(bodySniffBytes - 1, 'a') + "\xC3\xA9",
         text()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(classifyBody(c.contentType, c.head), c.kind);
    }
}

TEST(BodyKindTest, CharsetParameterAndAnnouncement) {
    EXPECT_EQ(charsetOf("text/plain"), std::nullopt);
    EXPECT_EQ(charsetOf("text/plain; charset=UTF-8"), "UTF-8");
    EXPECT_EQ(charsetOf("text/plain;charset=\"koi8-r\" ; x=y"), "koi8-r");
    EXPECT_EQ(charsetOf("text/plain; notcharset=a; charset=b"), "b");
    EXPECT_EQ(mediaTypeOf(" Text/HTML ; charset=x"), "text/html");
    EXPECT_EQ(binaryAnnouncement("image/png", 34000), "Binary data \u00B7 Image \u00B7 34 KB");
    EXPECT_EQ(binaryAnnouncement("application/zip", 3200),
              "Binary data \u00B7 ZIP archive \u00B7 3 KB");
    EXPECT_EQ(binaryAnnouncement("application/octet-stream", 0), "Binary data \u00B7 0 bytes");
    EXPECT_EQ(binaryAnnouncement(std::nullopt, 5), "Binary data \u00B7 5 bytes");
    EXPECT_EQ(binaryAnnouncement("", 1), "Binary data \u00B7 1 byte");
}

}  // namespace
}  // namespace sablewick

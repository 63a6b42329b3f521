// JSONSizeBoundTest.cpp: the re-indented size bound against a byte-by-byte count and
// the formatter's real output, and recognising JSON text.
#include "json/JSONFormatter.h"
#include "json/JSONScan.h"
#include "json/JSONSizeBound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace sablewick {
namespace {

std::int64_t boundOneByteAtATime(std::string_view json, int width) {
    const std::size_t blockBytes = json.size() / 64 * 64;
    std::int64_t size = 0;
    std::int64_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        const bool isEscaped = escaped;
        escaped = c == '\\' && !isEscaped;
        if (c == '"' && !isEscaped) {
            inString = !inString;
            ++size;
        } else if (inString) {
            ++size;
        } else if (c == '[' || c == '{') {
            size += 2 + width * ++depth;
        } else if (c == ']' || c == '}') {
            size += 2 + width * --depth;
        } else if (c == ',') {
            size += 2 + width * depth;
        } else if (c == ':') {
            size += 2;
        } else if ((c != ' ' && c != '\t' && c != '\n' && c != '\r') || i < blockBytes) {
            ++size;
        }
    }
    return std::max<std::int64_t>(size, 0);
}

// The bound reads 64 bytes at a time with bit masks for strings and escapes; a
// plain byte-by-byte reading must give the same figure, whatever the text, and
// for valid JSON the figure must not be below what prettyJSON gives. (In whole
// 64-byte blocks white space outside strings counts one byte, after them none.)
TEST(JSONSizeBoundTest, SizeBoundMatchesAByteByByteReading) {
    const std::string_view pieces[] = {"\"", "\\", "\\\\", "\\\"", "[", "]",  "{",     "}",
                                       ",",  ":",  " ",    "\n",   "a", "12", "\u00E9"};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 200);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (int i = length(random); i > 0; --i) {
            text += pieces[pick(random)];
        }
        ASSERT_EQ(reindentedSizeBound(text, 2, SIZE_MAX),
                  static_cast<std::size_t>(boundOneByteAtATime(text, 2)))
            << "text: " << text;
    }
    std::string record = R"({"id":1,"s":"a\\\"b[{,:","t":[[1,2],{"k":"v\\"}],"e":[],"o":{}})";
    std::string records = "[" + record;
    for (int i = 0; i < 40; ++i) {
        records.append(",").append(record);
    }
    records += "]";
    for (const std::string& json : {record, records}) {
        const auto pretty = prettyJSON(json, 2);
        ASSERT_TRUE(pretty.has_value());
        const std::size_t exact = reindentedSizeBound(json, 2, SIZE_MAX);
        EXPECT_GE(exact, pretty->size());
        EXPECT_GE(reindentedSizeBound(json, 2, SIZE_MAX, SizeBound::blockwise), exact);
    }
}

TEST(JSONScanTest, RecognisesJSONObjectsAndArrays) {
    EXPECT_TRUE(isJSONText("{}"));
    EXPECT_TRUE(isJSONText(" \n[1, {\"a\": null}]\r\n"));
    EXPECT_TRUE(isJSONText("\u00A0{}\u2028"));
    EXPECT_FALSE(isJSONText("1"));
    EXPECT_FALSE(isJSONText("\"x\""));
    EXPECT_FALSE(isJSONText("{} x"));
    EXPECT_FALSE(isJSONText(""));
}

}  // namespace
}  // namespace sablewick

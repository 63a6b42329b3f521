// PercentEncodingTest.cpp: the query-value set, byte by byte.
#include "model/PercentEncoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace sablewick {
namespace {

TEST(PercentEncodingTest, PercentEncodesQueryValues) {
    struct Case {
        std::string_view text;
        std::string_view encoded;
    };
    const Case cases[] = {
        {"AZaz09-._~!$'()*,;:@/?", "AZaz09-._~!$'()*,;:@/?"},
        {"a b&c=d+e#f", "a%20b%26c%3Dd%2Be%23f"},
        {"%[]\"<>\\^`{|}", "%25%5B%5D%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {std::string_view("\0\x7F\n", 3), "%00%7F%0A"},
        {"\u00E9\U0001F600", "%C3%A9%F0%9F%98%80"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(percentEncodeQueryValue(c.text), c.encoded);
    }
}

}  // namespace
}  // namespace sablewick

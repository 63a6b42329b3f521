// UTF8CheckTest.cpp: the UTF-8 check, fast path and byte by byte, against the
// rules of RFC 3629 at every position in a 64-byte block and against simdjson.
#include "json/UTF8Check.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <random>
#include <string>

namespace sablewick {
namespace {

TEST(UTF8CheckTest, VerdictsHoldAtEveryOffsetOfABlock) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"ASCII", "a", true},
        {"two bytes", "\xC3\xA9", true},
        {"three bytes", "\xE2\x82\xAC", true},
        {"four bytes", "\xF0\x9F\x98\x80", true},
        {"lowest three-byte form", "\xE0\xA0\x80", true},
        {"last before surrogates", "\xED\x9F\xBF", true},
        {"first after surrogates", "\xEE\x80\x80", true},
        {"lowest four-byte form", "\xF0\x90\x80\x80", true},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
        {"stray continuation", "\x80", false},
        {"two continuations after a character", "\xC3\xA9\xA9", false},
        {"lead without continuation",
         "\xC3"
         "a",
         false},
        {"lead at the end", "\xC3", false},
        {"three-byte form cut short", "\xE2\x82", false},
        {"four-byte form cut short", "\xF0\x9F\x98", false},
        {"overlong two-byte C0", "\xC0\xAF", false},
        {"overlong two-byte C1", "\xC1\xBF", false},
        {"overlong three-byte", "\xE0\x9F\xBF", false},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"F5 lead", "\xF5\x80\x80\x80", false},
        {"FF byte", "\xFF", false},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", false},
        {"continuation where the third byte is due",
         "\xE2\x82"
         "a",
         false},
        {"continuation where the fourth byte is due",
         "\xF0\x9F\x98"
         "a",
         false},
    };
    for (const Case& c : cases) {
        // Every position in and across the 64-byte blocks and their two halves,
        // with and without text after it (ASCII and not).
        for (std::size_t offset = 0; offset < 140; ++offset) {
            for (const std::string& after : {std::string(), std::string("xyz"),
                                             std::string(70, 'b'), std::string("\xC3\xA9")}) {
                const std::string text = std::string(offset, 'a') + c.bytes + after;
                const bool expected = c.valid;
                ASSERT_EQ(isUTF8(text), expected) << c.name << " at " << offset;
                ASSERT_EQ(isUTF8ByBytes(text), expected) << c.name << " at " << offset;
            }
        }
    }
    EXPECT_TRUE(isUTF8(""));
    EXPECT_TRUE(isUTF8ByBytes(""));
}

TEST(UTF8CheckTest, AgreesWithSimdjsonOnMutatedText) {
    const std::string pieces[] = {
        "a",  "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\x9F\xBF", "\xF4\x8F\xBF\xBF",
        "\"", "\n"};
    std::mt19937 random(2026);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const std::size_t count = random() % 160;
        for (std::size_t i = 0; i < count; ++i) {
            text += pieces[random() % std::size(pieces)];
        }
        const std::size_t flips = text.empty() ? 0 : random() % 3;
        for (std::size_t i = 0; i < flips; ++i) {
            text[random() % text.size()] = static_cast<char>(random() % 256);
        }
        if (!text.empty() && random() % 4 == 0) {
            text.resize(random() % text.size());
        }
        const bool oracle = simdjson::validate_utf8(text.data(), text.size());
        ASSERT_EQ(isUTF8(text), oracle) << round;
        ASSERT_EQ(isUTF8ByBytes(text), oracle) << round;
    }
}

}  // namespace
}  // namespace sablewick

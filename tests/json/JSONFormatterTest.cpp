// JSONFormatterTest.cpp: re-indenting, validity and the bounded head of JSON text.
#include "json/JSONFormatter.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace sablewick {
namespace {

// Tests three views of the same JSON grammar: prettyJSON re-indents a text or refuses it,
// isValidJSON only judges it, and prettyJSONHead gives the first lines. Tables fix the exact
// output, and simdjson serves as a second opinion on malformed text. Other tests go after the
// limits of memory: deep nesting, a reused buffer, text that ends at an unreadable page, and texts
// longer than the internal buffer. The head is checked against the whole output on generated
// input, so it relies on prettyJSON being right.
struct PrettyCase {
    const char* name;
    std::string input;
    std::optional<std::string> expected;
    int indentWidth = 2;
};

// Joins the copies with nothing between them; zero or fewer times gives an empty string.
std::string repeated(std::string_view piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) {
        s += piece;
    }
    return s;
}

// An expected value of nullopt means the text must be refused. Accepted text may change only in
// the white space between tokens: numbers, escapes, key order and duplicate keys come out as they
// went in, so 1.50 must not become 1.5.
TEST(PrettyJSON, ReindentsValidTextAndRejectsTheRest) {
    const std::vector<PrettyCase> cases = {
        {"empty", "", std::nullopt},
        {"white space only", " \n\t\u00a0\u2028", std::nullopt},
        {"unclosed object", "{", std::nullopt},
        {"trailing comma", "[1,]", std::nullopt},
        {"missing comma", "[1 2]", std::nullopt},
        {"missing colon", "{\"a\" 1}", std::nullopt},
        {"leading zero", "01", std::nullopt},
        {"bad escape", "\"\\x\"", std::nullopt},
        {"raw control character in a string", "\"a\tb\"", std::nullopt},
        {"ill-formed UTF-8 in a string", "\"\xff\"", std::nullopt},
        {"text after the value", "[1]x", std::nullopt},
        {"no-break space between tokens", "[1,\u00a02]", std::nullopt},
        {"truncated literal", "nul", std::nullopt},
        {"top-level number", " 42 ", "42"},
        {"top-level literal", "true", "true"},
        {"top-level string keeps its inner white space", " \"a [ b , c\" \n", "\"a [ b , c\""},
        {"Unicode white space trimmed at both ends", "\u00a0\u3000[1]\u2029\u0085", "[\n  1\n]"},
        {"empty array", "[ ]", "[]"},
        {"empty object with line breaks inside", "{ \n\t }", "{}"},
        {"empty containers in an array", "[[],{}]", "[\n  [],\n  {}\n]"},
        {"mixed nesting", "[1,[2,3],{}]", "[\n  1,\n  [\n    2,\n    3\n  ],\n  {}\n]"},
        {"object members, white space around the colon dropped",
         "{ \"a\" :\t1 , \"b\"\n:\n[ true , null ] }",
         "{\n  \"a\": 1,\n  \"b\": [\n    true,\n    null\n  ]\n}"},
        {"numbers as written, key order and duplicate keys kept",
         "{\"z\":1.50,\"a\":1E+3,\"z\":-0.0e-7}",
         "{\n  \"z\": 1.50,\n  \"a\": 1E+3,\n  \"z\": -0.0e-7\n}"},
        {"escapes and structure bytes inside strings copied verbatim",
         R"({"k\"[,]:{}":"a\"b, c: [d] {e}\\","u":"\u00e9\ud83d\ude00 \/"})",
         "{\n  \"k\\\"[,]:{}\": \"a\\\"b, c: [d] {e}\\\\\",\n"
         "  \"u\": \"\\u00e9\\ud83d\\ude00 \\/\"\n}"},
        {"multi-byte characters copied whole", "[\"é😀\",\"\u2028\"]",
         "[\n  \"é😀\",\n  \"\u2028\"\n]"},
        {"long string crossing many 16-byte blocks",
         "[\"" + repeated("0123456789abcdef\\\"", 9) + "\"]",
         "[\n  \"" + repeated("0123456789abcdef\\\"", 9) + "\"\n]"},
        {"integer beyond 64 bits", "[123456789012345678901234567890]",
         "[\n  123456789012345678901234567890\n]"},
        {"number beyond the double range", "1e400", "1e400"},
        {"escape of an unpaired surrogate", "[\"\\ud800\"]", "[\n  \"\\ud800\"\n]"},
        {"indent width 4", "{\"a\":[1]}", "{\n    \"a\": [\n        1\n    ]\n}", 4},
        {"indent width 0", "{\"a\":[1]}", "{\n\"a\": [\n1\n]\n}", 0},
    };
    for (const PrettyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing optionals covers both kinds of case at once: a refusal equals nullopt, and an
        // accepted text must match byte for byte.
        EXPECT_EQ(prettyJSON(c.input, c.indentWidth), c.expected);
    }
}

// The walk checks the grammar itself; it must agree with an independent parser,
// in its byte loops and in the block copies of long tokens. (simdjson also
// refuses some valid texts; those are covered by the table above.)
TEST(PrettyJSON, AgreesWithAnIndependentParser) {
    const std::string pad(40, 'a');  // makes the next token long enough for the block copies
    // No verdicts are written here, since simdjson supplies them. A text that simdjson refuses
    // although it is valid JSON would fail the test and belongs in the table above.
    const std::vector<std::string> texts = {
        "[}",
        "{]",
        "[1}",
        "{\"a\":1]",
        "{\"a\"}",
        "{,}",
        "[,1]",
        "[1,,2]",
        "{\"a\":1,}",
        "\"a\":1",
        "1 2",
        "[1]]",
        "[[1]",
        "{1:1}",
        "[\"a\":1]",
        "{\"a\"::1}",
        "{\"a\":1:2}",
        "-",
        "--1",
        "1.e5",
        "+1",
        ".5",
        "0x1",
        "01.5",
        "-01",
        "1e+",
        "tru",
        "truee",
        "nul",
        "NaN",
        "Infinity",
        "[1\u00e9]",
        "[\"a\\u12\"]",
        "[\"a\\q\"]",
        "[\"a\x01\"]",
        "[\"a\x7f\"]",
        "[\"\xc3\"]",
        "{\"a\":1 \"b\":2}",
        "[\"" + pad + "\x1f" + pad + "\"]",
        "[\"" + pad + "\\x" + pad + "\"]",
        "[\"" + pad + "\\u00G0" + pad + "\"]",
        "[\"" + pad + "\\u00e9\\\"\\\\" + pad + "\"]",
        "[\"" + pad + "\"," + "1234567890123456789012345678901234567890123456789x]",
        "{\"" + pad + "\" : [\"" + pad + "\"] , \"" + pad + "\" :{\"" + pad + "\":null}}",
        "{\"" + pad + "\" : [\"" + pad + "\"] , \"" + pad + "\" :{\"" + pad + "\"}}",
        "[\"" + pad + "\"" + pad,
        "[" + pad,
        "[\"" + pad + "\\",
    };
    simdjson::dom::parser parser;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        simdjson::dom::element root;
        const bool valid =
            parser.parse(simdjson::padded_string(text)).get(root) == simdjson::SUCCESS;
        // Both entry points are held to the same verdict, so they can't drift apart on what counts
        // as valid.
        EXPECT_EQ(isValidJSON(text), valid);
        EXPECT_EQ(prettyJSON(text, 2).has_value(), valid);
    }
}

TEST(PrettyJSON, OutputMayOutgrowTwiceTheInput) {
    // Deep nesting makes the indentation grow with the square of the depth.
    const int depth = 3000;
    // Written out line by line without the formatter. At depth 3,000 the indentation alone is 3000
    // * 2999 = 8,997,000 bytes on the way in and as many on the way out, so 6,001 bytes of input
    // become 18,012,001.
    std::string expected;
    for (int i = 0; i < depth; ++i) {
        expected += std::string(static_cast<std::size_t>(i) * 2, ' ') + "[\n";
    }
    expected += std::string(depth * 2, ' ') + "1";
    // The index has to be signed: the loop ends when it reaches -1, which an unsigned index can't
    // hold.
    for (int i = depth - 1; i >= 0; --i) {
        expected += "\n" + std::string(static_cast<std::size_t>(i) * 2, ' ') + "]";
    }
    const std::string input = std::string(depth, '[') + "1" + std::string(depth, ']');
    EXPECT_EQ(prettyJSON(input, 2), expected);
}

TEST(PrettyJSON, ReusesTheCallersBuffer) {
    std::string out;
    // 5,001 elements make the buffer far larger than the next result needs, so the second call has
    // no reason to allocate.
    ASSERT_TRUE(prettyJSON("[" + repeated("1,", 5000) + "1]", 2, out));
    const char* buffer = out.data();
    ASSERT_TRUE(prettyJSON("{\"a\":[]}", 2, out));
    EXPECT_EQ(out, "{\n  \"a\": []\n}");
    // The same address means that the capacity was kept. Replacing the string with a new one would
    // lose it and cost an allocation per call.
    EXPECT_EQ(out.data(), buffer);
    // After a refusal the buffer must be empty, so a caller can't mistake the previous text or a
    // half-written one for output.
    EXPECT_FALSE(prettyJSON("[1,]", 2, out));
    EXPECT_EQ(out, "");
}

// Text that ends just before a page that may not be read: validation must not
// read past the text unless the bytes there are readable.
TEST(PrettyJSON, TextEndingAtAnUnreadablePage) {
    const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Two adjoining pages: the text goes at the end of the first, and the second is made
    // unreadable below, so a read that strays into it stops the test with a fault.
    void* mapping =
        mmap(nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    char* pages = static_cast<char*>(mapping);
    ASSERT_EQ(mprotect(pages + pageSize, pageSize, PROT_NONE), 0);
    const std::string json = "{\"a\":[1,2.5e3,\"x\"]}";
    // At gap 0 the text touches the unreadable page; larger gaps leave up to 79 readable bytes
    // behind it, which tries many distances and alignments for block reads.
    for (std::size_t gap = 0; gap < 80; ++gap) {
        SCOPED_TRACE(gap);
        // The text is 19 bytes long, so at gap 1 it starts 20 bytes before the boundary. The last
        // "}" of the previous copy then still stands right behind it, and treating that byte as
        // part of the text would make it invalid.
        char* start = pages + pageSize - gap - json.size();
        std::memcpy(start, json.data(), json.size());
        EXPECT_TRUE(isValidJSON(std::string_view(start, json.size())));
        EXPECT_EQ(prettyJSON(std::string_view(start, json.size()), 2),
                  "{\n  \"a\": [\n    1,\n    2.5e3,\n    \"x\"\n  ]\n}");
    }
    munmap(mapping, 2 * pageSize);
}

// Unlike prettyJSON, which drops Unicode white space at both ends, isValidJSON accepts only the
// four JSON white space characters there, so a leading no-break space is an error. Size limits are
// not part of the grammar: 18446744073709551616, one beyond 64 bits, is valid, and so is an
// escaped surrogate without its partner.
TEST(IsValidJSON, AcceptsTheGrammarWithoutTrimming) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},
        {" \t\r\n1 \t\r\n", true},
        {"\u00a01", false},
        {"1\u2028", false},
        {"{\"a\":{\"b\":[]}}", true},
        {"{\"a\":}", false},
        {"{1:2}", false},
        {"[\"\\ud800\\u0041\"]", true},
        {"[1.]", false},
        {"[.5]", false},
        {"[-]", false},
        {"[1e]", false},
        {"[18446744073709551616]", true},
        {"[-9223372036854775809]", true},
        {"[\"\\u12G4\"]", false},
        {std::string(5000, '[') + std::string(5000, ']'), true},
        {std::string(5000, '[') + std::string(4999, ']'), false},
        {std::string(5000, '[') + "1e999" + std::string(4999, ']') + "}", false},
    };
    for (const auto& [text, valid] : cases) {
        // Shortened, because some texts are about 10,000 brackets long.
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_EQ(isValidJSON(text), valid);
    }
}

// Texts longer than the walk's scratch buffer, with the fault past its first fill,
// and a string longer than the buffer itself.
TEST(IsValidJSON, ChecksTextsLongerThanItsBuffer) {
    // A row takes 31 bytes, so this is 155,001 bytes of good text. It ends after a comma with the
    // array still open, and each check below supplies the ending that makes it valid or not.
    const std::string rows = "[" + repeated("{\"k\": \"value\", \"n\": [1, 2.5]},\n", 5000);
    // Left without its closing quote, so the same string can be finished properly, spoiled by a
    // control character near its end, or left unclosed.
    const std::string longString = "\"" + std::string(200000, 'x');
    EXPECT_TRUE(isValidJSON(rows + "null]"));
    EXPECT_FALSE(isValidJSON(rows + "null,]"));
    EXPECT_FALSE(isValidJSON(rows + "nul]"));
    EXPECT_TRUE(isValidJSON(longString + "\""));
    EXPECT_FALSE(isValidJSON(longString + "\x01\""));
    EXPECT_FALSE(isValidJSON(longString));
}

// Splits at line feeds and drops them. The result has at least one element: an empty text gives
// one empty line, and a final line feed gives an empty last line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (;;) {
        const std::size_t stop = text.find('\n', start);
        // On the last line stop is npos, so the length is far too large; substr cuts it to what is
        // left.
        result.push_back(text.substr(start, stop - start));
        if (stop == std::string::npos) {
            return result;
        }
        start = stop + 1;
    }
}

// Random valid minified-or-spaced JSON with strings that hold structure bytes.
std::string randomJSON(std::mt19937& rng, int depth) {
    // Gives a number from 0 to n - 1. The result of rng() is unsigned, so the remainder can't be
    // negative.
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Adds white space about one time in four, so tokens appear both packed and spaced.
    const auto space = [&] { return pick(4) == 0 ? std::string(" \n") : std::string(); };
    // A string of up to five pieces. The brackets, commas, colons and escaped quotes inside it
    // would upset a walk that took them for structure.
    const auto str = [&] {
        static const char* pieces[] = {"a", "\\\"", "[", "]", ",",    ":",
                                       "{", "}",    " ", "é", "\\\\", "\\u0041"};
        std::string s = "\"";
        for (int i = pick(6); i > 0; --i) {
            // The 12 has to equal the number of pieces above: a larger number would read past the
            // array and a smaller one would leave pieces unused.
            s += pieces[pick(12)];
        }
        return s + "\"";
    };
    // Beyond depth 4 only strings, scalars and empty arrays can be picked, so the recursion stops
    // at depth 5.
    const int kind = depth > 4 ? pick(3) : pick(5);
    if (kind == 0) {
        return str();
    }
    if (kind == 1) {
        static const char* scalars[] = {"0", "-12.5e+3", "true", "false", "null", "1E9"};
        return scalars[pick(6)];
    }
    if (kind == 2) {
        return "[" + space() + "]";
    }
    const bool object = kind == 4;
    std::string s = object ? "{" : "[";
    // One to four members, so a container made here is not empty. The index counts down, and i > 1
    // means another member follows, which keeps a trailing comma out.
    for (int i = pick(4) + 1; i > 0; --i) {
        s += space();
        if (object) {
            s += str() + space() + ":" + space();
        }
        s += randomJSON(rng, depth + 1) + space();
        if (i > 1) {
            s += ",";
        }
    }
    return s + (object ? "}" : "]");
}

TEST(PrettyJSONHead, EqualsTheFirstLinesOfTheWholeText) {
    std::vector<std::string> inputs = {
        "42",      "\"a\"",        "[]",
        "[[],{}]", "[1,[2,3],{}]", "{\"a\" : [ true , {\"b\":null} ] , \"c\":\"x,y\"}"};
    // A fixed seed gives the same inputs on each run of a build, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        inputs.push_back(randomJSON(rng, 0));
    }
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        const std::optional<std::string> whole = prettyJSON(input, 2);
        // The inputs are valid by construction, so a refusal here is a failure of prettyJSON or
        // the generator, and there would be nothing to compare the head with.
        ASSERT_TRUE(whole.has_value());
        const std::vector<std::string> all = lines(*whole);
        // Starts at no lines and goes one past the full count, which covers a cut at each line, an
        // exact fit and a request for more than there is.
        for (std::size_t n = 0; n <= all.size() + 1; ++n) {
            SCOPED_TRACE(n);
            std::string expected;
            for (std::size_t i = 0; i < std::min(n, all.size()); ++i) {
                // The line feed goes before a line, not after it, so a head must not end in one
                // even when more text follows.
                expected += (i == 0 ? "" : "\n") + all[i];
            }
            const PrettyJSONHead head = prettyJSONHead(input, 2, n);
            EXPECT_EQ(head.text, expected);
            // For "[]", which is one line, n = 0 gives empty text with more to come, while n = 1
            // and n = 2 both give "[]" and nothing more.
            EXPECT_EQ(head.hasMore, n < all.size());
        }
    }
}

}  // namespace
}  // namespace sablewick

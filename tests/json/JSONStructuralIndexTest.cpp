// JSONStructuralIndexTest.cpp: every first-stage kernel this CPU runs gives the
// verdicts and counts of the formatter's checking walk (scanJSONByWalk): on a table
// of cases, with tricky bytes on both sides of the 64-byte block edges and the
// 16 KiB window edges, and on generated and mutated documents.
#include "json/JSONScan.h"
#include "json/JSONStructuralIndex.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace sablewick {
namespace {

// A null result from jsonIndexKernel marks a kernel that cannot be used here, so the list, and
// with it the coverage of these tests, depends on the machine.
std::vector<JSONIndexKernel> kernels() {
    std::vector<JSONIndexKernel> all;
    for (auto k : {JSONIndexKernel::portable, JSONIndexKernel::sse2, JSONIndexKernel::avx2}) {
        if (jsonIndexKernel(k) != nullptr) {
            all.push_back(k);
        }
    }
    return all;
}

// The walk's verdict, after checking that scanJSON and every kernel give the same.
JSONScan agreedScan(const std::string& text) {
    // The walk serves as the reference for both the default entry point and each kernel. Agreement
    // alone would miss a mistake they all share, so callers also compare the returned scan with
    // values they know.
    const JSONScan reference = scanJSONByWalk(text);
    // These checks must be EXPECT and not ASSERT, because a fatal assertion returns without a
    // value and does not compile in a function that returns one.
    EXPECT_EQ(scanJSON(text), reference) << text;
    for (JSONIndexKernel k : kernels()) {
        EXPECT_EQ(scanJSONWith(text, k), reference)
            << "kernel " << static_cast<int>(k) << ": " << text;
    }
    return reference;
}

TEST(JSONStructuralIndex, KernelsAndWalkGiveTheseVerdicts) {
    // With no kernels the loop in agreedScan would run zero times and pass without testing any.
    ASSERT_FALSE(kernels().empty());
    // At 200000 bytes this nests deeply and also spans more than twelve windows of 16 KiB.
    const std::string deepArrays = std::string(100000, '[') + std::string(100000, ']');
    // Each level opens with the five bytes {"k": and closes with one, so 20000 levels around the 0
    // give 120001 bytes in which keys, colons and closers must all pair up.
    const std::string deepObjects = [] {
        std::string s;
        for (int i = 0; i < 20000; ++i) {
            s += "{\"k\":";
        }
        s += "0";
        return s + std::string(20000, '}');
    }();
    struct Case {
        std::string text;
        bool valid;
        std::optional<std::int64_t> count;
    };
    const std::vector<Case> cases = {
        {"", false, std::nullopt},
        {" \t\r\n", false, std::nullopt},
        {"0", true, std::nullopt},
        {"-0", true, std::nullopt},
        {"-0.0e-0", true, std::nullopt},
        {" 1e400 ", true, std::nullopt},
        {"[1E+400,-1e-400,1.5e308]", true, 3},
        {"[" + std::string(100, '9') + "]", true, 1},
        {"-" + std::string(40, '1') + "." + std::string(40, '2') + "e" + std::string(40, '3'), true,
         std::nullopt},
        {"[00]", false, std::nullopt},
        {"[-01]", false, std::nullopt},
        {"[1.e5]", false, std::nullopt},
        {"[1e]", false, std::nullopt},
        {"[-]", false, std::nullopt},
        {"[--1]", false, std::nullopt},
        {"[1-2]", false, std::nullopt},
        {"[+1]", false, std::nullopt},
        {"[1.5.5]", false, std::nullopt},
        {"[1e5e5]", false, std::nullopt},
        {"[Infinity]", false, std::nullopt},
        {"true", true, std::nullopt},
        {"[true,false,null]", true, 3},
        {"[tru]", false, std::nullopt},
        {"[nulll]", false, std::nullopt},
        {"[true1]", false, std::nullopt},
        {"\"\"", true, std::nullopt},
        {R"(["\"\\\/\b\f\n\r\t\u0000\uFFFF\uabcd"])", true, 1},
        {R"(["\ud800", "\udc00\ud800", "\uDBFF"])", true, 3},
        {R"(["\a"])", false, std::nullopt},
        {R"(["\U0041"])", false, std::nullopt},
        {R"(["\u004"])", false, std::nullopt},
        {R"(["\u00G0"])", false, std::nullopt},
        {"[\"\\", false, std::nullopt},
        {"[\"\\u12", false, std::nullopt},
        {"[\"a\x1f\"]", false, std::nullopt},
        {std::string("[\"a\0\"]", 5), false, std::nullopt},
        {"[\"a\x7f\"]", true, 1},
        {"[\"\\\x01\"]", false, std::nullopt},
        {"[1,\x01 2]", false, std::nullopt},
        {"\xEF\xBB\xBF{}", false, std::nullopt},
        {"[\"\xF0\x9F\x98\x80\xE2\x82\xAC\xC3\xA9\"]", true, 1},
        {"[\"\xED\xA0\x80\"]", false, std::nullopt},
        {"[\"\xF4\x90\x80\x80\"]", false, std::nullopt},
        {"[\"\xC3\"]", false, std::nullopt},
        {"[\"\x80\"]", false, std::nullopt},
        {"[\xC3\xA9]", false, std::nullopt},
        {"{\"a\":1,\"b\":[1,2],\"c\":{}}", true, std::nullopt},
        {"[{},[],\"\",0,[[]]]", true, 5},
        {"[ ]", true, 0},
        {"{\"a\"}", false, std::nullopt},
        {"{\"a\":}", false, std::nullopt},
        {"{\"a\":1,}", false, std::nullopt},
        {"{\"a\":1 \"b\":2}", false, std::nullopt},
        {"{\"a\"::1}", false, std::nullopt},
        {"{\"a\":1:2}", false, std::nullopt},
        {"{\"a\",\"b\"}", false, std::nullopt},
        {"[\"a\":1]", false, std::nullopt},
        {"[1]]", false, std::nullopt},
        {"[[1]", false, std::nullopt},
        {"1 2", false, std::nullopt},
        {"{}{}", false, std::nullopt},
        {"\"a\"\"b\"", false, std::nullopt},
        {"1,", false, std::nullopt},
        {":", false, std::nullopt},
        {deepArrays, true, 1},
        {deepArrays.substr(1), false, std::nullopt},
        {deepObjects, true, std::nullopt},
        {deepObjects + "}", false, std::nullopt},
    };
    for (const Case& c : cases) {
        // The trace is cut to 80 bytes because the deep texts run to 200000.
        SCOPED_TRACE(c.text.substr(0, 80));
        const JSONScan scan = agreedScan(c.text);
        EXPECT_EQ(scan.isValid, c.valid);
        EXPECT_EQ(scan.arrayCount, c.count);
    }
}

// Each fragment placed so that it starts at each offset around the first two block
// edges (64, 128) and a window edge (16384): inside a string, or as an array element.
TEST(JSONStructuralIndex, TrickyBytesAtBlockAndWindowEdges) {
    // The valid field is the verdict for the fragment with its array, and its string if it has
    // one, properly closed.
    struct Fragment {
        std::string text;
        bool inString;
        bool valid;
    };
    // Runs of backslashes test the pairing of escapes across an edge. Three and a quote are one
    // pair and an escaped quote, which is valid; an odd run at the end escapes the closing quote,
    // so the string never ends.
    const std::vector<Fragment> fragments = {
        {"\\\"", true, true},
        {"\\\\", true, true},
        {"\\\\\\\"", true, true},
        {"\\\\\\\\\\\\\\", true, false},
        {"\\u00e9\\uD83D\\uDE00", true, true},
        {"\\u00e", true, false},
        {"\\x", true, false},
        {"\x01", true, false},
        {"\t", true, false},
        {"\xC3\xA9", true, true},
        {"\xE2\x82\xAC", true, true},
        {"\xF0\x9F\x98\x80", true, true},
        {"\x80", true, false},
        {"\xE2\x82", true, false},
        {"\xC0\xAF", true, false},
        {"\xED\xA0\x80", true, false},
        {"\xF0\x9F\x98\x80\x80", true, false},
        {"12345.678e+9", false, true},
        {"-0", false, true},
        {"01", false, false},
        {"1.", false, false},
        {"true", false, true},
        {"nul", false, false},
        {"\"a\\\"b\"", false, true},
        {"\"\"", false, true},
        {"{\"k\":[1,{}]}", false, true},
        {"{\"k\" 1}", false, false},
    };
    for (const std::size_t edge : {std::size_t{64}, std::size_t{128}, std::size_t{16384}}) {
        // For the edge at 64 the starts are 62 to 66, so a fragment of several bytes is split at
        // different points, ends at the edge or begins just after it.
        for (std::size_t at = edge - 2; at <= edge + 2; ++at) {
            for (const Fragment& f : fragments) {
                SCOPED_TRACE(testing::Message() << "offset " << at << ": " << f.text);
                // "[" and, in a string, the opening quote come before the padding.
                const std::size_t lead = f.inString ? 2 : 1;
                // For a string at offset 62, two lead bytes and 60 letters come first. Outside
                // strings the padding is spaces, which leave the array with just the fragment as
                // its element.
                std::string text = f.inString ? "[\"" + std::string(at - lead, 'a') + f.text + "\"]"
                                              : "[" + std::string(at - lead, ' ') + f.text + "]";
                // This guards the padding arithmetic: if the fragment were misplaced, the test
                // would pass without touching the edge.
                ASSERT_EQ(text.compare(at, f.text.size(), f.text), 0);
                const JSONScan scan = agreedScan(text);
                EXPECT_EQ(scan.isValid, f.valid);
                // The same fragment ending the text, with nothing after it.
                text.resize(at + f.text.size());
                // Even a valid fragment must now be refused, since the outer array is never
                // closed. What is really tested is that all scans agree when the input stops right
                // there.
                EXPECT_FALSE(agreedScan(text).isValid);
            }
        }
    }
}

// A random document of the grammar's every kind of value, nested up to `depth`.
void appendValue(std::string& out, std::mt19937& random, int depth) {
    // The bound n must be at least 1, as it is used as a modulus.
    const auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    static const char* const scalars[] = {
        "0",
        "-0",
        "12",
        "-3.25",
        "6.02e23",
        "1E-7",
        "true",
        "null",
        "false",
        "1e400",
        "123456789012345678901234567890",
        "\"\"",
        "\"ab\"",
        "\"\\\"\\\\\"",
        "\"\\u00e9\\ud800 \xC3\xA9\xE2\x82\xAC\"",
    };
    // Kinds 0 and 1 are containers, 2 is a long string and 3 to 5 are scalars. At depth 0 the draw
    // is 2 to 5, so no container can be chosen and the recursion ends.
    const unsigned kind = depth > 0 ? pick(6) : 2 + pick(4);
    const auto space = [&] {
        // The empty string is listed twice, so a third of the gaps have no white space.
        static const char* const spaces[] = {"", "", " ", "\n  ", "\t", "\r\n"};
        out += spaces[pick(6)];
    };
    if (kind == 0 || kind == 1) {
        const bool object = kind == 0;
        out += object ? '{' : '[';
        // There are 0 to 4 members, and 0 gives an empty container.
        const unsigned n = pick(5);
        for (unsigned i = 0; i < n; ++i) {
            if (i > 0) {
                out += ',';
            }
            space();
            if (object) {
                // Keys can repeat within an object, which the grammar allows.
                out += "\"k" + std::to_string(pick(100)) + "\"";
                space();
                out += ':';
                space();
            }
            appendValue(out, random, depth - 1);
            space();
        }
        out += object ? '}' : ']';
    } else if (kind == 2) {
        // A long string, to cross blocks with escapes and multi-byte characters.
        out += '"';
        const unsigned n = pick(200);
        for (unsigned i = 0; i < n; ++i) {
            static const char* const pieces[] = {
                "a", "bc", " ", "\\\\", "\\\"", "\\n", "\\u12aB", "\xC3\xA9", "\xF0\x9F\x98\x80"};
            // The 9 must match the number of pieces above. Pieces are added whole, so no escape or
            // multi-byte character is cut and the string stays valid.
            out += pieces[pick(9)];
        }
        out += '"';
    } else {
        out += scalars[pick(std::size(scalars))];
    }
}

TEST(JSONStructuralIndex, KernelsAgreeWithTheWalkOnGeneratedAndMutatedDocuments) {
    std::mt19937 random(20261217);
    // Besides structural characters this has lone continuation bytes and the lead bytes of two-,
    // three- and four-byte characters, so edits also break the UTF-8.
    static const char alphabetBytes[] =
        "{}[]:,\"\\ \t\n\r0123456789-+.eEtrufalsn/ux\x01\x1f\x7f\x80\xBF\xC3\xA9\xE2\xED\xF0\xF4";
    const std::string alphabet(alphabetBytes, sizeof alphabetBytes - 1);
    // Both totals count documents after the edits, so a round that draws no edits adds to the
    // valid ones.
    int valid = 0;
    int invalid = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string document;
        // Every fiftieth round builds a far longer document of 400 items; the others have 1 to 8.
        const int items = round % 50 == 0 ? 400 : 1 + static_cast<int>(random() % 8);
        document += '[';
        for (int i = 0; i < items; ++i) {
            if (i > 0) {
                document += ',';
            }
            appendValue(document, random, 4);
        }
        document += ']';
        // The commas at the top level are written by this loop alone, so the count must equal
        // items however deep the values nest.
        ASSERT_EQ(agreedScan(document), (JSONScan{true, items})) << document;
        // Zero edits are drawn about once in four, which alone gives some 750 valid documents in
        // 3000 rounds.
        const int edits = static_cast<int>(random() % 4);
        // The emptiness check comes before each edit because a cut at offset 0 leaves nothing, and
        // the next draw would then take a remainder by zero.
        for (int e = 0; e < edits && !document.empty(); ++e) {
            const std::size_t at = random() % document.size();
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 4) {
                case 0:
                    document[at] = c;
                    break;
                case 1:
                    document.insert(at, 1, c);
                    break;
                case 2:
                    document.erase(at, 1);
                    break;
                default:
                    document.resize(at);  // cut short
            }
        }
        // A document cut down to nothing is left out of both totals; the table of cases already
        // has the empty text.
        if (document.empty()) {
            continue;
        }
        (agreedScan(document).isValid ? valid : invalid) += 1;
    }
    // Both verdicts must have been put to the test.
    EXPECT_GT(valid, 500);
    EXPECT_GT(invalid, 500);
}

}  // namespace
}  // namespace sablewick

// JSONStreamScanTest.cpp: the streaming scan gives, for every way of cutting a
// body into pieces, what the one-shot checks of a run summary give on the whole
// body; and the head of a prefix of valid JSON shows the lines of the whole text.
#include "json/JSONFormatter.h"
#include "json/JSONScan.h"
#include "json/JSONStreamScan.h"
#include "model/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace sablewick {
namespace {

bool onlyJSONSpace(std::string_view s) {
    return s.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

// The verdict from the whole body, the way the run summary reaches each part.
JSONStreamVerdict oneShotVerdict(std::string_view body) {
    JSONStreamVerdict verdict;
    const std::string_view trimmed = text::trimWhitespaceAndNewlines(body);
    if (!trimmed.empty()) {
        verdict.firstCharacter = trimmed.front();
    }
    verdict.scan = scanJSON(trimmed);
    verdict.isUTF8 = text::isValidUTF8(body);
    const std::string repaired = text::repairUTF8(body);
    const std::string_view repairedTrimmed = text::trimWhitespaceAndNewlines(repaired);
    verdict.isValidRepaired = scanJSON(repairedTrimmed).isValid;
    if (verdict.isValidRepaired) {
        const auto before = static_cast<std::size_t>(trimmed.data() - body.data());
        verdict.trimmedEndsAreJSONSpace = onlyJSONSpace(body.substr(0, before)) &&
                                          onlyJSONSpace(body.substr(before + trimmed.size()));
        const auto pretty = prettyJSON(verdict.scan.isValid ? trimmed : repairedTrimmed, 2);
        const auto lines = std::count(pretty->begin(), pretty->end(), '\n') + 1;
        verdict.prettyLineCount =
            static_cast<int>(std::min<std::ptrdiff_t>(lines, JSONStreamVerdict::lineCountLimit));
    }
    return verdict;
}

JSONStreamVerdict streamed(std::string_view body, const std::vector<std::size_t>& cuts) {
    JSONStreamScan scan;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        scan.feed(body.substr(from, cut - from));
        from = cut;
    }
    scan.feed(body.substr(from));
    return scan.finish();
}

std::string printable(std::string_view s) {
    std::string out;
    for (unsigned char c : s.substr(0, 200)) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15];
        }
    }
    return out;
}

// Compares with the one-shot verdict for the whole body, for every single cut,
// byte by byte, and for pieces of sizes around the 64-byte block.
void expectSameAsOneShot(const std::string& body) {
    const JSONStreamVerdict expected = oneShotVerdict(body);
    EXPECT_EQ(streamed(body, {}), expected) << printable(body);
    const std::size_t step = body.size() <= 400 ? 1 : body.size() / 97 + 1;
    for (std::size_t cut = 0; cut <= body.size(); cut += step) {
        EXPECT_EQ(streamed(body, {cut}), expected) << printable(body) << " cut at " << cut;
    }
    for (std::size_t size : {1, 2, 3, 63, 64, 65, 4096}) {
        if (size == 1 && body.size() > 100000) {
            continue;
        }
        std::vector<std::size_t> cuts;
        for (std::size_t cut = size; cut < body.size(); cut += size) {
            cuts.push_back(cut);
        }
        EXPECT_EQ(streamed(body, cuts), expected) << printable(body) << " pieces of " << size;
    }
}

// `filler` bytes of JSON white space and then `s`, so that `s` starts at `at`.
std::string placedAt(std::size_t at, const std::string& s) {
    return std::string(at, ' ') + s;
}

TEST(JSONStreamScan, AgreesWithTheOneShotChecksOnEdgeCases) {
    const std::vector<std::string> cases = {
        // Nothing, or only white space of both kinds.
        "",
        " \t\r\n",
        "\xC2\xA0",
        "\xE3\x80\x80\xE2\x80\xA8\xC2\x85\x0B\x0C",
        // Unicode white space around values: trimmed, but not JSON white space.
        "\xC2\xA0[1,2]\xE2\x80\xA8",
        " [1, 2] \r\n",
        "\xE3\x80\x80\"a\"\xE3\x80\x80",
        "1\xC2\xA0",
        "true\xE2\x80\xA9",
        "[1]\x0B",
        "[1] \xC2",
        "[1]\xC2\xA0x",
        "[1,\xC2\xA0 2]",
        "[1,\x0B"
        "2]",
        "\xEF\xBB\xBF{}",
        // Ill-formed UTF-8 inside strings (valid once repaired) and outside.
        "[\"\xC3\xA9\xF0\x9F\x98\x80\"]",
        "[\"\xFF\"]",
        "[\"\xE2\x82\"]",
        "[\"\xED\xA0\x80\"]",
        "[\"\xF0\x9F\x98\"] ",
        "\xFF[1]",
        "[1]\xFF",
        "[1\xFF]",
        "[\xC3\xA9]",
        "\xC2[1]",
        "\"\xC2",
        // Escapes.
        R"(["\"\\\/\b\f\n\r\t\u0000\uFFFF\uabcd"])",
        R"(["\ud83d\ude00", "\ud800", "\udc00\ud800"])",
        R"(["\u004"])",
        R"(["\u00G0"])",
        R"(["\x"])",
        "[\"\\",
        "\"\\u12",
        "\"\\\\\"",
        "[\"a\x01\"]",
        "[\"\t\"]",
        // Numbers and literals.
        "0",
        "-0",
        "-0.0e-0",
        "01",
        "1.",
        "1e",
        "-",
        "[1E+400,-1e-400,1.5e308]",
        "123456789012345678901234567890",
        "[1 2]",
        "1 2",
        "[1.5.5]",
        "[-01]",
        "[+1]",
        "true",
        "tru",
        "truex",
        "nul",
        "[true,false,null]",
        "[nulll]",
        "[true1]",
        "[1,\"a\"1]",
        // Containers.
        "{\"a\":1,\"b\":[1,2],\"c\":{}}",
        "[{},[],\"\",0,[[]]]",
        "[ ]",
        "{ }",
        "{\"a\" 1}",
        "{,}",
        "[,]",
        "[1,]",
        "{\"a\":1,}",
        "[}",
        "{]",
        "[1]]",
        "[[1]",
        "{}{}",
        "\"a\"\"b\"",
        "[1] x",
        ":",
        std::string(3000, '[') + std::string(3000, ']'),
        std::string(3000, '[') + std::string(2999, ']'),
        // Tokens across 64-byte blocks.
        placedAt(60, "[\"\\u00e9\", \"\\ud83d\\ude00\"]"),
        placedAt(62, "\"\\u12G4\""),
        placedAt(61, "[true, false, null, 12345.678e-9]"),
        placedAt(63, "\"\xF0\x9F\x98\x80\""),
        "[" + std::string(200, '9') + "]",
        "[-" + std::string(100, '1') + "." + std::string(100, '2') + "e" + std::string(100, '3') +
            "]",
        std::string(150, '7'),
        std::string(150, '7') + "x",
        "[\"" + std::string(300, 'a') + "\\\"" + std::string(100, 'b') + "\"]",
        "\"" + std::string(127, 'a') + "\"",
        "\"" + std::string(126, 'a'),
    };
    for (const std::string& body : cases) {
        expectSameAsOneShot(body);
    }
}

TEST(JSONStreamScan, AgreesOnBodiesLongerThanAWindow) {
    // More than 16 KiB: windows of the kernel, long lines counted past the limit.
    std::string array = "[";
    for (int i = 0; i < 5000; ++i) {
        array += i == 0 ? "" : ",";
        array += "{\"id\":" + std::to_string(i) + ",\"name\":\"caf\xC3\xA9 \\u00e9\",\"ok\":true}";
    }
    array += "]";
    expectSameAsOneShot(array);
    expectSameAsOneShot(" \xC2\xA0" + array + "\n\xE3\x80\x80");
    std::string broken = array;
    broken[broken.size() / 2] = '\x01';
    expectSameAsOneShot(broken);
    // A number far longer than a window, whole and cut short.
    const std::string number = "-1." + std::string(100000, '5') + "e+7";
    expectSameAsOneShot(number);
    expectSameAsOneShot("[" + number + "]");
    expectSameAsOneShot("[" + number + "e]");
}

TEST(JSONStreamScan, GivesTheFirstCharacterAsSoonAsItIsKnown) {
    JSONStreamScan scan;
    scan.feed(" \xC2");
    EXPECT_EQ(scan.firstCharacter(), std::nullopt);  // maybe a no-break space
    scan.feed("\xA0\xE3\x80");
    EXPECT_EQ(scan.firstCharacter(), std::nullopt);
    scan.feed("\x80{");
    EXPECT_EQ(scan.firstCharacter(), '{');
    scan.abandon();
    scan.feed("\"never checked");
    EXPECT_EQ(scan.finish().firstCharacter, '{');
}

TEST(PrettyJSONHeadOfPrefix, ShowsTheLinesOfTheWholeText) {
    const std::vector<std::string> texts = {
        R"({"a": [1, 2, {"b": []}], "c": {"d": "caf\u00e9 é 😀", "e": [ ]}, "f": null})",
        R"([[], {}, [1], {"x": true}, "a\"b", -1.5e+3])",
        "[" + std::string(40, '[') + std::string(40, ']') + "]",
        R"("only a string with ü")",
        "12345",
    };
    for (const std::string& text : texts) {
        for (std::size_t maxLines : {1, 3, 14}) {
            const PrettyJSONHead whole = prettyJSONHead(text, 2, maxLines);
            for (std::size_t size = 0; size <= text.size(); ++size) {
                const PrettyJSONHead head =
                    prettyJSONHeadOfPrefix(text.substr(0, size), 2, maxLines);
                EXPECT_TRUE(whole.text.starts_with(head.text))
                    << text.substr(0, size) << " gives " << head.text;
                EXPECT_TRUE(text::isValidUTF8(head.text)) << head.text;
                if (head.hasMore) {
                    EXPECT_EQ(head, whole) << text.substr(0, size);
                }
            }
            EXPECT_EQ(prettyJSONHeadOfPrefix(text, 2, maxLines), whole) << text;
        }
    }
}

}  // namespace
}  // namespace sablewick

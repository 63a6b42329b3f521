// HighlightingTest.cpp: JSON token colouring, checked against ICU's matches.
#include "json/JSONFormatter.h"
#include "presentation/Highlighting.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace sablewick {

// Compares tokenMatches with tokenMatchesICU, range for range, over handpicked, random and
// exhaustive UTF-16 texts, and tokenRuns by the kind it leaves on each code unit. Random JSON also
// passes through prettyJSON, with the helpers utf8 and utf16 converting on the way in and out. The
// later tests look at the styled result: the colour of each code unit, runs without gaps, the
// length limit and the preview's own base colour. This printer stands outside the unnamed
// namespace so that GoogleTest can find it through its argument's type and show ranges readably.
void PrintTo(const TokenRange& range, std::ostream* os) {
    *os << "{" << range.start << "+" << range.length << " kind " << static_cast<int>(range.kind)
        << "}";
}

namespace {

constexpr JSONTokenKind number = JSONTokenKind::numberToken;
constexpr JSONTokenKind keyword = JSONTokenKind::keywordToken;
// Within this namespace the bare name string is a token kind, so the type has to be written
// std::string.
constexpr JSONTokenKind string = JSONTokenKind::stringToken;
constexpr JSONTokenKind key = JSONTokenKind::keyToken;

// Unpaired surrogates, which a literal cannot spell.
const std::u16string lead(1, static_cast<char16_t>(0xD800));
const std::u16string trail(1, static_cast<char16_t>(0xDC00));

// Makes a text readable in a failure trace. It works by code unit, so a character outside the BMP
// shows as two escapes and an unpaired surrogate still shows as one.
std::string describe(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            // An escape takes six characters and the terminator, which fits.
            char buf[12];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

// The kind of every code unit after applying the matches in order.
std::vector<std::optional<JSONTokenKind>> painted(std::size_t size,
                                                  const std::vector<TokenRange>& matches) {
    // Units that no match covers stay empty, which is how uncoloured text compares equal.
    std::vector<std::optional<JSONTokenKind>> kinds(size);
    for (const TokenRange& m : matches) {
        for (std::size_t i = m.start; i < m.start + m.length; ++i) {
            // Where matches overlap, the later one wins, so the order of the list matters here and
            // not just its contents. Each match must end within size, as nothing checks the index.
            kinds[i] = m.kind;
        }
    }
    return kinds;
}

// Asks for two kinds of agreement: tokenMatches must give the same ranges in the same order as
// ICU, while tokenRuns need only paint the text the same way. The ASSERT leaves this function
// alone, so the callers with long loops ask HasFatalFailure to stop at the first bad text.
void expectSameAsICU(std::u16string_view text) {
    SCOPED_TRACE(describe(text));
    const std::vector<TokenRange> reference = tokenMatchesICU(text);
    ASSERT_EQ(tokenMatches(text), reference);
    const std::vector<TokenRange> runs = tokenRuns(text);
    // Runs may be divided differently from the matches they come from, so the two are compared
    // after painting.
    EXPECT_EQ(painted(text.size(), runs), painted(text.size(), reference));
    for (std::size_t i = 1; i < runs.size(); ++i) {
        // Runs must be in order and must not overlap, and neighbours of one kind must be joined:
        // 0+2 followed by 2+3 is allowed only if the kinds differ.
        const bool touching = runs[i - 1].start + runs[i - 1].length == runs[i].start;
        EXPECT_TRUE(runs[i - 1].start + runs[i - 1].length <= runs[i].start);
        EXPECT_FALSE(touching && runs[i - 1].kind == runs[i].kind);
    }
}

TEST(TokenMatches, AgreeWithICUOnTrickyTexts) {
    // The neighbours of a token matter as much as the token, hence the digits of other scripts,
    // combining marks, joiners and line separators beside it. In the row of escaped quotes, one or
    // three backslashes keep a quote inside the string, while two let it close.
    const std::vector<std::u16string> texts = {
        u"",
        u"42",
        u"[42, -3, 1.5e+3, 2E-2, 7.e3, -, -x, 1.]",
        u"{\"a\":1,\"b\" :\t-2.50,\"c\"\u00a0: 3}",
        u"x1 a,1 a:1 a[1 {1 (1 \u30001 \u20281 \u00851 \u000b1",
        u"[\uff11\uff12, \u0661\u0662.\u0663, 1\U0001D7CE, \U0001D7CF2, 3e\U0001D7D0]",
        u"true false null truex xtrue true_ true1 _null nulll tru fals",
        u"true\u0301 \u0301true true\u200d \u200dtrue \u00adtrue true\u00ad \u00e9true true\u00e9",
        u"\U0001D400true true\U0001D400 \U00010000null null\U00010000",
        u"[true,false,null,\"true\",{\"true\":true}]",
        u"\"a\\\"b\" \"c\\\\\" \"d\\\\\\\"e\" \"\\u00e9\"",
        u"\"unterminated",
        u"\"a\\\nb\" \"c\"",
        u"\"a\\\r\nb\" \"c\": 1",
        u"\"a\\\u2028\" \"b\\\u2029\" \"c\\\u0085\" \"d\\\u000b\" \"e\\\u000c\" : 2",
        u"\"a\\\U0001F600\" \"\U0001F600\": 1",
        u"\"a\" \"b\" \"c\": \"d\"",
        u"\"k\" \n\t : \"v\" , \"k2\"\u3000:\"v2\"",
        u"\"x\\",
        u"\\\"a\" : 1",
        u"\"" + lead + u"\" \"" + trail + u"\": " + lead + u" 1 " + trail,
        u"{\n  \"a\": [\n    1,\n    \"s\"\n  ],\n  \"b\": null\n}",
        u":-1:--1:-1.5.5:1e5e5",
        u"1 2 3",
        u"\"\"\"\"\":\"\"",
        u"[\n  \"cut short\u2026\n  },\n  \"k\": \"v\"\n]",
        u"\"a\n\" \"b\"\n: 1",
    };
    for (const std::u16string& text : texts) {
        expectSameAsICU(text);
    }
}

// Random texts from pieces that stress each rule's corners.
std::u16string randomSoup(std::mt19937& rng) {
    // The quote is listed twice, so it is drawn twice as often as any other piece and strings open
    // and close more often.
    static const std::vector<std::u16string> pieces = {
        u"\"",     u"\"",    u"\\",     u"\\\"",       u"\\\\",       u":",          u" : ",
        u",",      u"[",     u"]",      u"{",          u"}",          u" ",          u"\n",
        u"\r\n",   u"\t",    u"\u00a0", u"\u3000",     u"\u2028",     u"\u0085",     u"\u000b",
        u"1",      u"23",    u"-",      u"-4",         u".",          u".5",         u"e",
        u"E+",     u"e-7",   u"\uff18", u"\U0001D7D9", u"true",       u"false",      u"null",
        u"x",      u"_",     u"\u00e9", u"\u0301",     u"\u200d",     u"\u00ad",     u"\U0001F600",
        lead,      trail,    u"a1",     u"ab",         u"\U0001D400", u"\U000E0100", u"\U000E0001",
        u"\u0660", u"\ufeff"};
    std::u16string text;
    // Gives 0 to 39 pieces, so the empty text turns up as well.
    const int count = static_cast<int>(rng() % 40);
    for (int i = 0; i < count; ++i) {
        text += pieces[rng() % pieces.size()];
    }
    return text;
}

// Builds one well-formed JSON value without spaces between tokens, calling itself for the members
// of arrays and objects. The result has to be valid, because the caller asserts that prettyJSON
// accepts it; a new piece must therefore be legal inside a JSON string, and a new scalar a whole
// JSON value.
std::u16string randomValue(std::mt19937& rng, int depth) {
    const auto pick = [&](unsigned n) { return rng() % n; };
    static const std::vector<std::u16string> stringPieces = {
        u"a",          u"b c",  u"\\\"", u"\\\\",  u"\\n", u"\\u00e9", u"é",
        u"\U0001F600", u"true", u"12",   u"[1,2]", u": x", u"\u2028",  u"\\/"};
    static const std::vector<std::u16string> scalars = {
        u"0", u"-1", u"12.5", u"-0.5e-3", u"1E+9", u"true", u"false", u"null", u"3.14159"};
    const auto str = [&] {
        std::u16string s = u"\"";
        // Zero to four pieces, so empty strings and empty keys occur, and an object may repeat a
        // key.
        for (unsigned i = pick(5); i > 0; --i) {
            s += stringPieces[pick(static_cast<unsigned>(stringPieces.size()))];
        }
        return s + u"\"";
    };
    // From depth 4 on only strings and scalars are picked. This ends the recursion and limits the
    // nesting to four containers.
    const unsigned kind = depth > 3 ? pick(2) : pick(4);
    if (kind == 0) {
        return str();
    }
    if (kind == 1) {
        return scalars[pick(static_cast<unsigned>(scalars.size()))];
    }
    const bool object = kind == 3;
    std::u16string s = object ? u"{" : u"[";
    // Counting down makes the comma test simple: with three members, i is 3, 2 and 1, and a comma
    // follows the first two only.
    for (unsigned i = pick(4); i > 0; --i) {
        if (object) {
            s += str() + u":";
        }
        s += randomValue(rng, depth + 1);
        if (i > 1) {
            s += u",";
        }
    }
    return s + (object ? u"}" : u"]");
}

// Borrows the decoding that highlightedPreview does and drops its colours.
std::u16string utf16(const std::string& utf8) {
    return highlightedPreview(std::string_view(utf8)).text;
}

// Encodes UTF-16 as UTF-8 by hand. Surrogates are expected in pairs, as randomValue produces them;
// one without a partner would go through the three-byte branch, which is not valid UTF-8.
std::string utf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The increment inside the
            // expression steps over the trail unit, which would otherwise be encoded again.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // U+00E9 becomes 0xC3 from its upper bits and 0xA9 from its low six.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

TEST(TokenMatches, AgreeWithICUOnGeneratedTexts) {
    // The seed is fixed and the generators take remainders of the raw numbers instead of using
    // library distributions, so each run tries the same texts and a failure can be repeated.
    std::mt19937 rng(2024);
    for (int i = 0; i < 3000; ++i) {
        expectSameAsICU(randomSoup(rng));
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
    for (int i = 0; i < 300; ++i) {
        const std::u16string minified = randomValue(rng, 0);
        expectSameAsICU(minified);
        // Pretty-printed, and cut at a random place (an unterminated string).
        const std::optional<std::string> pretty = prettyJSON(utf8(minified), 2);
        ASSERT_TRUE(pretty.has_value()) << utf8(minified);
        const std::u16string text = utf16(*pretty);
        expectSameAsICU(text);
        // The added 1 lets the cut fall anywhere from the empty text to the whole one. It may also
        // split a surrogate pair.
        expectSameAsICU(text.substr(0, rng() % (text.size() + 1)));
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

// The inverse of the pairing in utf8, and it lets surrogate values through as single units, which
// the test below relies on for D800 to DFFF.
void appendCodePoint(std::u16string& text, char32_t c) {
    if (c < 0x10000) {
        text += static_cast<char16_t>(c);
    } else {
        // 0xD7C0 is 0xD800 less 0x10000 >> 10, which saves a subtraction: U+1F600 gives 0xD7C0 +
        // 0x7D = 0xD83D, then 0xDC00 + 0x200 = 0xDE00.
        text += static_cast<char16_t>(0xD7C0 + (c >> 10));
        text += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// Every code point of the BMP and of planes 1 and 14 (where the supplementary
// digits, marks and format characters are) in the places where the scanners
// ask for a character property: before and as a number, around a keyword, after
// a backslash in a string, and between a key and its colon.
TEST(TokenMatches, AgreeWithICUOnEveryCharacterInEveryContext) {
    const std::vector<std::pair<char32_t, char32_t>> ranges = {
        {0, 0xFFFF}, {0x10000, 0x1FFFF}, {0xE0000, 0xE0FFF}};
    for (const auto& [first, last] : ranges) {
        std::u16string numbers, keywords, strings;
        // For the letter x the three texts grow by ",x x1;", " truex xnull;" and "\"\\x\"x: ".
        // ASCII follows each copy of the character, so a surrogate cannot pair up with the next
        // one.
        for (char32_t c = first; c <= last; ++c) {
            numbers += u",";
            appendCodePoint(numbers, c);
            numbers += u" ";
            appendCodePoint(numbers, c);
            numbers += u"1;";
            keywords += u" true";
            appendCodePoint(keywords, c);
            keywords += u" ";
            appendCodePoint(keywords, c);
            keywords += u"null;";
            strings += u"\"\\";
            appendCodePoint(strings, c);
            strings += u"\"";
            appendCodePoint(strings, c);
            strings += u": ";
        }
        // Each text holds a whole range of characters, so two scans per text are enough. The price
        // is that one character, such as a quote, can change how those after it are read; both
        // scanners see the same text, so they must still agree.
        for (const std::u16string* text : {&numbers, &keywords, &strings}) {
            SCOPED_TRACE(static_cast<unsigned>(first));
            EXPECT_EQ(tokenMatches(*text), tokenMatchesICU(*text));
        }
    }
}

// The colour at each code unit of styled text.
std::vector<ColorRef> colorsOf(const StyledText& styled) {
    // Lays the runs end to end by length and ignores their starts, so the caller checks the total
    // size, and the starts are left to the test of run coverage.
    std::vector<ColorRef> colors;
    for (const StyleRun& run : styled.runs) {
        colors.insert(colors.end(), run.length, run.color);
    }
    return colors;
}

// The part is only a view, so what it points to must outlive the table; the literals do.
struct ColorCase {
    const char* name;
    std::u16string text;
    std::u16string_view part;           // the first occurrence of this is checked
    std::optional<JSONTokenKind> kind;  // absent: base colour
};

TEST(HighlightedJSON, ColoursTokensByKind) {
    // The rows fix where a number takes colour: after a comma, or after a colon and a space, but
    // not at the very start of the text, right after an opening brace or after a letter.
    const std::vector<ColorCase> cases = {
        {"number at the very start", u"42", u"42", std::nullopt},
        {"number right after a brace", u"{1}", u"1", std::nullopt},
        {"number after a letter", u"[a1]", u"1", std::nullopt},
        {"negative number after a colon and space", u"{\"a\": -3}", u"-3", number},
        {"number after a comma", u"[1,25]", u"25", number},
        {"true inside a string value", u"{\"a\": \"true\"}", u"true", string},
        {"true inside a key", u"{\"true\": 1}", u"true", key},
        {"true as a value", u"{\"a\": true}", u"true", keyword},
        {"null inside a word", u"[nullx]", u"null", std::nullopt},
        {"key before a space and colon", u"{\"a\" : 1}", u"\"a\"", key},
        {"the colon itself", u"{\"a\" : 1}", u":", std::nullopt},
        {"unterminated string", u"[1, \"abc", u"\"abc", std::nullopt},
        // A line cut short in a string: the string's colour stops at its line.
        {"after a cut string", u"[\n  \"abc\u2026\n  },\n  \"k\"\n]", u"},", std::nullopt},
        {"a key after a cut string", u"{\n  \"abc\u2026\n  \"k\": 1\n}", u"\"k\"", key},
        {"punctuation", u"[1, {\"a\": 2}]", u"{", std::nullopt},
        {"number after characters outside the BMP", u"[\"\U0001F600\U0001F600\", 7]", u"7", number},
        {"key after characters outside the BMP", u"{\"\U0001F600\": 1, \"k\": 2}", u"\"k\"", key},
    };
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const StyledText styled = highlightedJSON(std::u16string_view(c.text));
        ASSERT_EQ(styled.text, c.text);
        const std::vector<ColorRef> colors = colorsOf(styled);
        ASSERT_EQ(colors.size(), c.text.size());
        // Positions count UTF-16 units, as the runs do. In the row with two emoji the 7 is at
        // index 9, because each emoji takes two units; counted in characters it would be at 7.
        const std::size_t at = c.text.find(c.part);
        // Stops on a part that is missing from its text, since the loop below would otherwise
        // index from npos.
        ASSERT_NE(at, std::u16string::npos);
        const ColorRef expected = c.kind ? tokenColor(*c.kind) : ColorRef{&colors::text()};
        for (std::size_t i = at; i < at + c.part.size(); ++i) {
            EXPECT_EQ(colors[i], expected) << "at " << i;
        }
    }
}

TEST(HighlightedJSON, RunsCoverTheTextWithTheEditorFont) {
    const std::u16string text = u"{\n  \"a\": [1, true, \"x\"],\n  \"b\": null\n}";
    const StyledText styled = highlightedJSON(std::u16string_view(text));
    // Holds the end of the last run. Each run must start exactly there, which rules out gaps and
    // overlaps at once.
    std::size_t next = 0;
    for (std::size_t i = 0; i < styled.runs.size(); ++i) {
        const StyleRun& run = styled.runs[i];
        EXPECT_EQ(run.start, next);
        EXPECT_GT(run.length, 0u);
        EXPECT_EQ(run.font, editorFontSpec);
        if (i > 0) {
            // Neighbours of one colour should have been joined into a single run.
            EXPECT_NE(run.color, styled.runs[i - 1].color);
        }
        next = run.start + run.length;
    }
    EXPECT_EQ(next, text.size());
    // An empty text has no runs at all, not one of length zero.
    EXPECT_TRUE(highlightedJSON(std::u16string_view()).runs.empty());
    EXPECT_EQ(plainCodeText(std::u16string_view(text)).runs,
              (std::vector<StyleRun>{{0, text.size(), {&colors::text()}, editorFontSpec}}));
}

TEST(HighlightedJSON, LeavesTextsAboveTheLimitUncoloured) {
    // The limit itself is still coloured; one unit more is not.
    for (const std::size_t size : {maxHighlightedLength, maxHighlightedLength + 1}) {
        SCOPED_TRACE(size);
        std::u16string text = u"[";
        // Fills the text to an exact size. For size 10 the loop stops at 7 units, two spaces bring
        // it to 9 and the bracket makes 10. The loop leaves room for the bracket, so the
        // subtraction below cannot wrap.
        while (text.size() + 4 < size) {
            text += u"1, ";
        }
        text.append(size - 1 - text.size(), u' ');
        text += u"]";
        ASSERT_EQ(text.size(), size);
        const StyledText styled = highlightedJSON(std::u16string_view(text));
        const bool colored = size <= maxHighlightedLength;
        // Above the limit the text comes back as a single run in the base colour.
        EXPECT_EQ(styled.runs.size() > 1, colored);
        EXPECT_EQ(styled.runs.front().color, ColorRef{&colors::text()});
    }
}

TEST(HighlightedPreview, UsesPreviewBaseAndNoFont) {
    const std::u16string text = u"{\n  \"a\": 1\n}";
    const StyledText styled = highlightedPreview(std::u16string_view(text));
    // The units are 0 to 3 for the brace, line break and indent, 4 to 6 for the key with its
    // quotes, 7 and 8 for the colon and space, 9 for the number and 10 to 11 for the end.
    const std::vector<StyleRun> expected = {
        {0, 4, {&colors::primaryLabel(), 0.85}, std::nullopt},
        {4, 3, tokenColor(key), std::nullopt},
        {7, 2, {&colors::primaryLabel(), 0.85}, std::nullopt},
        {9, 1, tokenColor(number), std::nullopt},
        {10, 2, {&colors::primaryLabel(), 0.85}, std::nullopt},
    };
    EXPECT_EQ(styled.runs, expected);
    for (std::size_t r = 0; r < previewRules().size(); ++r) {
        // Compared by address: each preview rule must point at the shared rule of the same index,
        // not at a copy.
        EXPECT_EQ(previewRules()[r].rule, &highlightRules()[r]);
    }
}

TEST(HighlightedPreview, ReadsUTF8AndRepairsIllFormedBytes) {
    // The bytes c3 a9 are one é, and the ff after them becomes one U+FFFD.
    const StyledText fromUTF8 = highlightedPreview(std::string_view("[\"\xc3\xa9\xff\", 2]"));
    EXPECT_EQ(fromUTF8.text, u"[\"\u00e9\ufffd\", 2]");
    EXPECT_EQ(fromUTF8, highlightedPreview(std::u16string_view(u"[\"\u00e9\ufffd\", 2]")));
    // Runs are placed in UTF-16 units even for UTF-8 input. The four bytes of the emoji become two
    // units, so the 2 moves from byte 9 to unit 7, after the runs for the bracket, the string and
    // the comma with its space.
    EXPECT_EQ(highlightedJSON(std::string_view("[\"\xf0\x9f\x98\x80\", 2]")).runs.at(3),
              (StyleRun{7, 1, tokenColor(number), editorFontSpec}));
}

}  // namespace
}  // namespace sablewick

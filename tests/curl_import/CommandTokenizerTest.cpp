// CommandTokenizerTest.cpp: normalisation, shell-like word splitting and short-flag groups.
#include "curl_import/CommandTokenizer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace sablewick {
namespace {

using Words = std::vector<std::string>;

// The tokenizer reads raw text as normalised text; both must give the same words.
std::expected<Words, CurlParseError> wordsOf(std::string_view text) {
    auto raw = tokenizeCommand(text);
    EXPECT_EQ(raw, tokenizeCommand(normalizeCommandText(text))) << "raw and normalised differ";
    return raw;
}

TEST(CommandTokenizerTest, NormalisesThenSplitsIntoWords) {
    struct Case {
        const char* name;
        std::string_view text;
        Words words;
    };
    const Case cases[] = {
        {"typographic quotes", "\u201Ccurl\u201D \u2018a b\u2019", {"curl", "a b"}},
        {"em dash", "\u2014data x", {"--data", "x"}},
        {"en dash", "\u2013H", {"--H"}},
        {"no-break space separates", "a\u00A0b", {"a", "b"}},
        {"backslash LF", "curl -X POST \\\n  h.test", {"curl", "-X", "POST", "h.test"}},
        {"backslash CR LF", "curl -X POST \\\r\n  h.test", {"curl", "-X", "POST", "h.test"}},
        {"caret LF", "curl -X POST ^\n  h.test", {"curl", "-X", "POST", "h.test"}},
        {"caret CR LF", "curl -X POST ^\r\n  h.test", {"curl", "-X", "POST", "h.test"}},
        {"backtick LF", "curl -X POST `\n  h.test", {"curl", "-X", "POST", "h.test"}},
        {"backtick CR LF", "curl -X POST `\r\n  h.test", {"curl", "-X", "POST", "h.test"}},
        {"backslash, blanks, LF",
         "curl -X POST \\ \t \n  h.test",
         {"curl", "-X", "POST", "h.test"}},
        {"backslash, blanks, CR LF",
         "curl -X POST \\  \r\n  h.test",
         {"curl", "-X", "POST", "h.test"}},
        {"caret, blanks, LF", "curl -X POST ^\t\n  h.test", {"curl", "-X", "POST", "h.test"}},
        {"caret, blanks, CR LF", "curl -X POST ^ \r\n  h.test", {"curl", "-X", "POST", "h.test"}},
        {"backtick, blanks, LF", "curl -X POST ` \n  h.test", {"curl", "-X", "POST", "h.test"}},
        {"backtick, blanks, CR LF",
         "curl -X POST `\t\r\n  h.test",
         {"curl", "-X", "POST", "h.test"}},
        {"no-break space before the line break", "curl \\\u00A0\nh.test", {"curl", "h.test"}},
        {"continuation right after a word", "-d a\\  \nb", {"-d", "a", "b"}},
        {"escaped space before blanks and a word", "a\\  b", {"a ", "b"}},
        {"caret before blanks and a word stays", "a^ b", {"a^", "b"}},
        {"continuation with blanks inside quotes", "'a\\ \nb'", {"a b"}},
        {"blank lines go with a continuation", "'a\\\n \n\r\n b'", {"a  b"}},
        {"continuation inside quotes", "'a\\\nb'", {"a b"}},
        {"bare line break separates", "curl\nh.test\r\n", {"curl", "h.test"}},
        {"empty quotes give empty words", "'' \"\"", {"", ""}},
        {"runs of white space give no word", "  a  \t b  ", {"a", "b"}},
        {"empty text", "", {}},
        {"double-quoted space", "\"a b\"", {"a b"}},
        {"escaped space", "a\\ b", {"a b"}},
        {"backslash n stays in double quotes", "\"a\\nb\"", {"a\\nb"}},
        {"the four escapes in double quotes", "\"\\\"\\\\\\$\\`\"", {"\"\\$`"}},
        {"dollar and backtick are plain in double quotes", "\"$HOME `x`\"", {"$HOME `x`"}},
        {"backslash is plain in single quotes", "'a\\'", {"a\\"}},
        {"sections join neighbours", "a'b c'd", {"ab cd"}},
        {"ANSI-C tab joins neighbours", "x$'\\t'y", {"x\ty"}},
        {"ANSI-C escapes",
         "$'a\\x41\\u00e9\\U0001F600'",
         {"a"
          "A\u00E9\U0001F600"}},
        {"ANSI-C newline, quotes, backslash", "$'\\n\\r\\'\\\"\\\\'", {"\n\r'\"\\"}},
        {"ANSI-C u without digits", "$'\\u'", {"\\u"}},
        {"ANSI-C surrogate stays as written", "$'\\uD800'", {"\\uD800"}},
        {"ANSI-C beyond Unicode stays as written", "$'\\U00110000'", {"\\U00110000"}},
        {"ANSI-C x reads at most two digits", "$'\\x414'", {"A4"}},
        {"ANSI-C unknown escape keeps its backslash", "$'\\q\\a'", {"\\q\a"}},
        {"dollar without quote is plain", "a$b $", {"a$b", "$"}},
        {"escaped character outside quotes", "\\'\\\"\\\\", {"'\"\\"}},
        {"escaped multi-byte white space stays", "a\\\u3000b", {"a\u3000b"}},
        {"final backslash is kept", "a \\", {"a", "\\"}},
        {"tab splits", "a\tb", {"a", "b"}},
        {"ideographic space splits", "a\u3000b", {"a", "b"}},
        {"line separator splits", "a\u2028b", {"a", "b"}},
        {"zero-width space does not split", "a\u200Bb", {"a\u200Bb"}},
        {"operators are plain", "a;b|c&d>e", {"a;b|c&d>e"}},
        {"typographic quotes inside a body become straight", "'{\u201Ca\u201D:1}'", {"{\"a\":1}"}},
        {"em dash inside a body", "'a\u2014b'", {"a--b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto words = wordsOf(c.text);
        ASSERT_TRUE(words.has_value());
        EXPECT_EQ(*words, c.words);
    }
}

TEST(CommandTokenizerTest, UnclosedSectionsFail) {
    const std::string_view texts[] = {
        "'abc",
        "\"abc",
        "$'abc",
        "\"abc\\",
        "$'abc\\",
        "\"a\\\"",
        "'",
        // A typographic apostrophe becomes a straight quote and opens a section.
        "'it\u2019s'",
    };
    for (std::string_view text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(wordsOf(text), std::unexpected(CurlParseError::unterminatedQuote));
    }
}

TEST(CommandTokenizerTest, NormalisationIsOnePassOfTheTable) {
    struct Case {
        const char* name;
        std::string_view text;
        std::string_view normalized;
    };
    const Case cases[] = {
        {"escaped backslash before CR LF", "\\\\\r\n", "\\ "},
        {"CR without LF stays", "\\\r\r\n", "\\\r\r\n"},
        {"caret before a continuation", "^\\\n", "^ "},
        {"escaped space mid-line", "a\\ b", "a\\ b"},
        {"continuation with blanks", "a \\ \t\r\nb", "a  b"},
        {"CR without LF after blanks stays", "^ \r\r\n", "^ \r\r\n"},
        // Left behind, the empty line would make the backslash a continuation too.
        {"a continuation takes the blank lines after it", "\\^\n\t\n\nb", "\\ b"},
        {"other U+20xx characters stay", "\u2015\u2026\u20AC", "\u2015\u2026\u20AC"},
        {"nothing to replace", "curl h.test", "curl h.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalizeCommandText(c.text), c.normalized);
    }
}

// Replacements can meet quotes and escapes in many ways (an escaped typographic
// quote, a continuation right after a backslash, "$" before a typographic
// apostrophe, ...); random texts over those pieces check that reading raw text
// always matches reading its normalised copy.
TEST(CommandTokenizerTest, RawTextReadsAsItsNormalisedCopy) {
    const std::string_view pieces[] = {
        "a",      " ",      "'",      "\"",     "\\",     "$",      "$'",     "^",      "`",
        "\n",     "\r\n",   "\r",     "\u201C", "\u201D", "\u2018", "\u2019", "\u2014", "\u2013",
        "\u00A0", "\u3000", "\u00E9", "x",      "4",      "u",      "-",      "\t",
    };
    std::mt19937 random(20261216);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 12);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int i = length(random); i > 0; --i) {
            text += pieces[pick(random)];
        }
        const std::string normalizedText = normalizeCommandText(text);
        const auto raw = tokenizeCommand(text);
        const auto normalized = tokenizeCommand(normalizedText);
        ASSERT_EQ(raw, normalized) << "text: " << text;
        // The normalised text has nothing left to replace.
        ASSERT_EQ(normalizeCommandText(normalizedText), normalizedText) << "text: " << text;
    }
}

TEST(CommandTokenizerTest, RecordsVariableReferencesTheShellWouldHaveExpanded) {
    struct Reference {
        std::size_t word;
        std::string_view asWritten;
        std::string_view name;
    };
    struct Case {
        const char* name;
        std::string_view text;
        std::vector<Reference> references;
    };
    const Case cases[] = {
        {"unquoted", "curl $URL", {{1, "$URL", "URL"}}},
        {"braced, inside a word", "a-${B_2}x", {{0, "${B_2}", "B_2"}}},
        {"in double quotes, twice",
         "-H \"Authorization: Bearer $TOKEN $T\"",
         {{1, "$TOKEN", "TOKEN"}, {1, "$T", "T"}}},
        {"across words and quote kinds", "\"$A\"'$B' $C", {{0, "$A", "A"}, {1, "$C", "C"}}},
        {"single quotes are verbatim", "'$A ${B}'", {}},
        {"bash ANSI quotes are verbatim", "$'$A'", {}},
        {"escaped outside quotes", "\\$A", {}},
        {"escaped in double quotes", "\"\\$A\"", {}},
        {"not a name", "$1 $@ $ $- ${1} $é", {}},
        {"other brace forms", "${A:-b} ${A", {}},
        {"after a line continuation", "a \\\n  $X", {{1, "$X", "X"}}},
        {"after a normalised dash", "\u2014data=$D", {{0, "$D", "D"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto raw = tokenizeCommandWithReferences(c.text);
        ASSERT_TRUE(raw.has_value());
        const auto normalised = tokenizeCommandWithReferences(normalizeCommandText(c.text));
        ASSERT_TRUE(normalised.has_value());
        EXPECT_EQ(raw->words, tokenizeCommand(c.text).value()) << "the words themselves";
        ASSERT_EQ(raw->references.size(), c.references.size());
        ASSERT_EQ(normalised->references.size(), c.references.size());
        for (std::size_t i = 0; i < c.references.size(); ++i) {
            const VariableReference& found = raw->references[i];
            EXPECT_EQ(found.word, c.references[i].word);
            EXPECT_EQ(found.name, c.references[i].name);
            ASSERT_LE(found.end, raw->words[found.word].size());
            EXPECT_EQ(raw->words[found.word].substr(found.begin, found.end - found.begin),
                      c.references[i].asWritten);
            EXPECT_EQ(normalised->references[i].begin, found.begin);
        }
    }
}

TEST(CommandTokenizerTest, AReferenceAfterALongDoubleQuotedRunIsFound) {
    // The quoted scan runs sixteen bytes at a time: the "$" may sit anywhere in a block.
    for (std::size_t before = 0; before < 40; ++before) {
        const std::string text =
            "\"" + std::string(before, 'x') + "$V" + std::string(20, 'y') + "\"";
        const auto tokenized = tokenizeCommandWithReferences(text);
        ASSERT_TRUE(tokenized.has_value());
        ASSERT_EQ(tokenized->references.size(), 1U) << before;
        EXPECT_EQ(tokenized->references[0].begin, before);
        EXPECT_EQ(tokenized->words[0], text.substr(1, text.size() - 2));
    }
}

}  // namespace
}  // namespace sablewick

// TerminalTextTest.cpp: cell widths, clusters, shortening and making text safe.
#include "presentation/TerminalText.h"

#include <gtest/gtest.h>

namespace sablewick {
namespace {

// Checks how text is measured in terminal cells, cut to a width and stripped of bytes that could
// act on the terminal. Measuring works on clusters, so several code points can share one glyph's
// width, and both truncations count in those cells instead of bytes. The last two tests cover the
// replacing functions, which differ in how they treat tabs and line breaks.
TEST(TerminalTextTest, CellsFollowEastAsianWidthMarksAndEmoji) {
    struct Case {
        const char* name;
        std::string_view text;
        std::size_t cells;
    };
    // Widths belong to the whole cluster: a modifier, joiner or second regional indicator adds
    // nothing when it joins, yet a skin tone with no emoji before it takes two cells of its own. A
    // joiner between letters has no width and joins nothing, so "a", the space and "b" still make
    // three. Controls and bad bytes count as one cell because U+FFFD is shown in their place.
    const Case cases[] = {
        {"ASCII", "abc", 3},
        {"empty", "", 0},
        {"CJK ideographs are wide", "日本", 4},
        {"fullwidth Latin is wide", "\uFF21", 2},
        {"halfwidth katakana is narrow", "\uFF71", 1},
        {"combining acute adds nothing", "e\u0301", 1},
        {"zero-width space", "a\u200Bb", 2},
        {"emoji presentation is wide", "\U0001F44D", 2},
        {"skin tone modifier joins", "\U0001F44D\U0001F3FD", 2},
        {"flag is one wide glyph", "\U0001F1EF\U0001F1F5", 2},
        {"two flags", "\U0001F1EF\U0001F1F5\U0001F1EB\U0001F1F7", 4},
        {"ZWJ family is one glyph", "\U0001F468\u200D\U0001F469\u200D\U0001F467", 2},
        {"ZWJ between letters joins nothing", "a\u200D b", 3},
        {"a lone skin tone is a swatch", "a\U0001F3FD", 3},
        {"text-style symbol", "\u263A", 1},
        {"emoji variation selector widens it", "\u263A\uFE0F", 2},
        {"Hangul syllable", "\uD55C", 2},
        {"conjoining jamo form one syllable", "\u1112\u1161\u11AB", 2},
        {"a control shows as one replacement", "a\x1b", 2},
        {"an ill-formed byte shows as one replacement", "a\xFF", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(terminalCells(c.text), c.cells);
    }
}

TEST(TerminalTextTest, ClustersReportTheirUTF16Length) {
    std::string_view text = "\U0001F44D\U0001F3FDa\r\nb";
    // Offsets are in UTF-8 bytes: thumb and skin tone take four each, so the cluster ends at 8.
    // Each is a surrogate pair in UTF-16, which makes four units.
    TerminalCluster emoji = nextTerminalCluster(text, 0);
    EXPECT_EQ(emoji.end, 8u);
    EXPECT_EQ(emoji.utf16, 4u);
    EXPECT_EQ(emoji.cells, 2u);
    // The "a" occupies byte 8, so CR LF starts at 9. The pair forms one cluster with no width.
    TerminalCluster crlf = nextTerminalCluster(text, 9);
    EXPECT_EQ(crlf.first, U'\r');
    EXPECT_EQ(crlf.end, 11u);
    EXPECT_EQ(crlf.utf16, 2u);
    EXPECT_EQ(crlf.cells, 0u);
}

TEST(TerminalTextTest, MiddleTruncationKeepsBothEnds) {
    struct Case {
        std::string_view text;
        std::size_t maxCells;
        std::string_view expected;
    };
    // The ellipsis takes one cell and the head gets the larger half of what remains: at 20 cells,
    // 19 are left, split into 10 and 9. For the wide text at 7, the head may use 3 of 6 but fits
    // one character of 2, so the tail receives 4 and shows two characters.
    const Case cases[] = {
        {"example.org/api/items", 21, "example.org/api/items"},
        {"example.org/api/items", 20, "example.or…api/items"},
        {"example.org/api/items", 9, "exam…tems"},
        {"abcdef", 1, "…"},
        {"abcdef", 0, ""},
        // Wide characters are never split: a cell the head cannot use goes to
        // the tail, and the result may fall one cell short.
        {"日本語のパス", 8, "日本…ス"},
        {"日本語のパス", 7, "日…パス"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.maxCells));
        std::string shortened = middleTruncated(c.text, c.maxCells);
        EXPECT_EQ(shortened, c.expected);
        EXPECT_LE(terminalCells(shortened), c.maxCells);
    }
}

TEST(TerminalTextTest, TailTruncationEndsInAnEllipsis) {
    EXPECT_EQ(tailTruncated("Request Header Fields Too Large", 31),
              "Request Header Fields Too Large");
    EXPECT_EQ(tailTruncated("Request Header Fields Too Large", 12), "Request Hea…");
    // One cell is reserved for the ellipsis, leaving 3. The first character uses 2 and the next
    // does not fit, so the result is 3 cells wide.
    EXPECT_EQ(tailTruncated("日本語", 4), "日…");
    EXPECT_EQ(tailTruncated("abc", 0), "");
}

TEST(TerminalTextTest, SafeTextReplacesControlsAndIllFormedBytes) {
    EXPECT_EQ(terminalSafeText("ok \u00E9\u65E5"), "ok \u00E9\u65E5");
    EXPECT_EQ(terminalSafeText("a\x1b[2Jb"), "a\uFFFD[2Jb");
    // A tab becomes a space but a line feed becomes U+FFFD, so the result stays on one line.
    EXPECT_EQ(terminalSafeText("a\tb\nc\x7f\u009B"), "a b\uFFFDc\uFFFD\uFFFD");
    // The lead byte without its continuation is replaced alone; the parenthesis after it must
    // survive.
    EXPECT_EQ(terminalSafeText("\xC3("), "\uFFFD(");
}

// Whatever is quoted from a command, a response or libcurl is shown as the card shows
// it: lines and tabs kept, controls, invisible format characters and bad bytes as
// U+FFFD.
TEST(TerminalTextTest, PrintableTextShowsWhatCouldDriveOrHideAsReplacements) {
    struct Case {
        const char* name;
        std::string_view text;
        std::string_view shown;
    };
    // Unlike terminalSafeText, this keeps tabs and line feeds, though a carriage return is
    // replaced because it could overwrite the line. The zero-width joiner inside an emoji stays,
    // while bidi controls, the zero-width space and the byte order mark become visible. Replacing
    // ESC and BEL leaves the payload of a sequence as harmless text.
    const Case cases[] = {
        {"plain text, lines and tabs", "a b\n\tc", "a b\n\tc"},
        {"OSC 52 and a title", "\x1b]52;c;aGk=\x07\x1b]0;t\x1b\\",
         "\uFFFD]52;c;aGk=\uFFFD\uFFFD]0;t\uFFFD\\"},
        {"CR, DEL and C1", "a\rb\x7f\u0085\u009B", "a\uFFFDb\uFFFD\uFFFD\uFFFD"},
        {"bidi and zero-width", "\u202Eab\u2066\u200B\uFEFF", "\uFFFDab\uFFFD\uFFFD\uFFFD"},
        {"ill-formed bytes", "a\xff\xc3", "a\uFFFD\uFFFD"},
        {"letters and emoji stay", "\u00e9\u65E5 \U0001F469\u200D\U0001F4BB",
         "\u00e9\u65E5 \U0001F469\u200D\U0001F4BB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printableText(c.text), c.shown);
    }
}

}  // namespace
}  // namespace sablewick

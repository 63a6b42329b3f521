// TerminalCardTest.cpp: the terminal card's exact output for a few snippets, and
// the rules that keep it readable and safe on any terminal.
#include "card/TerminalCard.h"
#include "model/Text.h"
#include "presentation/TerminalText.h"

#include "support/SampleSummaries.h"
#include <gtest/gtest.h>

#include <algorithm>

namespace sablewick {
namespace {

using test::numberArraySummary;
using test::truncatedTextErrorSummary;
using test::wideCharacterSummary;

// Escape characters are shown as "⎋" so that snapshots stay readable.
std::string visible(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\x1b') {
            out.append("\u238B");
        } else {
            out.push_back(c);
        }
    }
    return out;
}

TEST(TerminalCardTest, OptionsFollowTheColorChoiceAndTheTerminal) {
    TerminalCapabilities terminal;
    terminal.isTerminal = true;
    terminal.noColor = true;
    terminal.colorDepth = ColorMode::trueColor;
    terminal.appearance = Appearance::light;
    terminal.columns = 132;
    TerminalCardOptions automatic = terminalCardOptions(ColorChoice::automatic, terminal);
    EXPECT_EQ(automatic.colorMode, ColorMode::none);  // NO_COLOR
    EXPECT_TRUE(automatic.hyperlinks);
    EXPECT_EQ(automatic.appearance, Appearance::light);
    EXPECT_EQ(automatic.columns, 132);
    EXPECT_EQ(terminalCardOptions(ColorChoice::always, terminal).colorMode, ColorMode::trueColor);
    TerminalCardOptions never = terminalCardOptions(ColorChoice::never, terminal);
    EXPECT_EQ(never.colorMode, ColorMode::none);
    EXPECT_FALSE(never.hyperlinks);
}

TEST(TerminalCardTest, PlainCardSnapshot) {
    EXPECT_EQ(
        renderTerminalCard(numberArraySummary(), {ColorMode::none, Appearance::dark, 80, false}),
        R"(  ● 200 OK
  182 ms  ·  2 KB  ·  JSON  ·  3 items
  GET example.org/api/items?page=2
  ╭──────────────────────────────────────╮
  │ [                                    │
  │   1,                                 │
  │   2,                                 │
  │   3                                  │
  │ ]                                    │
  ╰──────────────────────────────────────╯
    [ ↗ Open full response in Mirelet ]
)");
}

TEST(TerminalCardTest, TrueColorCardWithHyperlinkSnapshot) {
    EXPECT_EQ(visible(renderTerminalCard(truncatedTextErrorSummary(),
                                         {ColorMode::trueColor, Appearance::light, 80, true})),
              R"(  ⎋[0;1;38;2;248;57;47;48;2;255;224;222m ● 503 Service Unavailable ⎋[0m
  ⎋[0;38;2;118;118;118m2.50 s  ·  0 bytes  ·  Text⎋[0m
  ⎋[0;1;38;2;204;119;0;48;2;255;240;219m POST ⎋[0m ⎋[0;38;2;118;118;118mh.test/upload⎋[0m
  ⎋[0;38;2;189;189;189m╭──────────────────────────────────────╮⎋[0m
  ⎋[0;38;2;189;189;189m│⎋[0;38;2;36;36;36;48;2;240;240;240m down                                 ⎋[0;38;2;189;189;189m│⎋[0m
  ⎋[0;38;2;189;189;189m│⎋[0;38;2;109;109;109;48;2;240;240;240m Showing the first lines              ⎋[0;38;2;189;189;189m│⎋[0m
  ⎋[0;38;2;189;189;189m╰──────────────────────────────────────╯⎋[0m
  ⎋]8;;mirelet://import?curl=curl%20-X%20POST%20-d%20'a%3D1'%20http://h.test/upload⎋\⎋[0;1;38;2;255;255;255;48;2;0;122;255m           ↗ Open in Mirelet            ⎋[0m⎋]8;;⎋\
)");
}

// An empty body says so in the box; a body printed in full after the card has no box.
TEST(TerminalCardTest, EmptyBodyAndABodyThatFollows) {
    RunResultSnippet empty = numberArraySummary();
    empty.statusCode = 204;
    empty.statusText = "No Content";
    empty.size = sizeText(0);
    empty.preview.clear();
    empty.isJSON = false;
    empty.itemCount.reset();
    const std::string card =
        renderTerminalCard(empty, {ColorMode::none, Appearance::dark, 80, false});
    EXPECT_NE(card.find("\u2502 No body "), std::string::npos) << card;

    TerminalCardOptions noPreview{ColorMode::none, Appearance::dark, 80, false};
    noPreview.preview = false;
    const std::string bare = renderTerminalCard(numberArraySummary(), noPreview);
    EXPECT_EQ(bare.find("\u256D"), std::string::npos) << bare;
    EXPECT_NE(bare.find("200 OK"), std::string::npos);
    EXPECT_NE(bare.find("Open full response"), std::string::npos);
}

// At 40 columns the summary drops its least important parts whole, and the redirect
// line keeps its count: nothing is cut in the middle of a word.
TEST(TerminalCardTest, NarrowTerminalsCutByPriority) {
    RunResultSnippet snippet = numberArraySummary();
    snippet.time = "1.25 s";
    snippet.size = "20 MB";
    snippet.itemCount = 51961;
    snippet.redirectCount = 2;
    snippet.url = "https://api.example.org/v1/collections/items?page=2";
    snippet.finalURL = "https://api.example.org/v2/collections/items?page=2";
    const std::string card =
        renderTerminalCard(snippet, {ColorMode::none, Appearance::dark, 40, false});
    EXPECT_NE(card.find("\n  1.25 s  \u00B7  20 MB  \u00B7  JSON\n"), std::string::npos) << card;
    EXPECT_NE(card.find("\n  \u21AA 2 redirects\n"), std::string::npos) << card;
    const std::string wide =
        renderTerminalCard(snippet, {ColorMode::none, Appearance::dark, 100, false});
    EXPECT_NE(wide.find("JSON  \u00B7  51,961 items\n"), std::string::npos) << wide;
}

TEST(TerminalCardTest, Ansi256CardSnapshot) {
    EXPECT_EQ(visible(renderTerminalCard(truncatedTextErrorSummary(),
                                         {ColorMode::ansi256, Appearance::dark, 80, false})),
              R"(  ⎋[0;1;38;5;203;48;5;236m ● 503 Service Unavailable ⎋[0m
  ⎋[0;38;5;247m2.50 s  ·  0 bytes  ·  Text⎋[0m
  ⎋[0;1;38;5;214;48;5;236m POST ⎋[0m ⎋[0;38;5;247mh.test/upload⎋[0m
  ⎋[0;38;5;240m╭──────────────────────────────────────╮⎋[0m
  ⎋[0;38;5;240m│⎋[0;38;5;254;48;5;236m down                                 ⎋[0;38;5;240m│⎋[0m
  ⎋[0;38;5;240m│⎋[0;38;5;246;48;5;236m Showing the first lines              ⎋[0;38;5;240m│⎋[0m
  ⎋[0;38;5;240m╰──────────────────────────────────────╯⎋[0m
  ⎋[0;1;38;5;231;48;5;33m           ↗ Open in Mirelet            ⎋[0m
)");
}

TEST(TerminalCardTest, JSONPreviewTokenColoursSnapshot) {
    // Keys blue, numbers orange (minus sign included), keywords pink, strings
    // green, the rest primary at 0.85; a non-ASCII key does not shift the colours.
    RunResultSnippet s;
    s.command = "curl h.test";
    s.method = "GET";
    s.url = "http://h.test/";
    s.statusCode = 200;
    s.statusText = "OK";
    s.time = "5 ms";
    s.size = "31 bytes";
    s.contentType = "application/json";
    s.preview = "{\n  \"a\": -1,\n  \"\u00FC\": [true, \"x\"]\n}";
    s.isJSON = true;
    EXPECT_EQ(visible(renderTerminalCard(s, {ColorMode::trueColor, Appearance::dark, 80, false})),
              R"(  ⎋[0;1;38;2;125;222;102;48;2;45;61;42m ● 200 OK ⎋[0m
  ⎋[0;38;2;154;154;154m5 ms  ·  31 bytes  ·  JSON⎋[0m
  ⎋[0;1;38;2;50;215;75;48;2;33;56;36m GET ⎋[0m ⎋[0;38;2;154;154;154mh.test/⎋[0m
  ⎋[0;38;2;86;86;86m╭──────────────────────────────────────╮⎋[0m
  ⎋[0;38;2;86;86;86m│⎋[0;38;2;196;196;196;48;2;43;43;43m {                                    ⎋[0;38;2;86;86;86m│⎋[0m
  ⎋[0;38;2;86;86;86m│⎋[0;38;2;196;196;196;48;2;43;43;43m   ⎋[0;38;2;40;147;255;48;2;43;43;43m"a"⎋[0;38;2;196;196;196;48;2;43;43;43m: ⎋[0;38;2;255;159;10;48;2;43;43;43m-1⎋[0;38;2;196;196;196;48;2;43;43;43m,                           ⎋[0;38;2;86;86;86m│⎋[0m
  ⎋[0;38;2;86;86;86m│⎋[0;38;2;196;196;196;48;2;43;43;43m   ⎋[0;38;2;40;147;255;48;2;43;43;43m"ü"⎋[0;38;2;196;196;196;48;2;43;43;43m: [⎋[0;38;2;255;81;116;48;2;43;43;43mtrue⎋[0;38;2;196;196;196;48;2;43;43;43m, ⎋[0;38;2;50;215;75;48;2;43;43;43m"x"⎋[0;38;2;196;196;196;48;2;43;43;43m]                   ⎋[0;38;2;86;86;86m│⎋[0m
  ⎋[0;38;2;86;86;86m│⎋[0;38;2;196;196;196;48;2;43;43;43m }                                    ⎋[0;38;2;86;86;86m│⎋[0m
  ⎋[0;38;2;86;86;86m╰──────────────────────────────────────╯⎋[0m
  ⎋[0;1;38;2;255;255;255;48;2;10;132;255m    ↗ Open full response in Mirelet     ⎋[0m
)");
    // The same preview not marked as JSON is drawn in one colour.
    s.isJSON = false;
    std::string plain = renderTerminalCard(s, {ColorMode::trueColor, Appearance::dark, 80, false});
    EXPECT_EQ(plain.find("38;2;10;132;255"), std::string::npos) << visible(plain);
}

TEST(TerminalCardTest, WideCharactersInANarrowTerminalSnapshot) {
    // 30 columns: no margin, the address is shortened in the middle, the preview
    // wraps without splitting a wide character and nothing of it is lost.
    EXPECT_EQ(
        renderTerminalCard(wideCharacterSummary(), {ColorMode::none, Appearance::dark, 30, false}),
        R"(● 404 Not Found
9 ms  ·  44 bytes
DELETE h.test/とて…/パス/です
╭────────────────────────────╮
│ エラー：見つかりませんでし │
│ た（コード 404）           │
│ 👍🏽🇯🇵 )"
        "e\u0301"
        R"(                     │
╰────────────────────────────╯
    [ ↗ Open in Mirelet ]
)");
}

TEST(TerminalCardTest, CaptionOnlyWhenTruncated) {
    RunResultSnippet s = numberArraySummary();
    const TerminalCardOptions plain{ColorMode::none, Appearance::dark, 80, false};
    std::string whole = renderTerminalCard(s, plain);
    s.truncated = true;
    std::string cut = renderTerminalCard(s, plain);
    EXPECT_EQ(whole.find("Showing the first lines"), std::string::npos);
    EXPECT_NE(cut.find("│ Showing the first lines"), std::string::npos);
    EXPECT_EQ(std::count(cut.begin(), cut.end(), '\n'),
              std::count(whole.begin(), whole.end(), '\n') + 1);
}

TEST(TerminalCardTest, EmptyPreviewStillDrawsTheBox) {
    RunResultSnippet s = numberArraySummary();
    s.preview.clear();
    std::string card = renderTerminalCard(s, {ColorMode::none, Appearance::dark, 80, false});
    EXPECT_NE(card.find("╮\n  │                                      │\n  ╰"), std::string::npos)
        << card;
}

TEST(TerminalCardTest, HostileTextCannotReachTheTerminal) {
    RunResultSnippet s = truncatedTextErrorSummary();
    s.statusText = "OK\x1b]0;title\x07";
    s.url = "http://h.test/%1B%5B2J";
    s.contentType = "text/\x1b[31mred";
    s.preview = "a\x1b[31mb\x9b\x07\xE6\nnext\rline\tend";
    std::string card = renderTerminalCard(s, {ColorMode::none, Appearance::dark, 80, false});
    EXPECT_EQ(card.find('\x1b'), std::string::npos) << card;
    EXPECT_EQ(card.find('\x07'), std::string::npos) << card;
    EXPECT_TRUE(text::isValidUTF8(card)) << card;
    EXPECT_NE(card.find("│ a\uFFFD[31mb\uFFFD\uFFFD\uFFFD "), std::string::npos) << card;
    EXPECT_NE(card.find("h.test/\uFFFD[2J"), std::string::npos) << card;
    // A lone CR breaks the line as it would in a text view; a tab reaches the next stop.
    EXPECT_NE(card.find("│ next "), std::string::npos) << card;
    EXPECT_NE(card.find("│ line    end "), std::string::npos) << card;
}

TEST(TerminalCardTest, ButtonLinksToTheImportURL) {
    const TerminalCardOptions linked{ColorMode::none, Appearance::dark, 80, true};
    RunResultSnippet s = numberArraySummary();
    std::string safe = renderTerminalCard(s, linked);
    EXPECT_NE(safe.find("\x1b]8;;mirelet://import?curl=curl%20https://example.org/api/"
                        "items&send=1\x1b\\[ ↗ Open full response in Mirelet ]\x1b]8;;\x1b\\"),
              std::string::npos)
        << visible(safe);
    s.method = "PUT";
    std::string unsafe = renderTerminalCard(s, linked);
    EXPECT_NE(unsafe.find("curl=curl%20https://example.org/api/items\x1b\\[ ↗ Open in Mirelet ]"),
              std::string::npos)
        << visible(unsafe);
}

TEST(TerminalCardTest, HugeCommandIsNotLinked) {
    RunResultSnippet s = numberArraySummary();
    s.command = "curl --data-raw '" + std::string(70 * 1024, 'x') + "' h.test";
    std::string card = renderTerminalCard(s, {ColorMode::none, Appearance::dark, 80, true});
    EXPECT_EQ(card.find('\x1b'), std::string::npos);
    EXPECT_NE(card.find("[ ↗ Open full response in Mirelet ]"), std::string::npos);
}

TEST(TerminalCardTest, LongSingleLinesStayOnOneLine) {
    RunResultSnippet s = numberArraySummary();
    s.url = "https://example.org/" + std::string(200, 'a') + "/end";
    s.statusText = "Request Header Fields Too Large";
    std::string card = renderTerminalCard(s, {ColorMode::none, Appearance::dark, 40, false});
    // 40 columns: a two-cell margin each side leaves 36 for the card.
    EXPECT_NE(card.find("\n  GET example.org/aaaa…aaaaaaaaaaa/end\n"), std::string::npos) << card;
    EXPECT_TRUE(card.starts_with("  ● 200 Request Header Fields Too Lar…\n")) << card;
    card = renderTerminalCard(s, {ColorMode::none, Appearance::dark, 24, false});
    // The summary drops its last parts whole rather than cut one.
    EXPECT_TRUE(card.starts_with("● 200 Request Header Fi…\n182 ms  ·  2 KB  ·  JSON\n")) << card;
}

TEST(TerminalCardTest, LongMethodIsCutToFitTheCard) {
    // Any word can follow -X; a long one used to push the request line past the
    // terminal's edge.
    RunResultSnippet s = truncatedTextErrorSummary();
    s.method = std::string(200, 'M');
    for (int columns : {12, 40, 80}) {
        SCOPED_TRACE(columns);
        const std::string card =
            renderTerminalCard(s, {ColorMode::none, Appearance::dark, columns, false});
        const std::size_t widest = columns >= 40 ? columns - 2 : columns;
        for (std::size_t start = 0, end; (end = card.find('\n', start)) != std::string::npos;
             start = end + 1) {
            EXPECT_LE(terminalCells(std::string_view(card).substr(start, end - start)), widest)
                << card;
        }
    }
    // 40 columns: the card is 36 wide, the badge at most 35 so that its space fits.
    const std::string card = renderTerminalCard(s, {ColorMode::none, Appearance::dark, 40, false});
    EXPECT_NE(card.find("\n  " + std::string(34, 'M') + "… \n"), std::string::npos) << card;
}

// A request that went through a proxy or over another HTTP version says so under the
// address; a plain one has no such line.
TEST(TerminalCardTest, TheRouteLineSaysHowTheRequestWent) {
    TerminalCardOptions options{ColorMode::none, Appearance::dark, 80, false};
    EXPECT_EQ(renderTerminalCard(numberArraySummary(), options).find("via"), std::string::npos);
    options.route = "via proxy 127.0.0.1:3128 \u00B7 HTTP/1.0";
    const std::string card = renderTerminalCard(numberArraySummary(), options);
    EXPECT_NE(card.find("\n  via proxy 127.0.0.1:3128 \u00B7 HTTP/1.0\n"), std::string::npos)
        << card;
}

}  // namespace
}  // namespace sablewick

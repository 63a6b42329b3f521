// ContrastTest.cpp: every text the terminal card and the response head write is
// readable on what it is drawn over, in the light and the dark palette: 4.5:1, and 3:1
// for the bold badges (status, method, button). The ratios are computed from the
// colours the renderers actually write, so a palette change that breaks it shows here.
#include "card/TerminalBody.h"
#include "card/TerminalCard.h"
#include "presentation/TerminalStyle.h"

#include "support/SampleSummaries.h"
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sablewick {
namespace {

struct TextRun {
    std::string text;
    TerminalColor foreground;
    TerminalColor background;
    bool bold = false;
};

// The runs of visible text in `out` with the colours they are drawn in (the assumed
// background where none is set). Box-drawing characters and spaces aren't text, and
// text in the terminal's own foreground is the user's theme's to make readable.
std::vector<TextRun> textRuns(std::string_view out, TerminalColor terminalBackground) {
    std::vector<TextRun> runs;
    std::optional<TerminalColor> foreground;
    std::optional<TerminalColor> background;
    bool bold = false;
    std::string text;
    const auto flush = [&] {
        bool visible = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == 0xE2 && i + 1 < text.size() &&
                static_cast<unsigned char>(text[i + 1]) == 0x94) {
                i += 2;  // U+2500-U+253F: the box's lines
                continue;
            }
            if (c == 0xE2 && i + 1 < text.size() &&
                static_cast<unsigned char>(text[i + 1]) == 0x95) {
                i += 2;  // U+2540-U+257F: its corners
                continue;
            }
            visible = visible || (c != ' ' && c != '\n');
        }
        if (visible && foreground) {
            runs.push_back({text, *foreground, background.value_or(terminalBackground), bold});
        }
        text.clear();
    };
    for (std::size_t i = 0; i < out.size();) {
        if (out.substr(i).starts_with("\x1b]")) {  // OSC 8, ended by ESC backslash
            flush();
            i = out.find("\x1b\\", i) + 2;
            continue;
        }
        if (out.substr(i).starts_with("\x1b[")) {
            flush();
            const std::size_t end = out.find('m', i);
            std::vector<int> values;
            std::string number;
            for (const char c : out.substr(i + 2, end - i - 2)) {
                if (c == ';') {
                    values.push_back(number.empty() ? 0 : std::stoi(number));
                    number.clear();
                } else {
                    number.push_back(c);
                }
            }
            values.push_back(number.empty() ? 0 : std::stoi(number));
            for (std::size_t k = 0; k < values.size(); ++k) {
                if (values[k] == 0) {
                    foreground.reset();
                    background.reset();
                    bold = false;
                } else if (values[k] == 1) {
                    bold = true;
                } else if ((values[k] == 38 || values[k] == 48) && k + 4 < values.size()) {
                    const TerminalColor color{static_cast<std::uint8_t>(values[k + 2]),
                                              static_cast<std::uint8_t>(values[k + 3]),
                                              static_cast<std::uint8_t>(values[k + 4])};
                    (values[k] == 38 ? foreground : background) = color;
                    k += 4;
                }
            }
            i = end + 1;
            continue;
        }
        text.push_back(out[i]);
        ++i;
    }
    flush();
    return runs;
}

RunResultSnippet withStatus(RunResultSnippet snippet, std::int64_t code, std::string method) {
    snippet.statusCode = code;
    snippet.method = std::move(method);
    return snippet;
}

TEST(ContrastTest, EveryTextIsReadableInBothPalettes) {
    RunResultSnippet tokens = test::objectArraySummary();
    tokens.preview =
        "{\n  \"key\": \"text\",\n  \"n\": -1.5,\n  \"ok\": true,\n  \"none\": null\n}";
    const std::vector<RunResultSnippet> snippets{
        withStatus(tokens, 200, "GET"),
        withStatus(test::numberArraySummary(), 301, "PUT"),
        withStatus(test::truncatedTextErrorSummary(), 404, "POST"),
        withStatus(test::truncatedTextErrorSummary(), 503, "DELETE"),
        withStatus(test::numberArraySummary(), 102, "PATCH"),
        withStatus(test::numberArraySummary(), 200, "OPTIONS"),
        withStatus(test::numberArraySummary(), 200, "HEAD"),
        withStatus(test::numberArraySummary(), 200, "BREW"),
    };
    const std::vector<std::pair<std::string, std::string>> fields{{"Content-Type", "text/plain"}};
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::light ? "light" : "dark");
        const TerminalCardOptions options{ColorMode::trueColor, appearance, 80, true};
        std::string out;
        for (const RunResultSnippet& snippet : snippets) {
            out += renderTerminalCard(snippet, options);
        }
        out += renderResponseHead("1.1", 404, fields, options);
        out += renderTerminalBody(tokens.preview, true, options);
        const std::vector<TextRun> runs = textRuns(out, assumedTerminalBackground(appearance));
        ASSERT_GT(runs.size(), 40u);
        for (const TextRun& run : runs) {
            const double ratio = contrastRatio(run.foreground, run.background);
            EXPECT_GE(ratio, run.bold ? terminalBadgeContrast : terminalTextContrast)
                << "\"" << run.text << "\" at " << ratio << ":1";
        }
    }
}

TEST(ContrastTest, ReadableOnKeepsWhatIsReadableAndMovesTheRest) {
    const TerminalColor white{0xFF, 0xFF, 0xFF};
    const TerminalColor black{0, 0, 0};
    EXPECT_DOUBLE_EQ(contrastRatio(white, black), 21.0);
    EXPECT_DOUBLE_EQ(contrastRatio(white, white), 1.0);
    const TerminalColor orange{0xFF, 0x95, 0x00};
    const TerminalColor tint{0xFF, 0xEE, 0xD6};
    EXPECT_NEAR(contrastRatio(orange, tint), 1.93, 0.01);  // the measured light 404 badge
    const TerminalColor readable = readableOn(orange, tint, 3.0);
    EXPECT_GE(contrastRatio(readable, tint), 3.0);
    EXPECT_LT(contrastRatio(readable, tint), 3.2);  // only as far as needed
    EXPECT_GT(readable.red, readable.blue);         // still orange
    EXPECT_EQ(readableOn(black, white, 4.5), black);
    EXPECT_GE(
        contrastRatio(readableOn({0x40, 0x40, 0x40}, {0x1E, 0x1E, 0x1E}, 4.5), {0x1E, 0x1E, 0x1E}),
        4.5);
}

}  // namespace
}  // namespace sablewick

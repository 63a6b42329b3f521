// TerminalStyleTest.cpp: colour blending, the 256-colour mapping, escape
// sequences and capability detection.
#include "presentation/TerminalStyle.h"

#include <gtest/gtest.h>

#include <optional>

namespace sablewick {
namespace {

// Checks terminal styling from single colours up to the choices made from the environment. The
// first tests blend a palette colour with an opacity into 8-bit RGB, map RGB to an xterm index and
// write colours into escape sequences. The later ones derive depth, appearance and width from a
// TerminalEnvironment, then combine that result with a ColorChoice to settle colour and
// hyperlinks. Environments are plain structs filled in by the tests, so the real terminal plays no
// part in the expected values, and the tables label each row through SCOPED_TRACE.
TEST(TerminalStyleTest, OpacityBlendsOverTheAssumedBackground) {
    EXPECT_EQ(assumedTerminalBackground(Appearance::dark), (TerminalColor{0x1E, 0x1E, 0x1E}));
    EXPECT_EQ(assumedTerminalBackground(Appearance::light), (TerminalColor{0xFF, 0xFF, 0xFF}));
    TerminalPalette dark = makeTerminalPalette(ColorMode::trueColor, Appearance::dark);
    TerminalPalette light = makeTerminalPalette(ColorMode::trueColor, Appearance::light);
    // brandGreen: (0.49, 0.87, 0.40) dark, (0.18, 0.64, 0.27) light.
    EXPECT_EQ(blendedColor({&colors::brandGreen(), 1.0}, dark), (TerminalColor{125, 222, 102}));
    EXPECT_EQ(blendedColor({&colors::brandGreen(), 1.0}, light), (TerminalColor{46, 163, 69}));
    // At 0.16 each channel is 16% colour and 84% background, rounded at the end. Red gives 0.49 *
    // 255 * 0.16 + 30 * 0.84 = 45.2, so 45; green gives 60.7, so 61; blue gives 41.5, so 42.
    EXPECT_EQ(blendedColor({&colors::brandGreen(), 0.16}, dark), (TerminalColor{45, 61, 42}));
    // The colour's own alpha multiplies with the opacity: secondary is white at 0.55.
    EXPECT_EQ(blendedColor({&colors::secondaryLabel(), 1.0}, dark), (TerminalColor{154, 154, 154}));
}

TEST(TerminalStyleTest, NearestXterm256Colour) {
    struct Case {
        TerminalColor color;
        int index;
    };
    // Expected indices lie in the fixed part of the palette: the 6x6x6 cube is 16 + 36r + 6g + b
    // with levels 0, 95, 135, 175, 215 and 255, and the grey ramp is 232 + n with level 8 + 10n.
    // So {125, 222, 102} snaps to 135, 215, 95, which is 16 + 72 + 24 + 1 = 113, while {30, 30,
    // 30} is closer to grey 28 (index 234) than to a cube entry. Pure black is 16, not 0, because
    // the first sixteen entries vary with the terminal's theme.
    const Case cases[] = {
        {{0, 0, 0}, 16},     {{255, 255, 255}, 231}, {{255, 0, 0}, 196},     {{0, 95, 135}, 24},
        {{30, 30, 30}, 234}, {{128, 128, 128}, 244}, {{125, 222, 102}, 113},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(xterm256Index(c.color), c.index);
    }
}

TEST(TerminalStyleTest, SequencesPerColourMode) {
    TerminalStyle style;
    style.bold = true;
    style.foreground = TerminalColor{255, 0, 0};
    style.background = TerminalColor{0, 0, 0};
    std::string out;
    // The sequence opens with 0, so a style replaces whatever was active before instead of adding
    // to it. Bold comes next, then the foreground (38) and the background (48).
    appendStyle(out, style, ColorMode::trueColor);
    EXPECT_EQ(out, "\x1b[0;1;38;2;255;0;0;48;2;0;0;0m");
    out.clear();
    // In this mode each RGB value passes through the 256-colour mapping: red becomes 196 and black
    // becomes 16, both introduced by 5 instead of 2.
    appendStyle(out, style, ColorMode::ansi256);
    appendReset(out, ColorMode::ansi256);
    EXPECT_EQ(out, "\x1b[0;1;38;5;196;48;5;16m\x1b[0m");
    out.clear();
    // With no colour mode even bold and the reset must leave no bytes, so that plain output
    // contains no escape sequences at all.
    appendStyle(out, style, ColorMode::none);
    appendReset(out, ColorMode::none);
    EXPECT_EQ(out, "");
}

TEST(TerminalStyleTest, HyperlinkCannotBeCutShort) {
    std::string out;
    // A BEL or an ESC followed by a backslash ends an OSC 8 link, so either one inside the URL
    // would close it early and spill the remainder as text. The ESC, the space and the BEL are
    // dropped; the backslash may stay, since it ends nothing without its ESC.
    appendHyperlinkStart(out, "mirelet://import?curl=a\x1b\\b c\x07");
    out.append("label");
    appendHyperlinkEnd(out);
    EXPECT_EQ(out, "\x1b]8;;mirelet://import?curl=a\\bc\x1b\\label\x1b]8;;\x1b\\");
}

TEST(TerminalStyleTest, CapabilitiesFromTheEnvironment) {
    struct Case {
        const char* name;
        TerminalEnvironment environment;
        ColorMode depth;
        Appearance appearance;
        int columns;
    };
    // Each row changes one aspect and leaves the others at their fallbacks: 256 colours, dark, 80
    // columns. The background is the last field of COLORFGBG, whether there are two fields or
    // three, and must match as a whole number, so 17 does not pass for 7. A COLUMNS value that is
    // not a positive number falls through to the window width, and without that to 80.
    const Case cases[] = {
        {"nothing set", {}, ColorMode::ansi256, Appearance::dark, 80},
        {"truecolor", {.colorTerm = "truecolor"}, ColorMode::trueColor, Appearance::dark, 80},
        {"24bit", {.colorTerm = "24bit"}, ColorMode::trueColor, Appearance::dark, 80},
        {"other COLORTERM", {.colorTerm = "yes"}, ColorMode::ansi256, Appearance::dark, 80},
        {"light background", {.colorFgBg = "0;15"}, ColorMode::ansi256, Appearance::light, 80},
        {"light grey background",
         {.colorFgBg = "0;default;7"},
         ColorMode::ansi256,
         Appearance::light,
         80},
        {"dark background", {.colorFgBg = "15;0"}, ColorMode::ansi256, Appearance::dark, 80},
        {"background 17 is not 7", {.colorFgBg = "0;17"}, ColorMode::ansi256, Appearance::dark, 80},
        {"COLUMNS wins",
         {.columns = "132", .windowColumns = 100},
         ColorMode::ansi256,
         Appearance::dark,
         132},
        {"window width",
         {.columns = "wide", .windowColumns = 100},
         ColorMode::ansi256,
         Appearance::dark,
         100},
        {"zero COLUMNS is ignored", {.columns = "0"}, ColorMode::ansi256, Appearance::dark, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalCapabilities capabilities = terminalCapabilities(c.environment);
        EXPECT_EQ(capabilities.colorDepth, c.depth);
        EXPECT_EQ(capabilities.appearance, c.appearance);
        EXPECT_EQ(capabilities.columns, c.columns);
    }
}

TEST(TerminalStyleTest, ColorChoiceMeetsTheTerminal) {
    struct Case {
        const char* name;
        TerminalEnvironment environment;
        ColorChoice choice;
        ColorMode mode;
        bool hyperlinks;
    };
    // The rows fix an order of precedence: an explicit always or never comes first, then NO_COLOR,
    // then the forcing variables, and last whether the output is a terminal. Forcing decides
    // whether to colour, not how deeply; the depth still comes from COLORTERM.
    const Case cases[] = {
        {"auto on a terminal",
         {.isTerminal = true},
         ColorChoice::automatic,
         ColorMode::ansi256,
         true},
        {"auto into a pipe", {}, ColorChoice::automatic, ColorMode::none, false},
        {"auto with NO_COLOR",
         {.noColor = "1", .isTerminal = true},
         ColorChoice::automatic,
         ColorMode::none,
         true},
        {"empty NO_COLOR is unset",
         {.noColor = "", .isTerminal = true},
         ColorChoice::automatic,
         ColorMode::ansi256,
         true},
        {"auto on a dumb terminal",
         {.term = "dumb", .isTerminal = true},
         ColorChoice::automatic,
         ColorMode::none,
         false},
        {"always beats NO_COLOR and pipes",
         {.noColor = "1", .colorTerm = "truecolor"},
         ColorChoice::always,
         ColorMode::trueColor,
         true},
        {"never",
         {.colorTerm = "truecolor", .isTerminal = true},
         ColorChoice::never,
         ColorMode::none,
         false},
        {"FORCE_COLOR colours a pipe",
         {.forceColor = "1"},
         ColorChoice::automatic,
         ColorMode::ansi256,
         false},
        {"FORCE_COLOR=0 forces nothing",
         {.forceColor = "0"},
         ColorChoice::automatic,
         ColorMode::none,
         false},
        {"CLICOLOR_FORCE colours a pipe",
         {.cliColorForce = "1"},
         ColorChoice::automatic,
         ColorMode::ansi256,
         false},
        {"NO_COLOR beats FORCE_COLOR",
         {.noColor = "1", .forceColor = "1"},
         ColorChoice::automatic,
         ColorMode::none,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalCapabilities capabilities = terminalCapabilities(c.environment);
        EXPECT_EQ(colorModeFor(c.choice, capabilities), c.mode);
        // Hyperlinks are checked apart from colour because the two can differ: NO_COLOR on a
        // terminal keeps links without colour, while FORCE_COLOR into a pipe gives colour without
        // links.
        EXPECT_EQ(hyperlinksFor(c.choice, capabilities), c.hyperlinks);
    }
}

TEST(TerminalStyleTest, TheTerminalsBackgroundReply) {
    struct Case {
        const char* name;
        std::string_view reply;
        std::optional<Appearance> expected;
    };
    // Components may have one to four hex digits and are scaled by their own width, so f is full
    // intensity just as ffff is. Brightness is weighted, which makes pure green light and pure
    // blue dark. The cut-off row has three usable components and fails for want of a BEL or ST, so
    // a half-read reply is not taken for an answer.
    const Case cases[] = {
        {"white, four digits, ST", "\x1b]11;rgb:ffff/ffff/ffff\x1b\\", Appearance::light},
        {"one digit, BEL", "\x1b]11;rgb:f/f/f\x07", Appearance::light},
        {"black among other replies", "\x1b[?62c\x1b]11;rgb:000/000/000\x07", Appearance::dark},
        {"green weighs most", "\x1b]11;rgb:00/ff/00\x07", Appearance::light},
        {"blue weighs least", "\x1b]11;rgb:00/00/ff\x07", Appearance::dark},
        {"five digits", "\x1b]11;rgb:fffff/ffff/ffff\x07", std::nullopt},
        {"two components", "\x1b]11;rgb:ffff/ffff\x07", std::nullopt},
        {"four components", "\x1b]11;rgb:f/f/f/f\x07", std::nullopt},
        {"a sign", "\x1b]11;rgb:+f/f/f\x07", std::nullopt},
        {"cut off", "\x1b]11;rgb:ffff/ffff/ff", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(appearanceFromBackgroundReply(c.reply), c.expected);
    }
    // COLORFGBG, when set, wins over what the terminal reported.
    TerminalEnvironment environment;
    environment.reportedBackground = Appearance::light;
    EXPECT_EQ(terminalCapabilities(environment).appearance, Appearance::light);
    // The light report stays set in the same environment, so here the two sources disagree and the
    // result shows which one is used.
    environment.colorFgBg = "0;0";
    EXPECT_EQ(terminalCapabilities(environment).appearance, Appearance::dark);
}

}  // namespace
}  // namespace sablewick

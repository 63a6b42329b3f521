// MethodBadgeTest.cpp: the method colour table, the badge sizes and its terminal form.
#include "presentation/MethodBadge.h"

#include <gtest/gtest.h>

namespace sablewick {
namespace {

// Follows a request method from its colour to the bytes written to a terminal. The method is kept
// as given and upper-cased for the colour lookup and for display, so the tests pass it in mixed
// case. The terminal tests append to a string and also check the returned width, which counts
// cells and leaves out escape sequences.
TEST(MethodBadgeTest, MethodColorLooksUpTheUpperCasedMethod) {
    struct Case {
        std::string_view method;
        // A reference, because the test compares addresses: the lookup must return the shared
        // colour object, and a copy held here would never match.
        const NamedColor& color;
    };
    // Names are not trimmed, so "GET " falls back to the secondary label colour, as do the empty
    // method and those without a colour of their own.
    const Case cases[] = {
        {"GET", colors::green()},
        {"Get", colors::green()},
        {"post", colors::orange()},
        {"PUT", colors::blue()},
        {"PATCH", colors::purple()},
        {"DELETE", colors::red()},
        {"HEAD", colors::teal()},
        {"options", colors::teal()},
        {"TRACE", colors::secondaryLabel()},
        {"CONNECT", colors::secondaryLabel()},
        {"QUERY", colors::secondaryLabel()},
        {"", colors::secondaryLabel()},
        {"GET ", colors::secondaryLabel()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(&methodColor(c.method), &c.color);
    }
}

TEST(MethodBadgeTest, BadgeShowsTheUpperCasedMethodOnItsTint) {
    MethodBadge badge{"post", true};
    EXPECT_EQ(methodBadgeText(badge), "POST");
    EXPECT_EQ(methodBadgeForeground(badge), (ColorRef{&colors::orange(), 1.0}));
    EXPECT_EQ(methodBadgeBackground(badge), (ColorRef{&colors::orange(), 0.14}));
}

TEST(MethodBadgeTest, CompactAndRegularSizes) {
    EXPECT_EQ(methodBadgeLayout({"GET", true}),
              (MethodBadgeLayout{FontSpec{9.5, FontSpec::Face::bold}, 5, 2, 5}));
    EXPECT_EQ(methodBadgeLayout({"GET", false}),
              (MethodBadgeLayout{FontSpec{11, FontSpec::Face::bold}, 7, 3, 5}));
}

TEST(MethodBadgeTest, TerminalFormWithAndWithoutColour) {
    std::string plain;
    // Without colour there is neither padding nor an escape sequence, just the five letters.
    EXPECT_EQ(appendTerminalMethodBadge(plain, "patch",
                                        makeTerminalPalette(ColorMode::none, Appearance::dark)),
              5u);
    EXPECT_EQ(plain, "PATCH");

    // Purple (191, 90, 242) over #1E1E1E: full strength for the text, 14% for the tint.
    std::string colored;
    // A coloured badge has a space on each side, which makes seven cells.
    EXPECT_EQ(appendTerminalMethodBadge(
                  colored, "patch", makeTerminalPalette(ColorMode::trueColor, Appearance::dark)),
              7u);
    // The tint is 30 + 0.14 × (191 − 30) = 52.5, rounded to 53, and likewise 38 and 60.
    EXPECT_EQ(colored, "\x1b[0;1;38;2;191;90;242;48;2;53;38;60m PATCH \x1b[0m");

    // A control character in the method cannot reach the terminal.
    std::string hostile;
    // Only the escape character is replaced; the rest stays as plain text.
    appendTerminalMethodBadge(hostile, "G\x1b[2J",
                              makeTerminalPalette(ColorMode::none, Appearance::dark));
    EXPECT_EQ(hostile, "G\uFFFD[2J");

    // A badge wider than its room is cut, padding included.
    std::string cut;
    // Of the six cells two are padding, which leaves three letters and the ellipsis.
    EXPECT_EQ(appendTerminalMethodBadge(
                  cut, "propfind", makeTerminalPalette(ColorMode::trueColor, Appearance::dark), 6),
              6u);
    EXPECT_NE(cut.find("m PRO\u2026 \x1b[0m"), std::string::npos) << cut;
    cut.clear();
    // With no padding to fit, the eight letters fill the eight cells uncut.
    EXPECT_EQ(appendTerminalMethodBadge(cut, "propfind",
                                        makeTerminalPalette(ColorMode::none, Appearance::dark), 8),
              8u);
    EXPECT_EQ(cut, "PROPFIND");
}

}  // namespace
}  // namespace sablewick

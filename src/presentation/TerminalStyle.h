// TerminalStyle.h: terminal colours (named colours blended over an assumed
// background, SGR sequences in 256 or 24-bit colour), hyperlinks, and what the
// environment says the terminal can do.
#pragma once

#include "presentation/Colors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sablewick {

/// How many colours the output may use; `none` writes no escape sequence at all.
enum class ColorMode { none, ansi256, trueColor };

/// An opaque 8-bit sRGB colour.
struct TerminalColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const TerminalColor&, const TerminalColor&) = default;
};

/// The background a card assumes: #1E1E1E in dark appearance, #FFFFFF in light.
TerminalColor assumedTerminalBackground(Appearance appearance);

/// What a renderer needs to turn named colours into terminal colours.
struct TerminalPalette {
    ColorMode mode = ColorMode::none;
    Appearance appearance = Appearance::dark;
    TerminalColor background = {0x1E, 0x1E, 0x1E};  ///< the colour opacity blends over
};

/// A palette with the assumed background of `appearance`.
TerminalPalette makeTerminalPalette(ColorMode mode, Appearance appearance);

/// `color` resolved for the palette's appearance, its alpha composited over `over`.
TerminalColor blendedColor(ColorRef color, Appearance appearance, TerminalColor over);
/// `color` composited over the palette's background.
inline TerminalColor blendedColor(ColorRef color, const TerminalPalette& palette) {
    return blendedColor(color, palette.appearance, palette.background);
}

/// The contrast ratio of two colours as WCAG 2 defines it: (L1 + 0.05) / (L2 + 0.05) of
/// their relative luminances, the lighter over the darker; from 1 to 21.
double contrastRatio(TerminalColor first, TerminalColor second);

/// The least contrast of text on the card: 4.5:1, and 3:1 for bold badges.
inline constexpr double terminalTextContrast = 4.5;
inline constexpr double terminalBadgeContrast = 3.0;

/// `color`, or when it has less than `minimum` contrast against `background`, `color`
/// mixed toward black (on a light background) or white (on a dark one) just far
/// enough to reach it, so that its hue stays recognisable.
TerminalColor readableOn(TerminalColor color, TerminalColor background, double minimum);

/// The nearest entry of the xterm 256-colour palette among the colour cube
/// (16-231) and the grey ramp (232-255); the 16 theme colours are never chosen,
/// since their values depend on the user's theme.
std::uint8_t xterm256Index(TerminalColor color);

/// One set of graphic attributes.
struct TerminalStyle {
    std::optional<TerminalColor> foreground;
    std::optional<TerminalColor> background;
    bool bold = false;
};

/// Appends the SGR sequence that resets attributes and then sets `style`;
/// nothing when `mode` is `none`.
void appendStyle(std::string& out, const TerminalStyle& style, ColorMode mode);
/// Appends the SGR reset; nothing when `mode` is `none`.
void appendReset(std::string& out, ColorMode mode);

/// Appends an OSC 8 hyperlink opening for `url` (terminated by ESC \). `url`
/// must be printable ASCII; other bytes are dropped so that the sequence cannot
/// be cut short.
void appendHyperlinkStart(std::string& out, std::string_view url);
/// Appends the OSC 8 sequence that ends the current hyperlink.
void appendHyperlinkEnd(std::string& out);

/// The user's `--color` choice.
enum class ColorChoice { automatic, always, never };

/// The raw inputs of capability detection; absent variables are `nullopt`.
struct TerminalEnvironment {
    std::optional<std::string> noColor;        ///< NO_COLOR
    std::optional<std::string> forceColor;     ///< FORCE_COLOR
    std::optional<std::string> cliColorForce;  ///< CLICOLOR_FORCE
    std::optional<std::string> colorTerm;      ///< COLORTERM
    std::optional<std::string> term;           ///< TERM
    std::optional<std::string> columns;        ///< COLUMNS
    std::optional<std::string> colorFgBg;      ///< COLORFGBG, "fg;bg" (rxvt, konsole...)
    bool isTerminal = false;                   ///< standard output is a terminal
    std::optional<int> windowColumns;          ///< the terminal's own width, when it has one
    /// The appearance of the background the terminal itself reported (OSC 11),
    /// when it was asked and answered; COLORFGBG wins over it.
    std::optional<Appearance> reportedBackground;
};

/// The appearance of the background colour in a terminal's reply to the OSC 11
/// query, "ESC ] 11 ; rgb:RRRR/GGGG/BBBB" ended by ESC \ or BEL (1 to 4 hex digits
/// a component), among whatever else came with it: light when its relative
/// luminance is over one half. No result for a reply that doesn't parse.
std::optional<Appearance> appearanceFromBackgroundReply(std::string_view reply);

/// The environment of this process, for standard output.
TerminalEnvironment currentTerminalEnvironment();

/// What the terminal behind standard output can do.
struct TerminalCapabilities {
    bool isTerminal = false;  ///< standard output is a terminal
    bool noColor = false;     ///< NO_COLOR is set and not empty
    /// FORCE_COLOR is set and neither empty nor "0", or CLICOLOR_FORCE is set and
    /// not "0": colour in automatic mode even when output isn't a terminal (NO_COLOR
    /// still wins).
    bool forceColor = false;
    bool dumb = false;  ///< TERM is "dumb": no escape sequences in automatic mode
    /// The richest colours it shows: 24-bit when COLORTERM is "truecolor" or
    /// "24bit", else 256 colours.
    ColorMode colorDepth = ColorMode::ansi256;
    /// Light when COLORFGBG names background 7 or 15; without COLORFGBG, what the
    /// terminal reported; else dark.
    Appearance appearance = Appearance::dark;
    /// COLUMNS when it is a positive number, else the terminal's width, else 80.
    int columns = 80;
};

/// Capabilities from `environment`.
TerminalCapabilities terminalCapabilities(const TerminalEnvironment& environment);
/// Capabilities of this process's standard output.
inline TerminalCapabilities terminalCapabilities() {
    return terminalCapabilities(currentTerminalEnvironment());
}

/// The colour mode for a `--color` choice: `never` gives none; `always` gives
/// the colour depth; `automatic` gives the colour depth on a terminal that is
/// not "dumb" and when NO_COLOR is not set, else none.
ColorMode colorModeFor(ColorChoice choice, const TerminalCapabilities& capabilities);
/// Whether hyperlinks may be written: `always`, or `automatic` on a terminal
/// that is not "dumb" (NO_COLOR is about colour and does not switch them off).
bool hyperlinksFor(ColorChoice choice, const TerminalCapabilities& capabilities);

}  // namespace sablewick

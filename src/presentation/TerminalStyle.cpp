// TerminalStyle.cpp: colour blending, SGR and OSC 8 sequences, and capability
// detection from the environment.
#include "presentation/TerminalStyle.h"

#include "model/Unreachable.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>

namespace sablewick {
namespace {

// Computes terminal colours and escape sequences, and decides from the environment which of them
// may be written. blendedColor flattens a named colour over a background, readableOn can then move
// it toward black or white for contrast, and appendStyle writes it as 24-bit channels or as a
// palette index. Separately, currentTerminalEnvironment gathers the raw variables and terminal
// facts, terminalCapabilities interprets them without reading the process itself, and colorModeFor
// and hyperlinksFor weigh the result against the user's choice. No state is kept between calls.
std::uint8_t channel(double value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

void appendNumber(std::string& out, unsigned value) {
    // The callers pass channels and palette indexes, 255 at most, so the buffer can't run out and
    // the conversion's error code is not looked at.
    char buffer[8];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendColor(std::string& out, TerminalColor color, bool background, ColorMode mode) {
    // The leading semicolon relies on appendStyle having written "0" first. Pure red as foreground
    // adds ";38;2;255;0;0" in 24-bit colour and ";38;5;196" in 256 colours.
    out.append(background ? ";48" : ";38");
    if (mode == ColorMode::trueColor) {
        out.append(";2;");
        appendNumber(out, color.red);
        out.push_back(';');
        appendNumber(out, color.green);
        out.push_back(';');
        appendNumber(out, color.blue);
    } else {
        out.append(";5;");
        appendNumber(out, xterm256Index(color));
    }
}

// The steps are uneven, 95 and then 40 apart, so the nearest one is searched for rather than found
// by division.
constexpr std::array<int, 6> cubeLevels = {0, 95, 135, 175, 215, 255};

int nearestCubeStep(int value) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
        // The strict comparison keeps the lower step on a tie: 115 is 20 away from both 95 and 135
        // and gives step 1.
        if (std::abs(cubeLevels[i] - value) < std::abs(cubeLevels[best] - value)) {
            best = i;
        }
    }
    return best;
}

int squaredDistance(TerminalColor a, int r, int g, int b) {
    int dr = a.red - r;
    int dg = a.green - g;
    int db = a.blue - b;
    return dr * dr + dg * dg + db * db;
}

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<int> positiveNumber(const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        return std::nullopt;
    }
    int value = 0;
    auto result = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text has to be one number above zero. "80x" fails because parsing stops early, "0"
    // and "-5" fail the last test, and a value too large for int sets the error code.
    if (result.ec != std::errc() || result.ptr != text->data() + text->size() || value <= 0) {
        return std::nullopt;
    }
    return value;
}

// COLORFGBG is "fg;bg" or "fg;default;bg": the background is the last field,
// and 7 (light grey) or 15 (white) mean a light terminal.
Appearance appearanceFromColorFgBg(const std::optional<std::string>& value) {
    if (!value) {
        return Appearance::dark;
    }
    std::string_view text = *value;
    // Searching from the end finds the background in both forms: "0;default;15" gives "15" and so
    // light. A value without a semicolon counts as dark.
    std::size_t separator = text.rfind(';');
    if (separator == std::string_view::npos) {
        return Appearance::dark;
    }
    std::string_view background = text.substr(separator + 1);
    return background == "7" || background == "15" ? Appearance::light : Appearance::dark;
}

}  // namespace

TerminalColor assumedTerminalBackground(Appearance appearance) {
    return appearance == Appearance::dark ? TerminalColor{0x1E, 0x1E, 0x1E}
                                          : TerminalColor{0xFF, 0xFF, 0xFF};
}

TerminalPalette makeTerminalPalette(ColorMode mode, Appearance appearance) {
    return {mode, appearance, assumedTerminalBackground(appearance)};
}

TerminalColor blendedColor(ColorRef color, Appearance appearance, TerminalColor over) {
    RGBA value = color.resolved(appearance);
    double alpha = std::clamp(value.alpha, 0.0, 1.0);
    // Mixes the encoded sRGB values directly, not linear light. Black at alpha 0.25 over white
    // gives 0.75 in each channel, which rounds to 191.
    auto mix = [alpha](double component, std::uint8_t under) {
        return component * alpha + (under / 255.0) * (1.0 - alpha);
    };
    return {channel(mix(value.red, over.red)), channel(mix(value.green, over.green)),
            channel(mix(value.blue, over.blue))};
}

namespace {

double linearChannel(std::uint8_t value) {
    // Undoes the sRGB curve, whose darkest part is a straight line, because luminance weights
    // apply to linear light.
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double relativeLuminance(TerminalColor color) {
    // The weights add up to 1, so black has luminance 0 and white 1.
    return 0.2126 * linearChannel(color.red) + 0.7152 * linearChannel(color.green) +
           0.0722 * linearChannel(color.blue);
}

}  // namespace

double contrastRatio(TerminalColor first, TerminalColor second) {
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    // Taking the larger luminance as the numerator makes the order of the arguments irrelevant,
    // and 0.05 keeps the divisor above zero. White and black give 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

TerminalColor readableOn(TerminalColor color, TerminalColor background, double minimum) {
    if (contrastRatio(color, background) >= minimum) {
        return color;
    }
    // At a luminance of 0.18 black and white contrast about equally, 0.23 / 0.05 = 4.6 against
    // 1.05 / 0.23 = 4.57. Choosing the stronger side keeps a minimum of 4.5 within reach on any
    // background; a higher minimum may not be.
    const double target = relativeLuminance(background) > 0.18 ? 0.0 : 255.0;
    const auto mixed = [&](double amount) {
        const auto channelOf = [&](std::uint8_t value) {
            return static_cast<std::uint8_t>(
                std::lround(value + (target - value) * std::clamp(amount, 0.0, 1.0)));
        };
        return TerminalColor{channelOf(color.red), channelOf(color.green), channelOf(color.blue)};
    };
    // The least mix that reaches the ratio, to within 1/256.
    double low = 0.0;
    // Bisection works even when the colour has to cross the background's luminance on its way to
    // the target: contrast may fall first, but once the ratio is met it stays met. high is an
    // amount that meets it, or 1.0 when none tried did.
    double high = 1.0;
    for (int i = 0; i < 8; ++i) {
        const double middle = (low + high) / 2;
        (contrastRatio(mixed(middle), background) >= minimum ? high : low) = middle;
    }
    // Returns the upper bound, since the lower one is an amount known to miss the ratio.
    return mixed(high);
}

std::uint8_t xterm256Index(TerminalColor color) {
    int r = nearestCubeStep(color.red);
    int g = nearestCubeStep(color.green);
    int b = nearestCubeStep(color.blue);
    int cubeDistance = squaredDistance(color, cubeLevels[r], cubeLevels[g], cubeLevels[b]);
    int average = (color.red + color.green + color.blue) / 3;
    // The ramp runs from 8 to 238 in steps of 10, and adding 5 rounds to the nearest. An average
    // of 30 gives 27 / 10 = 2, so value 28 and index 234. The clamp covers averages beyond either
    // end, such as 255.
    int grey = std::clamp((average - 8 + 5) / 10, 0, 23);
    int greyValue = 8 + 10 * grey;
    int greyDistance = squaredDistance(color, greyValue, greyValue, greyValue);
    // On equal distance the cube wins, so pure black is 16.
    if (greyDistance < cubeDistance) {
        return static_cast<std::uint8_t>(232 + grey);
    }
    // Red counts in 36s, green in 6s and blue in ones: 95, 135, 175 are steps 1, 2, 3 and give 16
    // + 36 + 12 + 3 = 67.
    return static_cast<std::uint8_t>(16 + 36 * r + 6 * g + b);
}

// Writes all attributes as one sequence: bold with a pure red foreground in 256 colours is ESC
// [0;1;38;5;196m. An empty style comes out as a plain reset.
void appendStyle(std::string& out, const TerminalStyle& style, ColorMode mode) {
    if (mode == ColorMode::none) {
        return;
    }
    // Starting from a reset ("0") makes every span independent of the previous one.
    out.append("\x1b[0");
    if (style.bold) {
        out.append(";1");
    }
    if (style.foreground) {
        appendColor(out, *style.foreground, false, mode);
    }
    if (style.background) {
        appendColor(out, *style.background, true, mode);
    }
    out.push_back('m');
}

void appendReset(std::string& out, ColorMode mode) {
    if (mode != ColorMode::none) {
        out.append("\x1b[0m");
    }
}

void appendHyperlinkStart(std::string& out, std::string_view url) {
    out.append("\x1b]8;;");
    for (char c : url) {
        // Spaces are dropped too. Bytes from 0x80 fail one of the two tests whether char is signed
        // or not, and ESC or BEL in the address would end the sequence early.
        if (c > 0x20 && c < 0x7F) {
            out.push_back(c);
        }
    }
    out.append("\x1b\\");
}

void appendHyperlinkEnd(std::string& out) {
    // An empty address is what closes a link in OSC 8.
    out.append("\x1b]8;;\x1b\\");
}

std::optional<Appearance> appearanceFromBackgroundReply(std::string_view reply) {
    constexpr std::string_view start = "\x1b]11;rgb:";
    // Searched for rather than expected at the start, because typed keys or other replies may come
    // before it.
    const std::size_t at = reply.find(start);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = reply.substr(at + start.size());
    const std::size_t end = rest.find_first_of("\x07\x1b");
    if (end == std::string_view::npos) {
        return std::nullopt;  // not terminated: cut off
    }
    rest = rest.substr(0, end);
    // Three components, each a fraction of its own width: "ff" and "ffff" are both full.
    double components[3] = {};
    for (int i = 0; i < 3; ++i) {
        // The last component takes everything that is left, so a surplus "/" lands among its
        // digits and fails the check below.
        const std::size_t slash = i < 2 ? rest.find('/') : rest.size();
        if (slash == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view digits = rest.substr(0, slash);
        rest = i < 2 ? rest.substr(slash + 1) : std::string_view();
        unsigned value = 0;
        const auto [last, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        // Digits have to be used up completely, and four of them at most keep the shift below
        // within 16 bits.
        if (digits.empty() || digits.size() > 4 || error != std::errc() ||
            last != digits.data() + digits.size() || digits.front() == '+' ||
            digits.front() == '-') {
            return std::nullopt;
        }
        // Divides by the largest value of that width: "f" is 15 / 15 and "ff" is 255 / 255, both
        // 1.0.
        components[i] = value / static_cast<double>((1u << (4 * digits.size())) - 1);
    }
    // For "1e/1e/1e" the sum is 30 / 255, about 0.12, so dark. Exactly one half is dark as well.
    const double luminance =
        0.2126 * components[0] + 0.7152 * components[1] + 0.0722 * components[2];
    return luminance > 0.5 ? Appearance::light : Appearance::dark;
}

TerminalEnvironment currentTerminalEnvironment() {
    TerminalEnvironment environment;
    environment.noColor = environmentValue("NO_COLOR");
    environment.forceColor = environmentValue("FORCE_COLOR");
    environment.cliColorForce = environmentValue("CLICOLOR_FORCE");
    environment.colorTerm = environmentValue("COLORTERM");
    environment.term = environmentValue("TERM");
    environment.columns = environmentValue("COLUMNS");
    environment.colorFgBg = environmentValue("COLORFGBG");
    environment.isTerminal = ::isatty(STDOUT_FILENO) == 1;
    if (environment.isTerminal) {
        winsize size{};
        // A width of zero means the terminal doesn't know its size, so the field stays absent and
        // the fallback applies.
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
            environment.windowColumns = size.ws_col;
        }
    }
    // reportedBackground is still absent here; a caller that has asked the terminal sets it before
    // calling terminalCapabilities.
    return environment;
}

TerminalCapabilities terminalCapabilities(const TerminalEnvironment& environment) {
    TerminalCapabilities capabilities;
    capabilities.isTerminal = environment.isTerminal;
    capabilities.noColor = environment.noColor && !environment.noColor->empty();
    capabilities.forceColor = (environment.forceColor && !environment.forceColor->empty() &&
                               *environment.forceColor != "0") ||
                              (environment.cliColorForce && !environment.cliColorForce->empty() &&
                               *environment.cliColorForce != "0");
    capabilities.dumb = environment.term && *environment.term == "dumb";
    if (environment.colorTerm &&
        (*environment.colorTerm == "truecolor" || *environment.colorTerm == "24bit")) {
        capabilities.colorDepth = ColorMode::trueColor;
    }
    // COLORFGBG shuts out the reported background merely by being set: a value that can't be read
    // gives dark, not the terminal's answer.
    capabilities.appearance = environment.colorFgBg || !environment.reportedBackground
                                  ? appearanceFromColorFgBg(environment.colorFgBg)
                                  : *environment.reportedBackground;
    // COLUMNS wins over the measured width, and an invalid value falls through to it. With
    // neither, the default of 80 stays.
    if (auto columns = positiveNumber(environment.columns)) {
        capabilities.columns = *columns;
    } else if (environment.windowColumns && *environment.windowColumns > 0) {
        capabilities.columns = *environment.windowColumns;
    }
    return capabilities;
}

ColorMode colorModeFor(ColorChoice choice, const TerminalCapabilities& capabilities) {
    switch (choice) {
        case ColorChoice::never:
            return ColorMode::none;
        case ColorChoice::always:
            // An explicit choice overrides NO_COLOR, "dumb" and redirected output alike.
            return capabilities.colorDepth;
        case ColorChoice::automatic:
            // NO_COLOR is tested first and so beats forceColor, which in turn beats both a "dumb"
            // terminal and output to a file.
            if (capabilities.noColor) {
                return ColorMode::none;
            }
            return capabilities.forceColor || (capabilities.isTerminal && !capabilities.dumb)
                       ? capabilities.colorDepth
                       : ColorMode::none;
    }
    unreachable();
}

bool hyperlinksFor(ColorChoice choice, const TerminalCapabilities& capabilities) {
    switch (choice) {
        case ColorChoice::never:
            return false;
        case ColorChoice::always:
            return true;
        case ColorChoice::automatic:
            // forceColor has no say here: piped output under FORCE_COLOR gets colours but no links
            // in automatic mode.
            return capabilities.isTerminal && !capabilities.dumb;
    }
    unreachable();
}

}  // namespace sablewick

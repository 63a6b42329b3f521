// MethodBadge.cpp: the method colour table and the badge's two forms.
#include "presentation/MethodBadge.h"

#include "model/Text.h"
#include "presentation/TerminalText.h"

#include <utility>

namespace sablewick {
namespace {

// Maps an HTTP method name to a named colour and draws it as a badge, either as layout, text and
// colours for a graphical view or as styled terminal text. Both forms take their colour from one
// table and share this tint opacity, so they stay in step. Nothing is kept between calls except
// the constant table.
constexpr double badgeTintOpacity = 0.14;

}  // namespace

const NamedColor& methodColor(std::string_view method) {
    using ColorFunction = const NamedColor& (*)();
    // Holds functions rather than colours, so only the matching entry's colour is fetched. Names
    // must be upper case, since the lookup compares them exactly with the upper-cased method.
    static const std::pair<std::string_view, ColorFunction> table[] = {
        {"GET", colors::green},    {"POST", colors::orange}, {"PUT", colors::blue},
        {"PATCH", colors::purple}, {"DELETE", colors::red},  {"HEAD", colors::teal},
        {"OPTIONS", colors::teal},
    };
    std::string upper = text::uppercased(method);
    for (const auto& [name, color] : table) {
        if (upper == name) {
            return color();
        }
    }
    return colors::secondaryLabel();
}

MethodBadgeLayout methodBadgeLayout(const MethodBadge& badge) {
    if (badge.compact) {
        return {FontSpec{9.5, FontSpec::Face::bold}, 5, 2, 5};
    }
    return {FontSpec{11, FontSpec::Face::bold}, 7, 3, 5};
}

std::string methodBadgeText(const MethodBadge& badge) {
    return text::uppercased(badge.method);
}

ColorRef methodBadgeForeground(const MethodBadge& badge) {
    return ColorRef{&methodColor(badge.method), 1.0};
}

ColorRef methodBadgeBackground(const MethodBadge& badge) {
    return ColorRef{&methodColor(badge.method), badgeTintOpacity};
}

std::size_t appendTerminalMethodBadge(std::string& out, std::string_view method,
                                      const TerminalPalette& palette, std::size_t maxCells) {
    // Control characters are replaced before measuring, so the width counts what is really
    // written.
    std::string label = terminalSafeText(text::uppercased(method));
    std::size_t cells = terminalCells(label);
    const std::size_t padding = palette.mode == ColorMode::none ? 0 : 2;
    if (cells + padding > maxCells) {
        // With colour, "DELETE" needs 6 + 2 = 8 cells; a limit of 7 leaves 5 for the label.
        label = tailTruncated(label, maxCells > padding ? maxCells - padding : 0);
        cells = terminalCells(label);
    }
    if (palette.mode == ColorMode::none) {
        out.append(label);
        return cells;
    }
    // Looked up from the full method, not the label, so a cut badge keeps its colour.
    const NamedColor& color = methodColor(method);
    TerminalStyle style;
    style.bold = true;
    style.background = blendedColor(ColorRef{&color, badgeTintOpacity}, palette);
    // Reads the background set just above, so that assignment must come first.
    style.foreground = readableOn(blendedColor(ColorRef{&color, 1.0}, palette), *style.background,
                                  terminalBadgeContrast);
    appendStyle(out, style, palette.mode);
    out.push_back(' ');
    out.append(label);
    out.push_back(' ');
    appendReset(out, palette.mode);
    return cells + 2;
}

}  // namespace sablewick

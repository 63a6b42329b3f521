// MethodBadge.h: the coloured HTTP method label, its colour table, its two sizes
// and its terminal form.
#pragma once

#include "presentation/Colors.h"
#include "presentation/StyledText.h"
#include "presentation/TerminalStyle.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sablewick {

/// The colour of a method, looked up upper-cased: GET green, POST orange, PUT
/// blue, PATCH purple, DELETE red, HEAD and OPTIONS teal, anything else
/// (including "TRACE" or an empty text) the secondary label colour.
const NamedColor& methodColor(std::string_view method);

/// A method label: `method` in any letter case, shown upper-cased.
struct MethodBadge {
    std::string method;
    bool compact = false;  ///< the small size, as the result card's request line uses
    friend bool operator==(const MethodBadge&, const MethodBadge&) = default;
};

/// Font and spacing of a badge, in points.
struct MethodBadgeLayout {
    FontSpec font;  ///< always the bold face
    double horizontalPadding = 0;
    double verticalPadding = 0;
    double cornerRadius = 5;
    friend bool operator==(const MethodBadgeLayout&, const MethodBadgeLayout&) = default;
};

/// Compact: 9.5-point bold, padding 5 by 2; regular: 11-point bold, padding 7 by 3.
MethodBadgeLayout methodBadgeLayout(const MethodBadge& badge);
/// The shown text: the method upper-cased.
std::string methodBadgeText(const MethodBadge& badge);
/// The method colour, for the text.
ColorRef methodBadgeForeground(const MethodBadge& badge);
/// The method colour at opacity 0.14, for the rounded background.
ColorRef methodBadgeBackground(const MethodBadge& badge);

/// Appends the terminal form of a badge for `method` to `out` and returns the
/// cells it takes. With colour: the upper-cased method in bold, in the method
/// colour, padded by one space each side on its 0.14 tint blended over the
/// terminal background. Without colour: the upper-cased method alone. Control
/// characters in the method are shown as U+FFFD. A badge wider than `maxCells`
/// (padding included) has its method cut, ending in "…", so that it fits.
std::size_t appendTerminalMethodBadge(std::string& out, std::string_view method,
                                      const TerminalPalette& palette,
                                      std::size_t maxCells = SIZE_MAX);

}  // namespace sablewick

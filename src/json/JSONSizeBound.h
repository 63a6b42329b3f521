// JSONSizeBound.h: how much re-indenting would grow a JSON text, and the bound on
// that growth beyond which a text stays as written.
#pragma once

#include <cstddef>
#include <string_view>

namespace sablewick {

/// Re-indenting puts every value on a line of its own, indented by its depth, so
/// deeply nested text grows quadratically: a megabyte of nested arrays would
/// become hundreds of gigabytes. Real JSON grows a few times at most; beyond
/// this many times its size plus `minGrowthAllowance`, a text is not re-indented.
inline constexpr std::size_t maxGrowthFactor = 16;
inline constexpr std::size_t minGrowthAllowance = std::size_t{64} << 10;

/// How closely `reindentedSizeBound` counts indentation.
enum class SizeBound {
    exact,      ///< every line at its own depth
    blockwise,  ///< each line of a 64-byte block at the deepest depth the block can
                ///< reach: a little higher, and cheaper
};

/// The size of `prettyJSON(json, indentWidth)` for valid JSON `json`, or more: strings
/// are copied, white space outside them is dropped (inside whole 64-byte blocks it
/// counts one byte), every bracket and comma starts a line indented by its depth,
/// and every colon gains a space. Reads only as far as needed to pass `limit`, and
/// then gives a figure above it. For invalid JSON the figure means nothing.
std::size_t reindentedSizeBound(std::string_view json, int indentWidth, std::size_t limit,
                                SizeBound precision = SizeBound::exact);

/// Whether re-indenting `json` with `indentWidth` stays within
/// `maxGrowthFactor` times its size plus `minGrowthAllowance`.
bool reindentationStaysBounded(std::string_view json, int indentWidth);

}  // namespace sablewick

// ShortFlags.h: groups of short options ("-sSLXPOST") and their split into words.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sablewick {

/// Whether the interpreter splits `word` with `expandShortFlags`: it begins with "-"
/// but not "--" and is at least three characters long.
bool isGroupedShortOptions(std::string_view word);

/// Splits grouped short options: each character after the first becomes "-" and that
/// character, until a letter that takes a value (`isValueShortLetter`), after which the remaining
/// characters, if any, form one value word ("-sXPOST" gives "-s", "-X", "POST").
/// Characters are extended grapheme clusters. The first word is always two
/// characters long when `word` is at least two characters long.
std::vector<std::string> expandShortFlags(std::string_view word);

/// One option word of a group, as `forEachShortFlag` hands it over.
struct ShortFlag {
    std::string_view option;  ///< "-" and one character
    /// The rest of the group after a letter that takes a value; absent when nothing
    /// follows that letter or the letter takes no value.
    std::optional<std::string_view> value;
    bool isLast = false;  ///< no further word comes from this group
};

/// Hands over, in order, the words `expandShortFlags(word)` gives, without building
/// the list, so that a very long group costs no more than its characters.
void forEachShortFlag(std::string_view word, const std::function<void(const ShortFlag&)>& onFlag);

}  // namespace sablewick

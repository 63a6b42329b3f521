// ShortFlags.cpp: splitting a group of short options character by character,
// where a character is a user-perceived one.
#include "curl_import/ShortFlags.h"

#include "curl_import/OptionTable.h"
#include "model/Text.h"

namespace sablewick {

bool isGroupedShortOptions(std::string_view word) {
    return word.starts_with('-') && !word.starts_with("--") && text::hasAtLeastCharacters(word, 3);
}

void forEachShortFlag(std::string_view word, const std::function<void(const ShortFlag&)>& onFlag) {
    std::string option;
    bool first = true;
    text::forEachGrapheme(word, [&](std::size_t begin, std::size_t end) {
        if (first) {
            first = false;
            return true;
        }
        // The option is the character with its own "-" in front: "-" plus the cluster.
        option.resize(1 + end - begin);
        option[0] = '-';
        word.copy(option.data() + 1, end - begin, begin);
        const bool takesValue = end - begin == 1 && isValueShortLetter(word[begin]);
        if (takesValue && end < word.size()) {
            onFlag(ShortFlag{option, word.substr(end), true});
            return false;
        }
        const bool isLast = takesValue || end == word.size();
        onFlag(ShortFlag{option, std::nullopt, isLast});
        return !isLast;
    });
}

std::vector<std::string> expandShortFlags(std::string_view word) {
    std::vector<std::string> words;
    forEachShortFlag(word, [&](const ShortFlag& flag) {
        words.emplace_back(flag.option);
        if (flag.value) {
            words.emplace_back(*flag.value);
        }
    });
    return words;
}

}  // namespace sablewick

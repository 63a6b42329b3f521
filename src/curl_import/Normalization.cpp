// Normalization.cpp: the clean-up as one left-to-right pass that copies the runs
// between replacements in bulk.
#include "curl_import/Normalization.h"

namespace sablewick {

std::string normalizeCommandText(std::string_view text) {
    // Every replacement is no longer than what it replaces.
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    // A backslash stands in for the closing byte, which this scan has none of.
    std::size_t p = findStop(text, 0, StopBytes{'\\'});
    while (p < text.size()) {
        const Replacement replacement = replacementAt(text, p);
        if (replacement.length == 0) {
            p = findStop(text, p + 1, StopBytes{'\\'});
            continue;
        }
        out.append(text.data() + copied, p - copied);
        out.append(replacement.text);
        p += replacement.length;
        copied = p;
        p = findStop(text, p, StopBytes{'\\'});
    }
    out.append(text.data() + copied, text.size() - copied);
    return out;
}

bool endsInContinuation(std::string_view text) {
    for (;;) {
        if (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.remove_suffix(1);
        } else if (text.size() >= 2 && blankLengthAt(text, text.size() - 2) == 2) {
            text.remove_suffix(2);
        } else if (!text.empty() && blankLengthAt(text, text.size() - 1) == 1) {
            text.remove_suffix(1);
        } else {
            break;
        }
    }
    return !text.empty() && (text.back() == '\\' || text.back() == '^' || text.back() == '`');
}

}  // namespace sablewick

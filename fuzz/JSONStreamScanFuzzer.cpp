// JSONStreamScanFuzzer.cpp: JSONStreamScan, fed the input in pieces cut where the
// input's own bytes say, must give every field the run summary's one-shot checks
// give on the whole input; and the head of a prefix of valid JSON must show the
// lines of the whole text.
#include "json/JSONFormatter.h"
#include "json/JSONScan.h"
#include "json/JSONStreamScan.h"
#include "model/Text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace sablewick;

bool onlyJSONSpace(std::string_view s) {
    return s.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

JSONStreamVerdict oneShotVerdict(std::string_view body) {
    JSONStreamVerdict verdict;
    const std::string_view trimmed = text::trimWhitespaceAndNewlines(body);
    if (!trimmed.empty()) {
        verdict.firstCharacter = trimmed.front();
    }
    verdict.scan = scanJSON(trimmed);
    verdict.isUTF8 = text::isValidUTF8(body);
    const std::string repaired = text::repairUTF8(body);
    const std::string_view repairedTrimmed = text::trimWhitespaceAndNewlines(repaired);
    verdict.isValidRepaired = scanJSON(repairedTrimmed).isValid;
    if (verdict.isValidRepaired) {
        const auto before = static_cast<std::size_t>(trimmed.data() - body.data());
        verdict.trimmedEndsAreJSONSpace = onlyJSONSpace(body.substr(0, before)) &&
                                          onlyJSONSpace(body.substr(before + trimmed.size()));
        const auto pretty = prettyJSON(verdict.scan.isValid ? trimmed : repairedTrimmed, 2);
        if (!pretty) {
            std::abort();
        }
        const auto lines = std::count(pretty->begin(), pretty->end(), '\n') + 1;
        verdict.prettyLineCount =
            static_cast<int>(std::min<std::ptrdiff_t>(lines, JSONStreamVerdict::lineCountLimit));
    }
    return verdict;
}

// Cut points drawn from a generator seeded by the input's bytes: one byte per
// piece, pieces of one size, or a few cuts anywhere.
std::vector<std::size_t> cutsFor(std::string_view input) {
    std::uint64_t state = 1469598103934665603u;
    for (unsigned char c : input) {
        state = (state ^ c) * 1099511628211u;
    }
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::vector<std::size_t> cuts;
    const std::size_t size = input.size();
    if (size == 0) {
        return cuts;
    }
    switch (next() % 4) {
        case 0:
            for (std::size_t i = 1; i < size; ++i) {
                cuts.push_back(i);
            }
            break;
        case 1: {
            const std::size_t piece = next() % 130 + 1;
            for (std::size_t i = piece; i < size; i += piece) {
                cuts.push_back(i);
            }
            break;
        }
        default:
            for (std::uint64_t n = next() % 8 + 1; n > 0; --n) {
                cuts.push_back(next() % (size + 1));
            }
            std::sort(cuts.begin(), cuts.end());
    }
    return cuts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const JSONStreamVerdict expected = oneShotVerdict(body);
    const std::vector<std::size_t> cuts = cutsFor(body);
    JSONStreamScan scan;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        scan.feed(body.substr(from, cut - from));
        from = cut;
        if (scan.firstCharacter() != std::nullopt &&
            scan.firstCharacter() != expected.firstCharacter) {
            std::abort();
        }
    }
    scan.feed(body.substr(from));
    if (scan.finish() != expected) {
        std::abort();
    }
    // The head of a prefix at a cut shows the lines of the whole text.
    if (expected.scan.isValid) {
        const std::string_view trimmed = text::trimWhitespaceAndNewlines(body);
        const PrettyJSONHead whole = prettyJSONHead(trimmed, 2, 14);
        const std::size_t start = static_cast<std::size_t>(trimmed.data() - body.data());
        // A few cuts are enough (one per byte would be quadratic).
        for (std::size_t i = 0; i < cuts.size(); i += cuts.size() / 16 + 1) {
            const std::size_t cut = cuts[i];
            const std::size_t length = std::min(cut > start ? cut - start : 0, trimmed.size());
            const PrettyJSONHead head = prettyJSONHeadOfPrefix(trimmed.substr(0, length), 2, 14);
            if (!whole.text.starts_with(head.text) || (head.hasMore && head != whole)) {
                std::abort();
            }
        }
    }
    return 0;
}

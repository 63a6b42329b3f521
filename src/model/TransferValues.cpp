// TransferValues.cpp: option values read without the locale's help.
#include "model/TransferValues.h"

#include <charconv>
#include <cmath>
#include <string>

namespace sablewick {
namespace {

// A plain decimal number: digits with at most one point, nothing else.
std::optional<double> decimal(std::string_view text) {
    // from_chars would accept ".5" and "5.", so both are turned away first. The empty test must
    // come before front() and back().
    if (text.empty() || text.front() == '.' || text.back() == '.') {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // The fixed format stops at an exponent, so "1e5" fails for not reaching the end. from_chars
    // also reads a minus sign, "inf" and "nan", hence the other tests.
    if (error != std::errc() || end != text.data() + text.size() || text.front() == '-' ||
        text.front() == '+' || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::int64_t> transferSize(std::string_view text) {
    double unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
            case 'k':
            case 'K':
                unit = 1024.0;
                break;
            case 'm':
            case 'M':
                unit = 1024.0 * 1024;
                break;
            case 'g':
            case 'G':
                unit = 1024.0 * 1024 * 1024;
                break;
            case 't':
            case 'T':
                unit = 1024.0 * 1024 * 1024 * 1024;
                break;
            default:
                break;
        }
        // A unit other than 1 means that a suffix was found. A lone "k" leaves empty text, which
        // decimal() refuses.
        if (unit != 1) {
            text.remove_suffix(1);
        }
    }
    const std::optional<double> number = decimal(text);
    // The limit lies just under the largest int64 value, about 9.22e18, so the cast below can't
    // overflow.
    if (!number || *number * unit >= 9.2e18) {
        return std::nullopt;
    }
    // Drops any fraction of a byte: "1.5k" gives 1536, and "1.0005k" gives 1024.
    return static_cast<std::int64_t>(*number * unit);
}

std::optional<double> transferSeconds(std::string_view text) {
    return decimal(text);
}

// Negative numbers are accepted, but a leading plus sign, spaces or trailing characters are not.
std::optional<long> transferCount(std::string_view text) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<PortRange> localPortRange(std::string_view text) {
    const std::size_t dash = text.find('-');
    const std::optional<long> first = transferCount(text.substr(0, dash));
    // A single port is a range of one: "4000" gives {4000, 1}, while "4000-4010" gives {4000, 11},
    // both ends included.
    const std::optional<long> last =
        dash == std::string_view::npos ? first : transferCount(text.substr(dash + 1));
    // With the first at least 1, the last at most 65535 and the two in order, both ends are valid
    // ports.
    if (!first || !last || *first < 1 || *last > 65535 || *first > *last) {
        return std::nullopt;
    }
    return PortRange{*first, *last - *first + 1};
}

}  // namespace sablewick

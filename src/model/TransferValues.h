// TransferValues.h: reading the values of transfer options as curl reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sablewick {

/// A size as curl's --max-filesize and --limit-rate take it: a whole or decimal
/// number of bytes, optionally followed by k, m, g or t (any case, powers of 1024).
/// None for anything else, a negative size or one past 2^63 - 1.
std::optional<std::int64_t> transferSize(std::string_view text);

/// Seconds as curl's --connect-timeout takes them: a non-negative decimal number,
/// read in the POSIX way whatever the locale. None for anything else.
std::optional<double> transferSeconds(std::string_view text);

/// A whole number as curl's --max-redirs, --speed-time and the like take it (a
/// leading "-" allowed). None for anything else or out of range.
std::optional<long> transferCount(std::string_view text);

/// The port range of curl's --local-port, "N" or "N-M", within 1..65535, N <= M.
struct PortRange {
    long first = 0;
    long count = 1;
};
std::optional<PortRange> localPortRange(std::string_view text);

}  // namespace sablewick

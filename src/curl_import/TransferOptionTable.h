// TransferOptionTable.h: the curl options about how and where a request goes that
// the transport honours, and how the importer keeps each.
#pragma once

#include <string_view>

namespace sablewick {

/// One honoured option.
struct HonouredOption {
    std::string_view name;  ///< the long form, with its dashes: what the draft keeps
    /// Options of one group replace each other ("--http1.0" and "--http2", "--proxy" and
    /// "--socks5"); empty: only the same option replaces it.
    std::string_view group;
    bool namesFile = false;  ///< its value is a local file or socket, used only with --allow-files
    bool repeats = false;    ///< each use adds to the earlier ones ("--resolve")
    /// What happens instead when the option can't be honoured (a file option without
    /// --allow-files): a sentence ending in a period.
    std::string_view instead;
};

/// The honoured option a word names ("-x", "--proxy", "--no-proxytunnel" gives the
/// row of "--proxytunnel"), or none.
const HonouredOption* honouredOption(std::string_view word);

}  // namespace sablewick

// StatusColor.h: the colour a card gives a response status.
#pragma once

#include "actions/RunResultSummary.h"
#include "presentation/Colors.h"

#include <cstdint>

namespace sablewick {

/// The colour of a status code: 2xx brandGreen, 3xx blue, 4xx orange, 5xx red,
/// anything else the secondary label colour.
const NamedColor& statusColor(std::int64_t statusCode);
inline const NamedColor& statusColor(const RunResultSnippet& snippet) {
    return statusColor(snippet.statusCode);
}

}  // namespace sablewick

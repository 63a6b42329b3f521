// RunJSON.h: a run's result as scripts read it (`run --format json`).
#pragma once

#include "actions/CurlIntents.h"

#include <nlohmann/json_fwd.hpp>

namespace sablewick::cli {

/// One answered request as scripts read it: the summary's fields by their names,
/// "isBinary", the importer's "warnings", and the run's facts beside them (numbers,
/// the URL that answered, the protocol, the fields as they came, the phases, the
/// request as it went out, and the body when it was kept). With `redact`, the
/// command's secrets are masked wherever it is echoed: its text, the URLs it went
/// to, and the header fields the request carried.
nlohmann::json resultJSON(const RunCurlIntent::Record& record, bool redact);

}  // namespace sablewick::cli

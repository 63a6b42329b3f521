// ErrorJSON.h: an action's failure in the command line's JSON.
#pragma once

#include "actions/ActionErrors.h"

#include <nlohmann/json_fwd.hpp>

namespace sablewick::cli {

/// {"error": {"type": ..., "case": ..., "message": ...}}
nlohmann::json errorJSON(const ErrorReport& report);

}  // namespace sablewick::cli

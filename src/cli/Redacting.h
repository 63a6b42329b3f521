// Redacting.h: what `--redact` masks in the command line's own texts: failures
// and the result card with its link.
#pragma once

#include "actions/CurlIntents.h"
#include "cli/ErrorJSON.h"

#include <string>
#include <string_view>

namespace sablewick::cli {

/// `report` with the secrets of `command` masked in its message, as warnings are
/// (`redactedWarnings`): an invalid URL's error quotes the URL as written.
ErrorReport redactedReport(ErrorReport report, std::string_view command);

/// `snippet` as a card may show it under `--redact`: its command (which the card's
/// link hands over) as `redactedCommandText` masks it and its URL as `redactedURL`.
RunResultSnippet redactedSnippet(RunResultSnippet snippet);

}  // namespace sablewick::cli

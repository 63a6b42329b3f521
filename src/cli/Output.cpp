// Output.cpp: JSON text, warnings and failures, as every subcommand writes them.
#include "cli/Output.h"

#include "cli/ErrorJSON.h"
#include "cli/Redacting.h"
#include "cli/StandardStreams.h"
#include "json/JSONVisible.h"
#include "presentation/TerminalText.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace sablewick::cli {

// JSON text of `value`. Strings from outside (a body read from a file, a header)
// may hold bytes that aren't UTF-8: each bad sequence is written as U+FFFD, and
// the importer has already said that the bytes themselves are sent as they are.
std::string jsonText(const nlohmann::json& value) {
    return withVisibleJSONEscapes(
        value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

/// Reports a failed action: its message on stderr, or {"error": {...}} on stdout;
/// with `redactFor`, the secrets of that command masked in it.
int fail(Format format, const ActionError& failure, const std::string* redactFor) {
    const ErrorReport report =
        redactFor ? redactedReport(reportOf(failure), *redactFor) : reportOf(failure);
    if (format == Format::json) {
        writeOutBytes(jsonText(errorJSON(report)));
        writeOutBytes("\n");
    } else {
        std::cerr << "sablewick: " << printableText(report.message) << '\n';
    }
    return report.exitStatus;
}

// The importer's warnings about one request, on stderr before what it led to, so a
// person reads them first (stdout is flushed first so the two stay in order).
void printWarnings(const std::vector<std::string>& warnings) {
    if (warnings.empty()) {
        return;
    }
    flushOut();
    for (const std::string& warning : warnings) {
        std::cerr << "warning: " << printableText(warning) << '\n';
    }
}

void writeJSON(const nlohmann::json& value) {
    writeOutBytes(jsonText(value));
    writeOutBytes("\n");
}

}  // namespace sablewick::cli

// Redacting.cpp: the command line's own texts with the command's secrets masked.
#include "cli/Redacting.h"

#include "curl_import/Redaction.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

namespace sablewick::cli {

ErrorReport redactedReport(ErrorReport report, std::string_view command) {
    std::vector<std::string> texts{std::move(report.message)};
    report.message = std::move(redactedWarnings(std::move(texts), command).front());
    return report;
}

RunResultSnippet redactedSnippet(RunResultSnippet snippet) {
    snippet.command = redactedCommandText(snippet.command);
    snippet.url = redactedURL(snippet.url);
    return snippet;
}

std::string strictRefusalMessage(const RunCurlIntent::Outcome& outcome) {
    std::size_t count = 0;
    for (const auto& warnings : outcome.warnings) {
        count += warnings.size();
    }
    const std::string several =
        outcome.requestCount > 1
            ? fmt::format("the command holds {} requests", outcome.requestCount)
            : std::string();
    const std::string warned =
        count > 0 ? fmt::format("the import gave {} warning{}", count, count == 1 ? "" : "s")
                  : std::string();
    return fmt::format("Nothing was sent: --strict is set and {}{}{}.", several,
                       !several.empty() && !warned.empty() ? " and " : "", warned);
}

}  // namespace sablewick::cli

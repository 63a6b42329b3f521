// Redacting.cpp: the command line's own texts with the command's secrets masked.
#include "cli/Redacting.h"

#include "curl_import/Redaction.h"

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

}  // namespace sablewick::cli

// RunBody.cpp: `run --body`: the body as the run summary says to read it.
#include "cli/RunBody.h"

#include "actions/RunResultSummary.h"
#include "card/TerminalBody.h"
#include "cli/RunText.h"
#include "cli/StandardStreams.h"
#include "json/JSONFormatter.h"

#include <fmt/format.h>

#include <iostream>

namespace sablewick::cli {

// `run --body` in text mode. To a terminal: the text re-indented and coloured when it is
// JSON, and never a binary body (a note says how to save it). Elsewhere (a pipe, a
// file): the bytes as they came, so what a script reads is the body itself.
void printBody(const RunResultSnippet& snippet, const RunCurlIntent::Details& details,
               const TerminalCardOptions& options) {
    if (!terminalCapabilities().isTerminal) {
        writeOutBytes(*details.body);
        return;
    }
    const std::optional<std::string> text = bodyTextOf(snippet, *details.body);
    if (!text) {
        flushOut();
        std::cerr << fmt::format("The body is binary data ({}); save it with --output FILE.\n",
                                 snippet.size);
        return;
    }
    // Re-indenting grows with depth: a deep or a bloating body is shown as it came.
    if (snippet.isJSON) {
        if (const std::optional<std::string> why = whyShownAsItCame(*text)) {
            writeOut(renderTerminalBody(*text, true, options));
            flushOut();
            std::cerr << "The body is shown as it came: " << *why << ".\n";
            return;
        }
    }
    std::string pretty;
    if (snippet.isJSON && prettyJSON(*text, 2, pretty)) {
        writeOut(renderTerminalBody(pretty, true, options));
        return;
    }
    writeOut(renderTerminalBody(*text, false, options));
}

}  // namespace sablewick::cli

// RunBody.cpp: a response's body as text, its route line, and `run --body`.
#include "cli/RunBody.h"

#include "actions/BodyKind.h"
#include "card/TerminalBody.h"
#include "cli/RunText.h"
#include "cli/StandardStreams.h"
#include "json/JSONFormatter.h"
#include "model/Charsets.h"
#include "model/RequestDraft.h"
#include "model/Text.h"

#include <fmt/format.h>

#include <iostream>

namespace sablewick::cli {

std::optional<std::string_view> contentTypeIn(
    const std::vector<std::pair<std::string, std::string>>& fields) {
    for (const auto& [name, value] : fields) {
        if (sameFieldName(name, "Content-Type")) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::string> bodyAsText(
    const std::vector<std::pair<std::string, std::string>>& headers, std::string_view body) {
    const BodyKind kind =
        classifyBody(contentTypeIn(headers), std::string_view(body).substr(0, bodySniffBytes));
    if (kind.binary) {
        return std::nullopt;
    }
    const std::string_view bytes = std::string_view(body).substr(kind.byteOrderMark);
    if (kind.charset) {
        if (auto decoded = decodedText(bytes, *kind.charset)) {
            return decoded;
        }
    }
    return text::isValidUTF8(bytes) ? std::string(bytes) : text::repairUTF8(bytes);
}

// `run --body` in text mode. To a terminal: the text re-indented and coloured when it is
// JSON, and never a binary body (a note says how to save it). Elsewhere (a pipe, a
// file): the bytes as they came, so what a script reads is the body itself.
void printBody(const RunResultSnippet& snippet, const RunCurlIntent::Details& details,
               const TerminalCardOptions& options) {
    if (!terminalCapabilities().isTerminal) {
        writeOutBytes(*details.body);
        return;
    }
    const std::optional<std::string> text = bodyAsText(details.headers, *details.body);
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

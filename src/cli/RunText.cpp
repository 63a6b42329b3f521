// RunText.cpp: small texts and choices of `run`'s output, kept apart from the parsing
// of the command line.
#include "cli/RunText.h"

#include "json/JSONSizeBound.h"
#include "presentation/TerminalText.h"

#include <fmt/format.h>

#include <sys/ioctl.h>
#include <unistd.h>

namespace sablewick::cli {
namespace {

// The preview's own limits: as many lines, each cut to as many characters.
constexpr std::size_t previewLines = 14;

}  // namespace

// Starts from the process's terminal environment and replaces the two values that depend on the
// stream, so the card fits standard error even when standard output is a file or a pipe.
TerminalCapabilities standardErrorCapabilities() {
    TerminalEnvironment environment = currentTerminalEnvironment();
    environment.isTerminal = ::isatty(STDERR_FILENO) != 0;
    // Dropped first, so no width found for another stream survives: when stderr isn't a terminal,
    // the ioctl fails or it reports 0 columns, the width stays unset.
    environment.windowColumns.reset();
    winsize size{};
    if (environment.isTerminal && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 &&
        size.ws_col > 0) {
        environment.windowColumns = size.ws_col;
    }
    return terminalCapabilities(environment);
}

std::string curlResponseHead(std::string_view httpVersion, std::int64_t statusCode,
                             const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    // HTTP/2 and HTTP/3 have no reason phrase: curl writes the status and a space.
    if (httpVersion == "2" || httpVersion == "3") {
        out = fmt::format("HTTP/{} {} \r\n", httpVersion, statusCode);
    } else {
        // An empty version is written as 1.1, so the status line still has a version in it.
        out = fmt::format("HTTP/{} {} {}\r\n", httpVersion.empty() ? "1.1" : httpVersion,
                          statusCode, reasonPhrase(statusCode));
    }
    for (const auto& [name, value] : fields) {
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    out += "\r\n";
    return out;
}

RunResultSnippet withFieldsForEmptyBody(
    RunResultSnippet snippet, const std::vector<std::pair<std::string, std::string>>& fields) {
    // Only a HEAD request gets the fields. Another method's empty body keeps its empty preview,
    // and a binary body is left alone.
    if (!snippet.preview.empty() || snippet.isBinary || fields.empty() ||
        snippet.method != "HEAD") {
        return snippet;
    }
    std::string preview;
    for (std::size_t i = 0; i < fields.size() && i < previewLines; ++i) {
        if (i > 0) {
            preview += '\n';
        }
        preview += fields[i].first + ": " + fields[i].second;
    }
    snippet.preview = std::move(preview);
    snippet.isJSON = false;
    // With 20 fields the preview holds the first 14 and is marked truncated; with exactly 14 it
    // isn't.
    snippet.truncated = fields.size() > previewLines;
    return snippet;
}

// Counts open brackets in one pass without parsing, so malformed text is accepted too; the growth
// check runs only once the depth has passed.
std::optional<std::string> whyShownAsItCame(std::string_view json) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            if (c == '\\') {
                // Steps over the escaped character, so in "a\"[" the inner quote doesn't end the
                // string and the bracket isn't counted.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // 64 open levels pass; the bracket that opens the 65th ends the scan.
            if (++depth > deepestReindentedJSON) {
                return fmt::format("it nests deeper than {} levels", deepestReindentedJSON);
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A stray closing bracket at depth 0 is ignored, since the unsigned count would wrap
            // round to a huge depth.
            --depth;
        }
    }
    if (!reindentationStaysBounded(json, 2)) {
        return std::string("re-indenting would make it many times larger");
    }
    return std::nullopt;
}

std::string savedText(std::uint64_t bytes, std::string_view path) {
    return fmt::format("Saved {} to {}", sizeText(bytes), terminalSafeText(path));
}

std::string httpErrorText(std::int64_t statusCode) {
    return fmt::format("The requested URL returned error: {}", statusCode);
}

}  // namespace sablewick::cli

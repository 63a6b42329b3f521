// RunResultSummary.h: the summary record of one run, as the result card draws it.
#pragma once

#include "http/HTTPResult.h"
#include "model/RequestDraft.h"
#include "presentation/Colors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sablewick {

/// The immutable summary of a run.
struct RunResultSnippet {
    std::string command;  ///< the command text exactly as entered
    std::string method;   ///< the draft's method, unchanged
    std::string url;      ///< the draft's url, unchanged (not the final URL)
    std::int64_t statusCode = 0;
    std::string statusText;                  ///< `reasonPhrase(statusCode)`
    std::string time;                        ///< `timeText(duration)`
    std::string size;                        ///< `sizeText(body length)`
    std::optional<std::string> contentType;  ///< the result's MIME type
    std::optional<std::int64_t> itemCount;   ///< element count of a top-level JSON array
    std::string preview;     ///< at most 14 lines of at most 44 user-perceived characters
    bool isJSON = false;     ///< `looksLikeJSON(result)`
    bool truncated = false;  ///< the preview source had 15 lines or more

    friend bool operator==(const RunResultSnippet&, const RunResultSnippet&) = default;
};

/// Fills the summary from the command text, its draft and the response.
RunResultSnippet makeRunResultSnippet(std::string_view command, const RequestDraft& draft,
                                      const HTTPResult& result);

/// The reason phrase: the fixed table, else a generic phrase per class, capitalised.
std::string reasonPhrase(std::int64_t statusCode);
/// "250 ms" below one second (rounded half away from zero), else "2.50 s"; locale independent.
std::string timeText(double seconds);
/// A 1000-based size text ("Zero KB", "512 bytes", "2 KB", "1.5 MB").
std::string sizeText(std::uint64_t byteCount);
/// The body as UTF-8, ill-formed sequences replaced by U+FFFD.
std::string bodyText(const HTTPResult& result);
/// JSON by content type, else by a body that starts with "{" or "[" and is valid JSON.
bool looksLikeJSON(const HTTPResult& result);

/// The colour of a status code: 2xx brandGreen, 3xx blue, 4xx orange, 5xx red,
/// anything else the secondary label colour.
const NamedColor& statusColor(std::int64_t statusCode);
inline const NamedColor& statusColor(const RunResultSnippet& snippet) {
    return statusColor(snippet.statusCode);
}

}  // namespace sablewick

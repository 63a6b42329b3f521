// RunResultSummary.h: the summary record of one run, as the result card draws it.
#pragma once

#include "http/HTTPClient.h"
#include "http/HTTPResult.h"
#include "model/RequestDraft.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sablewick {

/// The immutable summary of a run.
struct RunResultSnippet {
    std::string command;  ///< the command text exactly as entered
    std::string method;   ///< the draft's method, unchanged: what was requested
    std::string url;      ///< the draft's url, unchanged (not where a redirect ended)
    /// Where the final response came from when a redirect was followed: the final URL,
    /// its host in Unicode and without credentials. Absent without a redirect.
    std::optional<std::string> finalURL;
    /// The method that got the final response when a redirect changed it (POST answered
    /// 303 is GET). Absent otherwise.
    std::optional<std::string> finalMethod;
    /// How many redirects were followed to the final response.
    std::int64_t redirectCount = 0;
    std::int64_t statusCode = 0;
    std::string statusText;                  ///< `reasonPhrase(statusCode)`
    std::string time;                        ///< `timeText(duration)`
    std::string size;                        ///< `sizeText(body length)`
    std::optional<std::string> contentType;  ///< the result's MIME type
    std::optional<std::int64_t> itemCount;   ///< element count of a top-level JSON array
    std::string preview;  ///< at most 14 lines of at most 44 user-perceived characters
    bool isJSON = false;  ///< `looksLikeJSON(result)`
    /// The body is not text (`classifyBody`): the preview is then its announcement,
    /// "Binary data · image/png · 34 KB", and never the bytes.
    bool isBinary = false;
    bool truncated = false;  ///< the preview source had 15 lines or more
    /// How the body's bytes read as text, as the summary decided from the Content-Type
    /// and the first bytes (`classifyBody`), for every output that shows the text
    /// (`bodyTextOf`): the charset to decode it with when it isn't UTF-8, and the bytes
    /// of a byte order mark at its start. Unset for a binary body.
    std::optional<std::string> textCharset;
    std::size_t byteOrderMark = 0;

    friend bool operator==(const RunResultSnippet&, const RunResultSnippet&) = default;
};

/// Follows a response body as it arrives and keeps what the summary needs of it, so
/// that the whole body need not be kept for the card: give it to `send` as the body
/// sink, then pass it to `makeRunResultSnippet` with the result.
class BodySummary : public BodySink {
  public:
    BodySummary();
    /// Keeps at most `keptText` bytes of the text for the preview (1 MiB by default;
    /// tests make it small).
    explicit BodySummary(std::size_t keptText);
    ~BodySummary() override;
    BodySummary(const BodySummary&) = delete;
    BodySummary& operator=(const BodySummary&) = delete;

    void begin(const ResponseHead& head) override;
    bool write(std::string_view bytes) override;

    /// The bytes written so far.
    std::uint64_t size() const;
    /// Says that every byte is written, before it reaches `write`, into `fd` too: a
    /// regular file that holds the body from its start (`BodySink::writtenFile`). A
    /// large body's check then reads it back from there on its own thread, and `write`
    /// copies nothing. Call before the first `write`; the summary keeps a descriptor of
    /// its own.
    void followFile(int fd);
    /// Takes a whole body that is already in memory, read where it is: `body` must
    /// outlive the summary's use. In place of `begin` and `write`.
    void readInPlace(std::string_view body);

    struct State;

  private:
    friend RunResultSnippet makeRunResultSnippet(std::string_view, const RequestDraft&,
                                                 const HTTPResult&, const BodySummary&);
    std::unique_ptr<State> m_state;
};

/// The summary of a response whose body went through `body` (the result's own body,
/// kept or not, is not read).
RunResultSnippet makeRunResultSnippet(std::string_view command, const RequestDraft& draft,
                                      const HTTPResult& result, const BodySummary& body);

/// Fills the summary from the command text, its draft and the response. Never
/// fails (but throws std::bad_alloc when memory runs out). The body is read once to test and count
/// JSON (the count only when the raw bytes are a valid JSON array); the preview is the first 14
/// lines of the body text, or of its re-indented form (indent 2) when it is JSON, split at line
/// feeds not preceded by a carriage return, each line cut to 43 user-perceived
/// characters and "…" when it has 45 or more. `truncated` says the source had 15
/// lines or more. Only the previewed lines are re-indented or decoded. In the
/// preview and the content type, invisible format characters (bidirectional
/// controls and the like, `withVisibleFormatCharacters`) are shown as U+FFFD.
RunResultSnippet makeRunResultSnippet(std::string_view command, const RequestDraft& draft,
                                      const HTTPResult& result);

/// The reason phrase: the fixed table of 43 codes ("OK", "I'm a Teapot"...); any
/// other code gets the generic phrase of its class with each word capitalised:
/// "Informational", "Success", "Redirection", "Client Error", "Server Error", and
/// "Unknown Status" below 100 or above 599.
std::string reasonPhrase(std::int64_t statusCode);
/// Below one second the milliseconds rounded half away from zero ("250 ms",
/// 0.9995 s reads "1000 ms"), else the seconds with two decimals ("2.50 s"); the
/// decimal separator is always a point, whatever the locale.
std::string timeText(double seconds);
/// A size with 1000-based units: "0 bytes", "1 byte", "512 bytes", then KB as a
/// whole number ("2 KB"), MB with up to one decimal ("1.5 MB"), GB and larger
/// units (TB, PB, EB) with up to two ("3.2 GB", "3.25 GB"); rounding is half up
/// and trailing zeros of the decimals are dropped ("2 MB"). A value that rounds to
/// 1000 of a unit is written in the next one (999,999 bytes reads "1 MB").
std::string sizeText(std::uint64_t byteCount);
/// The body as UTF-8, ill-formed sequences replaced by U+FFFD.
std::string bodyText(const HTTPResult& result);
/// The whole `body` that `snippet` sums up, as text the way the summary decided it is
/// read: without its byte order mark, decoded from its charset, ill-formed UTF-8
/// replaced by U+FFFD. None when the body is binary.
std::optional<std::string> bodyTextOf(const RunResultSnippet& snippet, std::string_view body);
/// True when the media type of the Content-Type field contains "json" in any case; otherwise when
/// the body text, trimmed of white space and line breaks, starts with "{" or "[" and is valid JSON.
bool looksLikeJSON(const HTTPResult& result);

}  // namespace sablewick

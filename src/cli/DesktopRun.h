// DesktopRun.h: the pieces of `run --gui` that make the desktop card a place to work:
// the bodies kept for it, the clean command it copies, and what a round wrote.
#pragma once

#include "actions/CurlIntents.h"
#include "curl_import/CurlImport.h"
#include "http/HTTPClient.h"

#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace sablewick::cli {

/// Keeps each response body of a run in its own unnamed temporary file, for the
/// card's Copy body and Save body…, and passes every byte on to `next` (the
/// --output file), when there is one. A body that can't be kept (a full disk)
/// doesn't stop the transfer: its card says why instead.
class CardBodies : public BodySink {
  public:
    explicit CardBodies(std::shared_ptr<BodySink> next = nullptr);
    ~CardBodies() override;
    CardBodies(const CardBodies&) = delete;
    CardBodies& operator=(const CardBodies&) = delete;

    void begin(const ResponseHead& head) override;
    bool write(std::string_view bytes) override;
    std::string failure() const override { return m_next ? m_next->failure() : std::string(); }

    /// The descriptor holding the body of the `index`th response, -1 when it
    /// wasn't kept; `note` then says why.
    int descriptor(std::size_t index, std::string* note = nullptr) const;

  private:
    struct Kept {
        int fd = -1;
        std::string problem;
    };
    std::shared_ptr<BodySink> m_next;
    std::vector<Kept> m_bodies;
};

/// The command as `import --format curl` writes it for bash, its secrets masked when
/// `redact`; empty when it doesn't import or can't be written.
std::string cleanCurlCommand(std::string_view command, const ImportOptions& options, bool redact);

/// The address the first request of `command` goes to, masked when `redact`;
/// empty when it doesn't import.
std::string requestAddress(std::string_view command, const ImportOptions& options, bool redact);

/// How long a run may take before the sending window shows (fast requests show none).
inline constexpr int sendingWindowDelayMs = 300;

/// `intent.performAll(options)`; with `sendingWindow`, on a worker thread while this
/// thread watches it: a run still going after `sendingWindowDelayMs` shows the desktop's
/// window of what is being sent (its address masked when `redact`), whose Cancel ends
/// the transfer at once and sends nothing more (the run fails with
/// `TransportError::Case::cancelled`). The callbacks of `intent` and `options` are then
/// called on the worker; the outcome is the same either way.
RunCurlIntent::Outcome performAll(const RunCurlIntent& intent, SendOptions options,
                                  bool sendingWindow, bool redact);

/// Whether the run ended because the user cancelled it.
bool wasCancelled(const RunCurlIntent::Outcome& outcome);

/// Whether `text` holds exactly one curl command that imports: what a one-click
/// clipboard action sends without asking.
bool isOneCurlCommand(std::string_view text, const ImportOptions& options);

}  // namespace sablewick::cli

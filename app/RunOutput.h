// RunOutput.h: what `run` prints, the progress line, and the desktop card module.
#pragma once

#include "actions/RunResultSummary.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace sablewick::app {

/// The run summary's twelve fields by their names; absent optional fields are null.
nlohmann::json snippetJSON(const RunResultSnippet& snippet);

/// Shows elapsed time and bytes received on stderr while a transfer runs longer
/// than half a second, and clears the line when it ends. Does nothing unless
/// stderr is a terminal.
class ProgressLine {
  public:
    ProgressLine();
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    /// Safe from any thread (the transport's worker calls it).
    void update(std::uint64_t bytesReceived) {
        m_bytes.store(bytesReceived, std::memory_order_relaxed);
    }
    /// Stops the ticker and clears the line; idempotent.
    void finish();

  private:
    void tick();

    std::atomic<std::uint64_t> m_bytes{0};
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_shown = false;
    std::thread m_ticker;
};

/// Loads the desktop card module and shows the card for `snippet` in a window.
/// Returns an error message when the module or a display is missing.
std::optional<std::string> showDesktopCard(const RunResultSnippet& snippet);

}  // namespace sablewick::app

// RunOutput.h: the progress line `run` shows while a transfer takes its time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace sablewick::cli {

/// Shows elapsed time and bytes received on stderr while a transfer runs longer
/// than half a second, and clears the line when it ends. Does nothing unless
/// `shown` (stderr is a terminal). While it lives, SIGINT, SIGTERM and SIGHUP (when they
/// have their default action) clear the line before they end the process. One
/// at a time.
class ProgressLine {
  public:
    explicit ProgressLine(bool shown);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    /// Safe from any thread (the transport's worker calls it).
    void update(std::uint64_t bytesReceived) {
        m_bytes.store(bytesReceived, std::memory_order_relaxed);
        m_receiving.store(true, std::memory_order_relaxed);
    }
    /// The body's announced length, for a total and a percentage. Any thread.
    void expect(std::uint64_t bytes) {
        m_expected.store(bytes, std::memory_order_relaxed);
        m_receiving.store(true, std::memory_order_relaxed);
    }

    /// The line for the state given, fitted into `columns` cells: "Waiting for the
    /// response… 1.2 s" before the response starts, then "Receiving… 19 KB of
    /// 50 MB (38%) · 3.4 s" (without the total when it isn't known).
    static std::string lineFor(double seconds, bool receiving, std::uint64_t bytes,
                               std::uint64_t expected, std::size_t columns);
    /// Stops the ticker and clears the line; idempotent.
    void finish();

  private:
    void tick();

    std::atomic<std::uint64_t> m_bytes{0};
    std::atomic<std::uint64_t> m_expected{0};  // 0: not known
    std::atomic<bool> m_receiving{false};
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_shown = false;
    std::thread m_ticker;
};

}  // namespace sablewick::cli

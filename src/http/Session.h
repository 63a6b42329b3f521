// Session.h: the process-wide libcurl session that every send goes through.
#pragma once

#include "http/Transfer.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace sablewick {

/// At most this many connections to one scheme, host and port at a time.
inline constexpr int maxConnectionsPerHost = 6;

/// libcurl's multi handle and the one thread that drives it. Built once, never torn down:
/// it lives until the process ends, so connections stay open for reuse.
class Session {
  public:
    static Session& shared() {
        static Session* session = new Session();
        return *session;
    }

    void start(std::unique_ptr<Transfer> transfer) {
        {
            std::lock_guard lock(m_mutex);
            m_incoming.push_back(std::move(transfer));
        }
        curl_multi_wakeup(m_multi);
    }

  private:
    Session();
    void run();
    /// Starts the transfer when its host has a free slot, or queues it. libcurl's own
    /// queue for transfers over the per-host limit is slow with many waiting and lets
    /// some of them fail at once with a timeout, so they wait here instead.
    void admit(std::unique_ptr<Transfer> transfer);
    /// Settles a transfer that libcurl finished: admits it again for the next hop of a
    /// redirect (true), or sets its outcome. Never throws.
    bool complete(std::unique_ptr<Transfer> transfer, CURLcode code, Clock::time_point end);
    /// Sets `error` as the outcome, unless there is one already.
    static void fail(Transfer& transfer, TransportError error);
    /// Frees the finished transfer's slot and starts the next waiting one, if any.
    bool release(const std::string& hostKey);

    struct HostSlots {
        int active = 0;
        std::deque<std::unique_ptr<Transfer>> waiting;
    };

    CURLM* m_multi = nullptr;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Transfer>> m_incoming;
    std::unordered_map<std::string, HostSlots> m_hosts;  // worker thread only
    std::thread m_worker;
};

}  // namespace sablewick

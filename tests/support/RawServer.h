// RawServer.h: a bare TCP server on 127.0.0.1 that records request bytes and answers with fixed
// bytes.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sablewick::test {

/// Serves one connection at a time on an ephemeral port of 127.0.0.1. For each connection
/// it reads one request (the header block, then as many body bytes as its Content-Length
/// says), records those exact bytes, writes `reply` unchanged and closes the connection.
/// Without a reply it records the request and then holds the connection silently until
/// the client gives up (for timeouts). Serving starts in the constructor and stops in the
/// destructor.
class RawServer {
  public:
    explicit RawServer(std::optional<std::string> reply);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int port() const { return m_port; }
    /// "http://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path = "/") const;
    /// The bytes of every request received so far, in order.
    std::vector<std::string> requests() const;

  private:
    void serve();
    bool waitReadable(int fd) const;

    std::optional<std::string> m_reply;
    int m_listener = -1;
    int m_stop = -1;  // an eventfd that wakes the serving thread
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

}  // namespace sablewick::test

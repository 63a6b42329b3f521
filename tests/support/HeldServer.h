// HeldServer.h: a loopback server that holds every response until the client gives up,
// for tests of cancelling a transfer.
#pragma once

#include "support/FaultServer.h"

#include <atomic>
#include <future>
#include <string>
#include <string_view>

namespace sablewick::test {

/// Reads each request and then holds its connection until the client closes it (or ten
/// quiet seconds pass); only then does it answer 200 "released". A client that got
/// "released" was not stopped before the server let go. Counts the requests that
/// arrived; `waitForFirstRequest` returns once the first one has.
class HeldServer {
  public:
    HeldServer();

    std::string url(std::string_view path) const { return m_server.url(path); }
    void waitForFirstRequest() const { m_arrived.wait(); }
    int requests() const { return m_requests.load(); }
    int connections() const { return m_server.connections(); }

  private:
    std::promise<void> m_firstRequest;
    std::shared_future<void> m_arrived = m_firstRequest.get_future().share();
    std::atomic<int> m_requests = 0;
    FaultServer m_server;  // last: its scripts use the members above until it stops
};

}  // namespace sablewick::test

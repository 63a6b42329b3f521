// LoopbackServer.h: HTTP and HTTPS test servers on 127.0.0.1 that count their connections.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace sablewick::test {

/// A cpp-httplib server on an ephemeral port of 127.0.0.1, serving from its own threads
/// (16 workers) while the object lives. Register handlers on `routes()` before `start()`
/// (the serving threads read the route list unguarded); the destructor stops it (waiting up to a
/// second for idle keep-alive connections).
///
///     LoopbackServer server;
///     server.routes().Get("/hi", [](const httplib::Request&, httplib::Response& res) {
///         res.set_content("hello", "text/plain");
///     });
///     server.start();
///     draft.url = server.url("/hi");
class LoopbackServer {
  public:
    enum class Security {
        plain,          ///< http://
        selfSignedTLS,  ///< https:// with a self-signed certificate for 127.0.0.1
    };

    explicit LoopbackServer(Security security = Security::plain);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& routes() { return *m_server; }
    /// Binds, starts serving and returns once the port accepts connections.
    void start();
    /// Stops serving and closes every connection; the destructor calls it.
    void stop();

    int port() const { return m_port; }
    /// "http://127.0.0.1:<port>" (or https) followed by `path`, which should start with "/".
    std::string url(std::string_view path = "/") const;
    /// How many distinct client connections have sent at least one request so far.
    std::size_t connectionCount() const;

  private:
    std::unique_ptr<httplib::Server> m_server;
    Security m_security;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::set<std::pair<std::string, int>> m_peers;
};

/// The PEM file of the certificate every `selfSignedTLS` server of this process
/// presents (for 127.0.0.1 and localhost).
const std::string& selfSignedCertificatePath();

}  // namespace sablewick::test

// FaultServer.h: a bare TCP or TLS server on 127.0.0.1 whose every connection follows a script,
// for replies that break HTTP, TLS or the connection itself.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using SSL = struct ssl_st;
using SSL_CTX = struct ssl_ctx_st;

namespace sablewick::test {

/// A server certificate and its key, PEM-encoded, made at test time. Each is self-signed,
/// so no client trusts it unless told to accept any certificate.
struct TLSIdentity {
    std::string certificatePEM;
    std::string keyPEM;
};

/// A self-signed P-256 identity for `subjectAltName` (OpenSSL's syntax, e.g.
/// "IP:127.0.0.1,DNS:localhost" or "DNS:example.invalid"), valid from an hour ago for a
/// week, or, when `expired`, from two days ago until yesterday.
TLSIdentity makeSelfSignedIdentity(std::string_view subjectAltName = "IP:127.0.0.1",
                                   bool expired = false);

/// One accepted connection, as the script sees it. Every wait also ends when the server
/// stops or after ten quiet seconds, so a script can never keep a test from ending.
class FaultConnection {
  public:
    /// Reads one request: the header block, then as many body bytes as its Content-Length
    /// says. Empty when the peer closed first.
    std::string readRequest();
    /// Reads whatever arrives next (a TLS ClientHello, say); empty when the peer closed.
    std::string readSome();
    /// Writes all of `bytes`; false when the peer is gone.
    bool write(std::string_view bytes);
    /// Closes the connection with a TCP reset (SO_LINGER 0) instead of an orderly close.
    void reset();
    /// Keeps the connection open, reading and discarding, until the peer closes it or the
    /// server stops.
    void hold();

  private:
    friend class FaultServer;
    FaultConnection(int fd, int stop, SSL* tls) : m_fd(fd), m_stop(stop), m_tls(tls) {}
    bool waitReadable();
    long receive(char* buffer, std::size_t size);

    int m_fd;
    int m_stop;
    SSL* m_tls;
    std::string m_pending;  // bytes read past the end of the last request
};

using FaultScript = std::function<void(FaultConnection&)>;

/// Listens on an ephemeral port of 127.0.0.1 and runs `script` on every connection, each
/// on its own thread; when the script returns, the connection is closed (orderly unless
/// the script reset it). With `tls`, the TLS handshake is made before the script runs and
/// the script speaks through it. Serving starts in the constructor; the destructor stops
/// it and waits for every connection's script.
class FaultServer {
  public:
    explicit FaultServer(FaultScript script, std::optional<TLSIdentity> tls = std::nullopt);
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    int port() const { return m_port; }
    /// "http://127.0.0.1:<port>" (https with a TLS identity) followed by `path`.
    std::string url(std::string_view path = "/") const;
    /// How many connections were accepted so far.
    int connections() const { return m_connections.load(); }

  private:
    void acceptLoop();
    void serve(int fd);

    FaultScript m_script;
    SSL_CTX* m_context = nullptr;
    int m_listener = -1;
    int m_stop = -1;  // an eventfd that wakes every waiting thread
    int m_port = 0;
    std::atomic<int> m_connections{0};
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

}  // namespace sablewick::test

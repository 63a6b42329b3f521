// LoopbackServer.cpp: the cpp-httplib servers, and the self-signed certificate they share.
#include "support/LoopbackServer.h"

#include "support/FaultServer.h"
#include "support/TempDir.h"

#include <stdexcept>

namespace sablewick::test {

namespace {

// Runs a cpp-httplib server on its own thread for tests and counts its distinct clients. The
// constructor picks a plain or TLS server and installs a handler that notes each request's peer;
// start() binds, then listens on m_thread; stop() ends the listening and joins. Worker threads
// fill m_peers while connectionCount() reads it, both under m_mutex. TLS servers share one
// certificate, made at first use, whose files last as long as the static that holds their
// directory.
struct CertificateFiles {
    TempDir directory;
    std::string certificatePath;
    std::string keyPath;
};

/// One self-signed identity for the whole test process, written where cpp-httplib reads it.
const CertificateFiles& selfSignedCertificate() {
    static const CertificateFiles files = [] {
        CertificateFiles made;
        const TLSIdentity identity = makeSelfSignedIdentity("IP:127.0.0.1,DNS:localhost");
        made.certificatePath = made.directory.write("cert.pem", identity.certificatePEM);
        made.keyPath = made.directory.write("key.pem", identity.keyPEM);
        // Moving a TempDir empties the source's path, so destroying the local leaves the PEM files
        // in place.
        return made;
    }();
    return files;
}

}  // namespace

const std::string& selfSignedCertificatePath() {
    return selfSignedCertificate().certificatePath;
}

LoopbackServer::LoopbackServer(Security security) : m_security(security) {
    if (security == Security::selfSignedTLS) {
        const auto& files = selfSignedCertificate();
        m_server = std::make_unique<httplib::SSLServer>(files.certificatePath.c_str(),
                                                        files.keyPath.c_str());
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    m_server->new_task_queue = [] { return new httplib::ThreadPool(16); };
    // Keep busy connections open however many requests they carry, so reuse can be
    // observed; close idle ones after a second, because stopping waits for them.
    m_server->set_keep_alive_max_count(1000000);
    m_server->set_keep_alive_timeout(1);
    m_server->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(m_mutex);
        // Requests on one kept-alive connection repeat the same address and port, which the set
        // stores once: three requests over one connection count as 1.
        m_peers.emplace(request.remote_addr, request.remote_port);
        // Unhandled lets the request go on to the registered routes.
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

LoopbackServer::~LoopbackServer() {
    stop();
}

void LoopbackServer::start() {
    // Binding before the thread starts lets a failure throw to the caller and fixes the port that
    // url() uses.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        throw std::runtime_error("could not bind a loopback port");
    }
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running()) {
        std::this_thread::yield();
    }
}

void LoopbackServer::stop() {
    // Not joinable means never started or already stopped, so a repeated call does nothing.
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

std::string LoopbackServer::url(std::string_view path) const {
    std::string scheme = m_security == Security::plain ? "http" : "https";
    return scheme + "://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

std::size_t LoopbackServer::connectionCount() const {
    std::lock_guard lock(m_mutex);
    return m_peers.size();
}

}  // namespace sablewick::test

// LoopbackServer.cpp: the cpp-httplib servers, and the self-signed certificate they share.
#include "support/LoopbackServer.h"

#include "support/TempDir.h"
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace sablewick::test {

namespace {

struct CertificateFiles {
    TempDir directory;
    std::string certificatePath;
    std::string keyPath;
};

void writePEM(const std::string& path, auto&& write) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr || !write(file)) {
        throw std::runtime_error("could not write " + path);
    }
    std::fclose(file);
}

/// One P-256 key and certificate for the whole test process, made with the OpenSSL API
/// (fast, and no shell or external tool involved).
const CertificateFiles& selfSignedCertificate() {
    static const CertificateFiles files = [] {
        CertificateFiles made;
        made.certificatePath = made.directory.path() + "/cert.pem";
        made.keyPath = made.directory.path() + "/key.pem";

        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 7 * 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
        if (X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name,
                                                      "IP:127.0.0.1,DNS:localhost")) {
            X509_add_ext(certificate, san, -1);
            X509_EXTENSION_free(san);
        }
        X509_sign(certificate, key, EVP_sha256());

        writePEM(made.certificatePath,
                 [&](FILE* file) { return PEM_write_X509(file, certificate) == 1; });
        writePEM(made.keyPath, [&](FILE* file) {
            return PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        });
        X509_free(certificate);
        EVP_PKEY_free(key);
        return made;
    }();
    return files;
}

}  // namespace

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
        m_peers.emplace(request.remote_addr, request.remote_port);
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

LoopbackServer::~LoopbackServer() {
    stop();
}

void LoopbackServer::start() {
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

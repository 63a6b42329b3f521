// FaultServer.cpp: the scripted connection server, its TLS side and the test certificates.
#include "support/FaultServer.h"

#include "support/LoopbackListener.h"
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sablewick::test {

namespace {

/// No wait of the server's lasts longer than this, whatever the peer does.
constexpr int quietLimitMs = 10000;

/// The Content-Length of a request header block, 0 when it has none.
std::size_t contentLength(std::string_view head) {
    // The leading CRLF ties the match to the start of a header line, so a name that merely ends in
    // "content-length" is not found. The name is lower case because the header block is lowered
    // before the search.
    constexpr std::string_view name = "\r\ncontent-length:";
    std::string lower(head);
    for (char& c : lower) {
        c = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    }
    auto at = lower.find(name);
    if (at == std::string::npos) {
        return 0;
    }
    std::string_view value = std::string_view(lower).substr(at + name.size());
    while (!value.empty() && value.front() == ' ') {
        value.remove_prefix(1);
    }
    // from_chars stops at the first non-digit, here the CR, and leaves length untouched when there
    // are no digits or the number overflows, so such a value counts as 0.
    std::size_t length = 0;
    std::from_chars(value.data(), value.data() + value.size(), length);
    return length;
}

// Runs `write` against an in-memory BIO and returns what it wrote. `write` reports success as
// OpenSSL does, with a non-zero result; the BIO is released on both paths, and freeing a null one
// does nothing.
std::string pemOf(auto&& write) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio == nullptr || !write(bio)) {
        BIO_free(bio);
        throw std::runtime_error("could not encode a test certificate");
    }
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the text must be copied before the BIO is
    // freed.
    long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, std::size_t(size));
    BIO_free(bio);
    return pem;
}

// Builds a server context from the PEM texts; the caller owns the result and frees it with
// SSL_CTX_free.
SSL_CTX* serverContext(const TLSIdentity& identity) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    BIO* certificateBIO =
        BIO_new_mem_buf(identity.certificatePEM.data(), int(identity.certificatePEM.size()));
    BIO* keyBIO = BIO_new_mem_buf(identity.keyPEM.data(), int(identity.keyPEM.size()));
    X509* certificate = PEM_read_bio_X509(certificateBIO, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBIO, nullptr, nullptr, nullptr);
    // The context takes its own references to the certificate and key, so the local ones are freed
    // below whether or not loading succeeded.
    const bool ready = context != nullptr && certificate != nullptr && key != nullptr &&
                       SSL_CTX_use_certificate(context, certificate) == 1 &&
                       SSL_CTX_use_PrivateKey(context, key) == 1;
    X509_free(certificate);
    EVP_PKEY_free(key);
    BIO_free(certificateBIO);
    BIO_free(keyBIO);
    if (!ready) {
        SSL_CTX_free(context);
        throw std::runtime_error("could not load a test certificate");
    }
    return context;
}

}  // namespace

TLSIdentity makeSelfSignedIdentity(std::string_view subjectAltName, bool expired) {
    constexpr long day = 24 * 3600;
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions
    // such as the subject alternative name.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), expired ? -2 * day : -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), expired ? -day : 7 * day);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Sablewick test"), -1, -1, 0);
    // Using the subject as issuer, and signing below with the certificate's own key, is what makes
    // it self-signed.
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    const std::string san(subjectAltName);
    if (X509_EXTENSION* extension =
            X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, san.c_str())) {
        // X509_add_ext stores a copy, so the original is still ours to free; -1 appends it at the
        // end.
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
    // The signature covers every field set above, so it must come last: a later change would
    // invalidate it.
    X509_sign(certificate, key, EVP_sha256());

    TLSIdentity identity;
    identity.certificatePEM = pemOf([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate); });
    identity.keyPEM = pemOf([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    });
    X509_free(certificate);
    EVP_PKEY_free(key);
    return identity;
}

bool FaultConnection::waitReadable() {
    // Bytes OpenSSL has already decrypted no longer show up on the socket, so poll could wait out
    // the whole limit while data is ready.
    if (m_tls != nullptr && SSL_pending(m_tls) > 0) {
        return true;
    }
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
    int ready = 0;
    while ((ready = ::poll(fds, 2, quietLimitMs)) < 0) {
    }
    // False covers both a timeout, where ready is 0, and a stop. The stop wins even if the peer
    // has sent data too, so a busy client cannot delay the shutdown.
    return ready > 0 && (fds[1].revents & POLLIN) == 0;
}

// Reads through TLS when there is any. Callers treat every result of 0 or less alike: closed,
// reset by the script, timed out, stopped or failed.
long FaultConnection::receive(char* buffer, std::size_t size) {
    if (m_fd < 0 || !waitReadable()) {
        return 0;
    }
    if (m_tls != nullptr) {
        return SSL_read(m_tls, buffer, int(size));
    }
    return long(::recv(m_fd, buffer, size, 0));
}

std::string FaultConnection::readRequest() {
    std::string request = std::move(m_pending);
    m_pending.clear();
    // npos means the end of the headers has not been seen. No string is that long, so the size
    // test below fails and reading goes on.
    std::size_t wanted = std::string::npos;
    char buffer[65536];
    for (;;) {
        if (auto end = request.find("\r\n\r\n");
            wanted == std::string::npos && end != std::string::npos) {
            // The header slice keeps its last CRLF. With the blank line found at 40 and a
            // Content-Length of 8, wanted is 40 + 4 + 8 = 52; if 60 bytes have arrived, the last 8
            // are kept for the next call.
            wanted = end + 4 + contentLength(std::string_view(request).substr(0, end + 2));
        }
        if (request.size() >= wanted) {
            m_pending = request.substr(wanted);
            request.resize(wanted);
            return request;
        }
        long got = receive(buffer, sizeof buffer);
        // A request cut off midway is dropped and reported as empty, the same as no request.
        if (got <= 0) {
            return {};
        }
        request.append(buffer, std::size_t(got));
    }
}

// Reads from the connection itself; bytes that readRequest() has set aside stay there for its next
// call.
std::string FaultConnection::readSome() {
    char buffer[65536];
    long got = receive(buffer, sizeof buffer);
    return got > 0 ? std::string(buffer, std::size_t(got)) : std::string();
}

bool FaultConnection::write(std::string_view bytes) {
    // One call may take just part of the data, so the loop drops what was sent and continues.
    // SSL_write takes an int length, hence the cap on each piece. After reset() the loop is
    // skipped, and the result is false unless there was nothing to write.
    while (!bytes.empty() && m_fd >= 0) {
        long sent = m_tls != nullptr ? SSL_write(m_tls, bytes.data(),
                                                 int(std::min<std::size_t>(bytes.size(), 1 << 30)))
                                     : long(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(std::size_t(sent));
    }
    return bytes.empty();
}

void FaultConnection::reset() {
    if (m_fd < 0) {
        return;
    }
    // Lingering switched on with a timeout of zero makes close discard unsent data and send a
    // reset instead of a FIN.
    linger abortive{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(m_fd);
    // Marks the connection as closed, so that reads and writes stop here and serve() does not
    // close the descriptor a second time.
    m_fd = -1;
}

void FaultConnection::hold() {
    char buffer[65536];
    while (receive(buffer, sizeof buffer) > 0) {
    }
}

FaultServer::FaultServer(FaultScript script, std::optional<TLSIdentity> tls)
    : m_script(std::move(script)) {
    // A TLS write to a peer that has gone would otherwise end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    if (tls) {
        m_context = serverContext(*tls);
    }
    // The server takes over both descriptors and closes them in its destructor.
    const LoopbackListener listener = listenOnLoopback(64);
    m_listener = listener.fd;
    m_port = listener.port;
    m_stop = listener.stop;
    // The thread starts last because acceptLoop() uses the listener, the eventfd and the TLS
    // context at once.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

FaultServer::~FaultServer() {
    // No thread reads the eventfd, so this one write keeps it readable and wakes every poll,
    // present or future.
    std::uint64_t one = 1;
    (void)!::write(m_stop, &one, sizeof one);
    // The acceptor is joined first because it alone adds to m_threads; afterwards the list can be
    // walked without the lock. The descriptors are closed last, when no thread can still be
    // polling them.
    m_acceptor.join();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
    ::close(m_listener);
    ::close(m_stop);
    SSL_CTX_free(m_context);
}

std::string FaultServer::url(std::string_view path) const {
    return std::string(m_context != nullptr ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void FaultServer::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_stop, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            continue;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Counted before the handshake and the script, so a connection whose TLS handshake fails
        // is included.
        ++m_connections;
        std::lock_guard lock(m_mutex);
        m_threads.emplace_back([this, fd] { serve(fd); });
    }
}

void FaultServer::serve(int fd) {
    // Blocking calls (the TLS handshake, a write to a client that stopped reading) end
    // after the quiet limit too.
    timeval limit{quietLimitMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    SSL* tls = nullptr;
    if (m_context != nullptr) {
        tls = SSL_new(m_context);
        SSL_set_fd(tls, fd);
        // The script does not run when the handshake fails; the connection is just closed.
        if (SSL_accept(tls) != 1) {
            SSL_free(tls);
            ::close(fd);
            return;
        }
    }
    FaultConnection connection(fd, m_stop, tls);
    m_script(connection);
    // After reset() there is no socket left to carry the TLS closing alert, but the SSL object
    // must still be freed. SSL_free accepts the null of a plain connection.
    if (connection.m_fd >= 0 && tls != nullptr) {
        SSL_shutdown(tls);
    }
    SSL_free(tls);
    if (connection.m_fd >= 0) {
        ::shutdown(connection.m_fd, SHUT_WR);
        ::close(connection.m_fd);
    }
}

}  // namespace sablewick::test

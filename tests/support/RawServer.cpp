// RawServer.cpp: the accept-read-record-reply loop over plain sockets.
#include "support/RawServer.h"

#include "support/LoopbackListener.h"

#include <arpa/inet.h>
#include <charconv>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sablewick::test {

namespace {

/// The Content-Length of a request header block, 0 when it has none.
std::size_t contentLength(std::string_view head) {
    std::size_t pos = 0;
    // Searching for the first line break skips the request line; each pass then looks at the line
    // after the break.
    while ((pos = head.find("\r\n", pos)) != std::string_view::npos) {
        pos += 2;
        std::string_view line = head.substr(pos, head.find("\r\n", pos) - pos);
        constexpr std::string_view name = "content-length:";
        if (line.size() > name.size()) {
            bool matches = true;
            for (std::size_t i = 0; i < name.size(); ++i) {
                char c = line[i];
                // Lowers ASCII capitals only, so "Content-Length:" and "CONTENT-LENGTH:" both
                // match.
                matches = matches && (c >= 'A' && c <= 'Z' ? char(c + 32) : c) == name[i];
            }
            if (matches) {
                std::string_view value = line.substr(name.size());
                while (!value.empty() && value.front() == ' ') {
                    value.remove_prefix(1);
                }
                // Stays 0 if from_chars finds no digits or the number overflows.
                std::size_t length = 0;
                std::from_chars(value.data(), value.data() + value.size(), length);
                return length;
            }
        }
    }
    return 0;
}

}  // namespace

RawServer::RawServer(std::optional<std::string> reply) : m_reply(std::move(reply)) {
    const LoopbackListener listener = listenOnLoopback(16);
    m_listener = listener.fd;
    m_port = listener.port;
    m_stop = listener.stop;
    // Started last, because serve() uses the descriptors set above.
    m_thread = std::thread([this] { serve(); });
}

RawServer::~RawServer() {
    // Nothing reads the eventfd back, so it stays readable and each later waitReadable() returns
    // false as well.
    std::uint64_t one = 1;
    (void)!::write(m_stop, &one, sizeof one);
    // Join before closing, or the thread could poll descriptors that are already closed or reused.
    m_thread.join();
    ::close(m_listener);
    ::close(m_stop);
}

std::string RawServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

std::vector<std::string> RawServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool RawServer::waitReadable(int fd) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
    // A failed poll, such as one interrupted by a signal, is retried, since revents is only
    // meaningful after success.
    while (::poll(fds, 2, -1) < 0) {
    }
    // A stop wins even when fd is readable too. Otherwise true means that fd has data, a hangup or
    // an error, which the caller's next call on it reports.
    return (fds[1].revents & POLLIN) == 0;
}

void RawServer::serve() {
    while (waitReadable(m_listener)) {
        int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        std::string request;
        // npos stands for "headers not complete yet", which keeps the loop reading until the blank
        // line arrives.
        std::size_t wanted = std::string::npos;
        char buffer[65536];
        bool open = true;
        while (request.size() < wanted) {
            if (!waitReadable(connection)) {
                ::close(connection);
                return;
            }
            ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) {
                // A client that closes early still has its partial bytes recorded below, but gets
                // no reply.
                open = false;
                break;
            }
            request.append(buffer, std::size_t(got));
            if (auto end = request.find("\r\n\r\n");
                wanted == std::string::npos && end != std::string::npos) {
                // For "POST / HTTP/1.1", "Content-Length: 5" and the body "hello", end is 15 + 2 +
                // 17 = 34, so wanted is 34 + 4 + 5 = 43. The end + 2 keeps the last header's line
                // break in the block.
                wanted = end + 4 + contentLength(std::string_view(request).substr(0, end + 2));
            }
        }
        {
            std::lock_guard lock(m_mutex);
            // Recorded before replying, so a client that has its reply can already find its
            // request in requests().
            m_requests.push_back(request);
        }
        if (open && m_reply) {
            std::string_view rest = *m_reply;
            while (!rest.empty()) {
                // send may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a
                // closed peer into an error instead of a SIGPIPE that would end the process.
                ssize_t sent = ::send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
                if (sent <= 0) {
                    break;
                }
                rest.remove_prefix(std::size_t(sent));
            }
        } else if (open) {
            // Hold the connection until the client gives up or the server stops.
            while (waitReadable(connection) && ::recv(connection, buffer, sizeof buffer, 0) > 0) {
            }
        }
        ::close(connection);
    }
}

}  // namespace sablewick::test

// LoopbackListener.cpp: binds an ephemeral loopback port and reads back which one it got.
#include "support/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sablewick::test {

// Opens loopback sockets on ports the system picks: one function returns a listening socket with
// its wake-up eventfd, the other just a port number. Both bind to port 0 and ask getsockname which
// port was assigned. Failures close what was already opened and then throw, so a caller receives
// either complete results or nothing to release.
LoopbackListener listenOnLoopback(int backlog) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        throw std::runtime_error("could not open a loopback socket");
    }
    const int stop = ::eventfd(0, EFD_CLOEXEC);
    if (stop < 0) {
        ::close(fd);
        throw std::runtime_error("could not make an eventfd");
    }
    // The port is stored in network byte order, so it is converted before being returned.
    return {fd, stop, ntohs(address.sin_port)};
}

int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The checks stop at the first failure, so getsockname runs just on a bound socket. The port
    // is not reserved once the socket is closed: another process may take it, so it should be used
    // promptly.
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (fd >= 0) {
        ::close(fd);  // bound but never listening, and now released
    }
    if (!bound) {
        throw std::runtime_error("could not find a free loopback port");
    }
    return ntohs(address.sin_port);
}

}  // namespace sablewick::test

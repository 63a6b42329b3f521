// LoopbackListener.h: a listening TCP socket on an ephemeral port of 127.0.0.1, for the
// hand-written test servers.
#pragma once

namespace sablewick::test {

struct LoopbackListener {
    int fd = -1;  ///< the listening socket (close-on-exec); the caller closes it
    int stop =
        -1;  ///< an eventfd to wake the serving thread when it must stop; the caller closes it
    int port = 0;
};

/// Binds and listens with `backlog`, and makes the wake-up eventfd; throws
/// std::runtime_error when it cannot.
LoopbackListener listenOnLoopback(int backlog);

/// A port of 127.0.0.1 that was free a moment ago and has nothing listening on it: for
/// sends that must be refused.
int freeLoopbackPort();

}  // namespace sablewick::test

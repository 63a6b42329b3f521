// WireExtremesBench.cpp: sends at the edges of what a reply can hold, through the shared
// session against a loopback server that makes the bytes as it sends them: 1 GiB bodies (with a
// Content-Length, chunked, and one 64 MiB past the client's 1 GiB up-front reservation), a
// chunked 576 MiB body (just past a doubling of the buffer) and a header block of 30,000
// distinct field names. Each body run reports the peak resident memory during the send
// (peakRSS_MiB, the process's high-water mark reset before the send), the growth over the
// memory before it (extraRSS_MiB) and that growth per body byte (overheadRatio, 1.0 = the body
// alone); maxRSS_MiB is getrusage's peak for the whole process. Needs about 2.2 GiB of free
// memory.
#include "http/HTTPClient.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::uint64_t gib = std::uint64_t(1) << 30;
constexpr std::uint64_t mib = std::uint64_t(1) << 20;

bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= std::size_t(sent);
    }
    return true;
}

/// A keep-alive HTTP/1.1 server with a thread per connection. "/length/N" answers with N
/// bytes and a Content-Length, "/chunked/N" with N bytes in 1 MiB chunks, "/fields/N" with
/// N distinct fields and an empty body. Bodies are cut from one 1 MiB pattern as they go.
class ExtremeServer {
  public:
    ExtremeServer() : m_pattern(mib, '\0') {
        for (std::size_t i = 0; i < m_pattern.size(); ++i) {
            m_pattern[i] = char('a' + (i * 7) % 26);
        }
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(m_listener, 16);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        std::thread([this] {
            for (;;) {
                int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0) {
                    std::thread([this, connection] { serve(connection); }).detach();
                }
            }
        }).detach();
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

  private:
    void serve(int connection) {
        std::string pending;
        char buffer[16384];
        for (;;) {
            std::size_t end;
            while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
                ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    ::close(connection);
                    return;
                }
                pending.append(buffer, std::size_t(got));
            }
            const std::string target = pending.substr(4, pending.find(' ', 4) - 4);
            pending.erase(0, end + 4);
            if (!answer(connection, target)) {
                ::close(connection);
                return;
            }
        }
    }

    bool answer(int fd, const std::string& target) {
        const std::uint64_t n = std::strtoull(target.c_str() + target.rfind('/') + 1, nullptr, 10);
        if (target.starts_with("/fields/")) {
            std::string reply = "HTTP/1.1 200 OK\r\n";
            for (std::uint64_t i = 0; i < n; ++i) {
                reply += "f" + std::to_string(100000 + i) + ":\r\n";
            }
            reply += "Content-Length: 0\r\n\r\n";
            return sendAll(fd, reply.data(), reply.size());
        }
        const bool chunked = target.starts_with("/chunked/");
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
        head += chunked ? "Transfer-Encoding: chunked\r\n\r\n"
                        : "Content-Length: " + std::to_string(n) + "\r\n\r\n";
        if (!sendAll(fd, head.data(), head.size())) {
            return false;
        }
        for (std::uint64_t sent = 0; sent < n;) {
            const std::size_t piece = std::size_t(std::min<std::uint64_t>(mib, n - sent));
            if (chunked) {
                char size[32];
                int length = std::snprintf(size, sizeof size, "%zx\r\n", piece);
                if (!sendAll(fd, size, std::size_t(length))) {
                    return false;
                }
            }
            if (!sendAll(fd, m_pattern.data(), piece) || (chunked && !sendAll(fd, "\r\n", 2))) {
                return false;
            }
            sent += piece;
        }
        return !chunked || sendAll(fd, "0\r\n\r\n", 5);
    }

    std::string m_pattern;
    int m_listener = -1;
    int m_port = 0;
};

ExtremeServer& server() {
    static ExtremeServer* shared = new ExtremeServer();
    return *shared;
}

/// A line of /proc/self/status ("VmRSS", "VmHWM") in bytes; 0 when it cannot be read.
std::uint64_t statusBytes(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(name + ":")) {
            return std::strtoull(line.c_str() + name.size() + 1, nullptr, 10) * 1024;
        }
    }
    return 0;
}

/// Starts a new high-water mark at the current resident size (Linux 4.0 and later).
void resetPeakRSS() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double toMiB(std::uint64_t bytes) {
    return double(bytes) / double(mib);
}

void sendLarge(benchmark::State& state, const std::string& path, std::uint64_t size) {
    sablewick::RequestDraft draft;
    draft.url = server().url(path + std::to_string(size));
    draft.timeout = 600;
    // The first send makes the session and its worker; keep that out of the figures.
    sablewick::RequestDraft warm;
    warm.url = server().url("/length/1");
    (void)sablewick::send(warm).get();

    std::uint64_t before = 0;
    std::uint64_t peak = 0;
    for (auto _ : state) {
        before = statusBytes("VmRSS");
        resetPeakRSS();
        auto outcome = sablewick::send(draft).get();
        peak = statusBytes("VmHWM");
        if (!outcome || outcome->body.size() != size) {
            state.SkipWithError("the body did not arrive whole");
            return;
        }
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.SetBytesProcessed(std::int64_t(state.iterations() * size));
    state.counters["peakRSS_MiB"] = toMiB(peak);
    state.counters["extraRSS_MiB"] = toMiB(peak - before);
    state.counters["overheadRatio"] = double(peak - before) / double(size);
    state.counters["maxRSS_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

void BM_Body1GiBWithLength(benchmark::State& state) {
    sendLarge(state, "/length/", gib);
}

void BM_Body1GiBChunked(benchmark::State& state) {
    sendLarge(state, "/chunked/", gib);
}

/// Past the reservation cap: the buffer grows once more, by doubling, while the body comes.
void BM_Body1GiBPlus64MiBWithLength(benchmark::State& state) {
    sendLarge(state, "/length/", gib + 64 * mib);
}

/// Without a length the buffer doubles as the body comes; just past a power of two, the
/// last doubling copies half the body into a buffer twice its size.
void BM_Body576MiBChunked(benchmark::State& state) {
    sendLarge(state, "/chunked/", 576 * mib);
}

void BM_ThirtyThousandResponseFields(benchmark::State& state) {
    sablewick::RequestDraft draft;
    draft.url = server().url("/fields/30000");
    for (auto _ : state) {
        auto outcome = sablewick::send(draft).get();
        if (!outcome || outcome->fieldsInOrder.size() != 30001) {
            state.SkipWithError("the fields did not arrive");
            return;
        }
    }
}

}  // namespace

BENCHMARK(BM_Body1GiBWithLength)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Body1GiBChunked)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Body1GiBPlus64MiBWithLength)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Body576MiBChunked)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThirtyThousandResponseFields)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

// HTTPClientBench.cpp: sends through the shared session against a bare libcurl multi loop on
// the same loopback server: 1,000 small requests (at once, and one after another), and one
// 50 MB response (needs big_50m.json and small_200.json from the bench data, in
// $SABLEWICK_BENCH_DATA or /tmp/sablewick-bench). Run with --benchmark_repetitions=5
// --benchmark_report_aggregates_only=true and compare the medians of items_per_second (small)
// or real time (large); processCPUms is the whole process's CPU per iteration, steadier than
// wall time on shared cores, and newConnections counts the connections the server accepted
// during the last run.
#include "http/HTTPClient.h"

#include "BenchData.h"
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int requestsPerRun = 1000;

std::string response(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

/// A minimal keep-alive HTTP/1.1 server with a thread per connection, so the figures
/// measure the client rather than a server framework. "/big" answers with big_50m.json,
/// any other path with small_200.json.
class BenchServer {
  public:
    BenchServer()
        : m_small(response(sablewick::bench::readBenchFile("small_200.json"))),
          m_big(response(sablewick::bench::readBenchFile("big_50m.json"))) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(m_listener, 128);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        std::thread([this] { acceptLoop(); }).detach();
    }

    std::string url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    int connections() const { return m_connections.load(); }

  private:
    void acceptLoop() {
        for (;;) {
            int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                ++m_connections;
                std::thread([this, connection] { serve(connection); }).detach();
            }
        }
    }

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
            const std::string& reply = pending.starts_with("GET /big ") ? m_big : m_small;
            pending.erase(0, end + 4);
            for (std::size_t sent = 0; sent < reply.size();) {
                ssize_t n =
                    ::send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) {
                    ::close(connection);
                    return;
                }
                sent += std::size_t(n);
            }
        }
    }

    std::string m_small;
    std::string m_big;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<int> m_connections{0};
};

/// CPU time of the whole process (client, worker and server threads), in milliseconds:
/// steadier than wall time when other programs share the cores.
double processCPUMilliseconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

/// Reports process CPU per iteration and the server connections opened during the run.
class RunCounters {
  public:
    explicit RunCounters(int connectionsBefore) : m_connections(connectionsBefore) {}
    void report(benchmark::State& state, int connectionsAfter) const {
        state.counters["processCPUms"] = benchmark::Counter(processCPUMilliseconds() - m_cpu,
                                                            benchmark::Counter::kAvgIterations);
        state.counters["newConnections"] = connectionsAfter - m_connections;
    }

  private:
    double m_cpu = processCPUMilliseconds();
    int m_connections;
};

BenchServer& server() {
    static BenchServer* instance = new BenchServer();
    return *instance;
}

std::size_t collect(char*, std::size_t, std::size_t length, void* user) {
    *static_cast<std::size_t*>(user) += length;
    return length;
}

/// The bare loop: one multi handle with the same per-host cap, a fresh easy handle per
/// request, bytes counted and dropped.
struct BareMulti {
    CURLM* multi = curl_multi_init();
    BareMulti() { curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L); }

    CURL* add(const std::string& url, std::size_t* received) {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, received);
        curl_multi_add_handle(multi, easy);
        return easy;
    }

    void runUntilDone(int count) {
        int done = 0;
        while (done < count) {
            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    curl_multi_remove_handle(multi, message->easy_handle);
                    curl_easy_cleanup(message->easy_handle);
                    ++done;
                }
            }
            if (done < count) {
                curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
            }
        }
    }
};

BareMulti& bareMulti() {
    static BareMulti* instance = new BareMulti();
    return *instance;
}

std::string describe(const sablewick::SendError& error) {
    return std::visit([](const auto& e) { return std::string(sablewick::message(e)); }, error);
}

sablewick::RequestDraft draftFor(const std::string& url) {
    sablewick::RequestDraft draft;
    draft.url = url;
    return draft;
}

void BM_SharedSessionConcurrent(benchmark::State& state) {
    const std::string url = server().url("/small");
    const RunCounters counters(server().connections());
    for (auto _ : state) {
        std::vector<std::future<std::expected<sablewick::HTTPResult, sablewick::SendError>>> sent;
        sent.reserve(requestsPerRun);
        for (int i = 0; i < requestsPerRun; ++i) {
            sent.push_back(sablewick::send(draftFor(url)));
        }
        for (auto& future : sent) {
            if (auto result = future.get(); !result) {
                state.SkipWithError(describe(result.error()).c_str());
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * requestsPerRun);
    counters.report(state, server().connections());
}

void BM_BareMultiConcurrent(benchmark::State& state) {
    const std::string url = server().url("/small");
    const RunCounters counters(server().connections());
    std::size_t received = 0;
    for (auto _ : state) {
        for (int i = 0; i < requestsPerRun; ++i) {
            bareMulti().add(url, &received);
        }
        bareMulti().runUntilDone(requestsPerRun);
    }
    state.SetItemsProcessed(state.iterations() * requestsPerRun);
    counters.report(state, server().connections());
}

void BM_SharedSessionSequential(benchmark::State& state) {
    const std::string url = server().url("/small");
    const RunCounters counters(server().connections());
    for (auto _ : state) {
        for (int i = 0; i < requestsPerRun; ++i) {
            if (auto result = sablewick::send(draftFor(url)).get(); !result) {
                state.SkipWithError(describe(result.error()).c_str());
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * requestsPerRun);
    counters.report(state, server().connections());
}

// The same sends on the calling thread, as the command line makes them: no hand-overs.
void BM_CallingThreadSequential(benchmark::State& state) {
    const std::string url = server().url("/small");
    const RunCounters counters(server().connections());
    for (auto _ : state) {
        for (int i = 0; i < requestsPerRun; ++i) {
            if (auto result = sablewick::send(draftFor(url), {.onCallingThread = true}).get();
                !result) {
                state.SkipWithError(describe(result.error()).c_str());
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * requestsPerRun);
    counters.report(state, server().connections());
}

void BM_BareMultiSequential(benchmark::State& state) {
    const std::string url = server().url("/small");
    const RunCounters counters(server().connections());
    std::size_t received = 0;
    for (auto _ : state) {
        for (int i = 0; i < requestsPerRun; ++i) {
            bareMulti().add(url, &received);
            bareMulti().runUntilDone(1);
        }
    }
    state.SetItemsProcessed(state.iterations() * requestsPerRun);
    counters.report(state, server().connections());
}

void BM_SharedSessionLarge(benchmark::State& state) {
    const std::string url = server().url("/big");
    const RunCounters counters(server().connections());
    for (auto _ : state) {
        auto result = sablewick::send(draftFor(url)).get();
        if (!result || result->body.size() < 50'000'000) {
            state.SkipWithError("large send failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * 50'000'577);
    counters.report(state, server().connections());
}

void BM_BareMultiLarge(benchmark::State& state) {
    const std::string url = server().url("/big");
    const RunCounters counters(server().connections());
    std::size_t received = 0;
    for (auto _ : state) {
        bareMulti().add(url, &received);
        bareMulti().runUntilDone(1);
    }
    state.SetBytesProcessed(state.iterations() * 50'000'577);
    counters.report(state, server().connections());
}

BENCHMARK(BM_SharedSessionConcurrent)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareMultiConcurrent)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SharedSessionSequential)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CallingThreadSequential)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareMultiSequential)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SharedSessionLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareMultiLarge)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

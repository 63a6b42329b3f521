// PasteBench.cpp: the paste prompt's reader taking a paste from a real pseudo-terminal,
// echo included: 1 MB in one line and in 10,000 lines, and 1,250 to 20,000 lines to
// show that the time stays linear (Big O). The CPU column is the reader's thread
// alone: the terminal's side writes the paste and takes the echo on a thread of its
// own. The wall time includes the quiet interval that ends the input.
#include "cli/CommandInput.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int quietMs = 20;

// A cooked terminal as a shell leaves it.
termios cookedSettings() {
    termios settings{};
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
        tcgetattr(slave, &settings);
        close(master);
        close(slave);
    }
    settings.c_lflag |= ICANON | ECHO | ECHOCTL | ISIG;
    settings.c_iflag |= ICRNL;
    return settings;
}

// Writes `paste` into the terminal as its emulator would, taking in whatever the
// reader echoes, until `done`.
void actAsTheTerminal(int master, std::string_view paste, const std::atomic<bool>& done) {
    char buffer[65536];
    while (!done.load()) {
        pollfd ready{master, static_cast<short>(POLLIN | (paste.empty() ? 0 : POLLOUT)), 0};
        if (poll(&ready, 1, 5) <= 0) {
            continue;
        }
        if ((ready.revents & POLLIN) != 0) {
            while (read(master, buffer, sizeof buffer) > 0) {
            }
        }
        if (!paste.empty() && (ready.revents & POLLOUT) != 0) {
            const ssize_t n = write(master, paste.data(), paste.size());
            if (n > 0) {
                paste.remove_prefix(static_cast<std::size_t>(n));
            }
        }
    }
}

void readPaste(benchmark::State& state, const std::string& command, bool bracketed) {
    const std::string paste = bracketed ? "\x1b[200~" + command + "\x1b[201~" : command;
    const termios settings = cookedSettings();
    for (auto _ : state) {
        state.PauseTiming();
        int master = -1;
        int slave = -1;
        termios start = settings;
        if (openpty(&master, &slave, nullptr, &start, nullptr) != 0) {
            state.SkipWithError("no pseudo-terminal");
            break;
        }
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        std::atomic<bool> done{false};
        std::thread terminal(actAsTheTerminal, master, std::string_view(paste), std::cref(done));
        state.ResumeTiming();
        sablewick::cli::TerminalPaste read =
            sablewick::cli::readFromTerminal(slave, "", bracketed ? quietMs : 150);
        state.PauseTiming();
        done.store(true);
        terminal.join();
        close(slave);
        close(master);
        const bool whole = read.text.size() == command.size();
        state.ResumeTiming();
        if (!whole) {
            state.SkipWithError("the paste was not read whole");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * command.size()));
}

// One command whose quoted body has `lines` lines of 100 bytes: a completeness check at
// each line end would read it again each time.
std::string commandOfLines(std::size_t lines) {
    std::string command = "curl https://h.test/items -H 'Content-Type: text/plain' -d '";
    const std::string line(99, 'x');
    for (std::size_t i = 0; i < lines; ++i) {
        command += line;
        command += '\r';  // a terminal sends Enter; the terminal makes it a line feed
    }
    command += "'\r";
    return command;
}

void oneMegabyteLine(benchmark::State& state) {
    readPaste(state, "curl https://h.test -H 'Cookie: " + std::string(1 << 20, 'c') + "'\r",
              state.range(0) != 0);
}
BENCHMARK(oneMegabyteLine)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("bracketed")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void oneMegabyteOfLines(benchmark::State& state) {
    readPaste(state, commandOfLines(10000), state.range(0) != 0);
}
BENCHMARK(oneMegabyteOfLines)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("bracketed")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void lines(benchmark::State& state) {
    readPaste(state, commandOfLines(static_cast<std::size_t>(state.range(0))), true);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(lines)
    ->RangeMultiplier(2)
    ->Range(1250, 20000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

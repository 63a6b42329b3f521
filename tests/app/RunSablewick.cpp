// RunSablewick.cpp: runs the built executable with pipes for its three standard streams.
#include "app/RunSablewick.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <pthread.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sablewick::test {
namespace {

std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

Outcome run(const std::vector<std::string>& args, const std::string& input, const std::string* home,
            const RunOptions& options = {}) {
    int in[2], out[2], err[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    // Blocked before the fork, so that the child has it blocked from its first
    // instruction and the signal sent below waits for it.
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    sigset_t previousMask;
    if (options.pendingTermination) {
        pthread_sigmask(SIG_BLOCK, &termination, &previousMask);
    }
    // Everything the child needs is made before the fork: the test process has
    // threads (the loopback servers'), and a child that allocates after the fork can
    // block for ever on a lock one of them held. The child only calls functions that
    // are safe there.
    std::vector<char*> argv{const_cast<char*>(SABLEWICK_BINARY)};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        if (equals != std::string_view::npos) {
            variables[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
        }
    }
    variables.erase("NO_COLOR");
    variables["LC_ALL"] = "C.UTF-8";  // drawn characters, not their ASCII stand-ins
    for (const auto& [name, value] : options.environment) {
        if (value) {
            variables[name] = *value;
        } else {
            variables.erase(name);
        }
    }
    if (home != nullptr) {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                 "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
            variables[name] = *home;
        }
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables) {
        entries.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& entry : entries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // The descriptor standard output gets, when it isn't the pipe read below.
    int otherOutput = -1;
    if (options.output == RunOptions::Output::full) {
        otherOutput = open("/dev/full", O_WRONLY | O_CLOEXEC);
    } else if (options.output == RunOptions::Output::readerGone) {
        int gone[2];
        EXPECT_EQ(pipe2(gone, O_CLOEXEC), 0);
        close(gone[0]);
        otherOutput = gone[1];
    }
    pid_t pid = fork();
    if (pid == 0) {
        // A hung run is killed rather than hanging the suite (the alarm survives exec).
        alarm(120);
        dup2(in[0], 0);
        dup2(otherOutput >= 0 ? otherOutput : out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            close(fd);
        }
        if (options.output == RunOptions::Output::closed) {
            close(1);
        }
        if (options.inputClosed) {
            close(0);
        }
        if (home != nullptr && chdir(home->c_str()) != 0) {
            _exit(126);
        }
        execve(SABLEWICK_BINARY, argv.data(), envp.data());
        _exit(127);
    }
    if (options.pendingTermination) {
        kill(pid, SIGTERM);
        pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    }
    if (otherOutput >= 0) {
        close(otherOutput);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    std::thread writer([&] {
        std::size_t done = 0;
        while (done < input.size()) {
            ssize_t n = write(in[1], input.data() + done, input.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        close(in[1]);
    });
    Outcome outcome;
    std::thread errReader([&] { outcome.err = drain(err[0]); });
    outcome.out = drain(out[0]);
    errReader.join();
    writer.join();
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.peakResidentKiB = usage.ru_maxrss;
    return outcome;
}

}  // namespace

Outcome runSablewick(const std::vector<std::string>& args, const std::string& input) {
    return run(args, input, nullptr);
}

Outcome runSablewickWith(const std::vector<std::string>& args, const RunOptions& options) {
    return run(args, options.input, nullptr, options);
}

Outcome runSablewickAtHome(const std::string& home, const std::vector<std::string>& args,
                           const std::string& input) {
    return run(args, input, &home);
}

}  // namespace sablewick::test

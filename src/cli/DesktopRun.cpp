// DesktopRun.cpp: bodies kept in unnamed files, the clean command, copies of stderr.
#include "cli/DesktopRun.h"

#include "card/CardHandover.h"
#include "cli/DesktopCard.h"
#include "curl_import/CurlExport.h"
#include "curl_import/Redaction.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <variant>

namespace sablewick::cli {
namespace {

/// An unnamed file, readable and writable by this process only, where large files
/// go ($TMPDIR, else /tmp); -1 and errno when none can be made.
int unnamedFile() {
    const char* folder = std::getenv("TMPDIR");
    std::string directory = folder && *folder ? folder : "/tmp";
    const int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return fd;
    }
    // A file system without unnamed files: a named one, removed at once.
    std::string path = directory + "/sablewick-body-XXXXXX";
    const int named = ::mkostemp(path.data(), O_CLOEXEC);
    if (named >= 0) {
        ::unlink(path.c_str());
    }
    return named;
}

/// Writes all of `bytes` to `fd`, waiting for room; false when it can't.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

/// The reading end of the run's updates, as this thread follows them before the window
/// takes over: the newest complete line, and whether the writer is done.
struct UpdateReader {
    int fd = -1;
    std::string pending;
    std::string latest;
    bool over = false;

    /// Reads what is there (after `poll` said so).
    void read() {
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            return;
        }
        if (got <= 0) {
            over = true;
            return;
        }
        pending.append(buffer, std::size_t(got));
        if (const std::size_t end = pending.rfind('\n'); end != std::string::npos) {
            const std::size_t before = end == 0 ? std::string::npos : pending.rfind('\n', end - 1);
            const std::size_t from = before == std::string::npos ? 0 : before + 1;
            latest = pending.substr(from, end - from);
            pending.erase(0, end + 1);
        }
    }

    /// Waits up to `ms` milliseconds (-1: as long as it takes) for lines or the end.
    void wait(int ms) {
        pollfd watched{fd, POLLIN, 0};
        const int ready = ::poll(&watched, 1, ms);
        if (ready > 0) {
            read();
        } else if (ready < 0 && errno != EINTR) {
            over = true;  // nothing more can be learnt from it
        }
    }
};

}  // namespace

RunCurlIntent::Outcome performAll(const RunCurlIntent& intent, SendOptions options,
                                  bool sendingWindow, bool redact) {
    int updates[2] = {-1, -1};
    if (!sendingWindow || ::pipe2(updates, O_CLOEXEC) != 0) {
        return intent.performAll(std::move(options));
    }
    const auto cancel = std::make_shared<SendCancel>();
    options.cancel = cancel;
    RunCurlIntent running = intent;
    // Each request, as it goes out, is a line for the window (the reader always drains
    // the pipe, so a write waits at most for it to read).
    running.beforeEachSend = [&intent, writeEnd = updates[1], redact](
                                 std::size_t index,
                                 const std::vector<RunCurlIntent::Record>& requests) {
        if (intent.beforeEachSend) {
            intent.beforeEachSend(index, requests);
        }
        const RequestDraft& draft = requests[index].request.draft;
        SendingRequest shown{.method = draft.method.empty() ? "GET" : draft.method,
                             .address = redact ? redactedURL(draft.url) : draft.url};
        if (requests.size() > 1) {
            shown.index = index;
            shown.count = requests.size();
        }
        writeAll(writeEnd, sendingRequestJSON(shown).dump(
                               -1, ' ', false, nlohmann::json::error_handler_t::replace) +
                               "\n");
    };
    RunCurlIntent::Outcome outcome;
    std::exception_ptr thrown;
    std::thread worker([&] {
        try {
            outcome = running.performAll(std::move(options));
        } catch (...) {
            thrown = std::current_exception();
        }
        ::close(updates[1]);  // the end of the run, for whoever reads
    });
    UpdateReader reader{.fd = updates[0]};
    const auto shown =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(sendingWindowDelayMs);
    // A fast run ends before the window would show; a run that hasn't sent anything
    // yet (reading its files) has nothing to show.
    while (!reader.over) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              shown - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0 && !reader.latest.empty()) {
            break;
        }
        reader.wait(left <= 0 ? -1 : int(left));
    }
    if (!reader.over) {
        const SendingRequest request =
            sendingRequestFromJSON(reader.latest).value_or(SendingRequest{});
        if (watchSending(request, reader.fd) == SendingWatch::cancelled) {
            cancel->cancel();
        }
        // The window reads to the end unless it was cancelled or couldn't show.
        while (!reader.over) {
            reader.wait(-1);
        }
    }
    worker.join();
    ::close(updates[0]);
    if (thrown) {
        std::rethrow_exception(thrown);
    }
    return outcome;
}

bool wasCancelled(const RunCurlIntent::Outcome& outcome) {
    const ActionError* failure = outcome.failure();
    if (failure == nullptr) {
        return false;
    }
    const auto* transport = std::get_if<TransportError>(failure);
    return transport && transport->kind == TransportError::Case::cancelled;
}

CardBodies::CardBodies(std::shared_ptr<BodySink> next) : m_next(std::move(next)) {}

CardBodies::~CardBodies() {
    for (const Kept& kept : m_bodies) {
        if (kept.fd >= 0) {
            ::close(kept.fd);
        }
    }
}

void CardBodies::begin(const ResponseHead& head) {
    Kept kept;
    kept.fd = unnamedFile();
    if (kept.fd < 0) {
        kept.problem = fmt::format("The body couldn't be kept: {}.", std::strerror(errno));
    }
    m_bodies.push_back(std::move(kept));
    if (m_next) {
        m_next->begin(head);
    }
}

bool CardBodies::write(std::string_view bytes) {
    if (!m_bodies.empty() && m_bodies.back().fd >= 0) {
        Kept& kept = m_bodies.back();
        std::string_view rest = bytes;
        while (!rest.empty()) {
            const ssize_t written = ::write(kept.fd, rest.data(), rest.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                kept.problem = fmt::format("The body couldn't be kept: {}.",
                                           written < 0 ? std::strerror(errno) : "nothing written");
                ::close(kept.fd);
                kept.fd = -1;
                break;
            }
            rest.remove_prefix(std::size_t(written));
        }
    }
    return m_next ? m_next->write(bytes) : true;
}

int CardBodies::descriptor(std::size_t index, std::string* note) const {
    if (index >= m_bodies.size()) {
        return -1;
    }
    if (note) {
        *note = m_bodies[index].problem;
    }
    return m_bodies[index].fd;
}

std::string cleanCurlCommand(std::string_view command, const ImportOptions& options, bool redact) {
    auto parsed = parseCurlCommands(command, options);
    if (!parsed || parsed->empty()) {
        return {};
    }
    ParsedCurl request = std::move(parsed->front());
    if (redact) {
        request = redacted(std::move(request), command);
    }
    auto written = curlCommandFor(request.draft, ShellForm::bash);
    return written ? *std::move(written) : std::string();
}

std::string requestAddress(std::string_view command, const ImportOptions& options, bool redact) {
    const auto parsed = parseCurlCommands(command, options);
    if (!parsed || parsed->empty()) {
        return {};
    }
    const std::string& url = parsed->front().draft.url;
    return redact ? redactedURL(url) : url;
}

bool isOneCurlCommand(std::string_view text, const ImportOptions& options) {
    const auto parsed = parseCurlCommands(text, options);
    return parsed && parsed->size() == 1;
}

}  // namespace sablewick::cli

// DesktopRun.cpp: bodies kept in unnamed files, the clean command, copies of stderr.
#include "cli/DesktopRun.h"

#include "curl_import/CurlExport.h"
#include "curl_import/Redaction.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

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

}  // namespace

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

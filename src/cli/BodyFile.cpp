// BodyFile.cpp: plain write(2) calls of what libcurl hands over (up to 256 KiB at a
// time), so a body of any size costs no memory and runs at the disk's speed.
#include "cli/BodyFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sablewick::cli {

std::expected<std::shared_ptr<BodyFile>, std::string> BodyFile::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return std::unexpected("Couldn't open \u201C" + path +
                               "\u201D for writing: " + std::strerror(errno) + ".");
    }
    return std::shared_ptr<BodyFile>(new BodyFile(path, fd));
}

BodyFile::~BodyFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool BodyFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            m_failure = m_path + ": " + std::strerror(errno);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string BodyFile::close() {
    if (m_fd < 0) {
        return {};
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        return "Couldn't write the body to \u201C" + m_path + "\u201D: " + std::strerror(errno) +
               ".";
    }
    return {};
}

}  // namespace sablewick::cli

// BodyFile.cpp: plain write(2) calls of what libcurl hands over (up to 256 KiB at a
// time), so a body of any size costs no memory and runs at the disk's speed. The body
// goes into ".NAME.XXXXXX.part" in FILE's directory, so that rename(2) can put it in
// place at once. It is open for reading too: the card's check reads the body back from
// it (writtenFile) rather than keep a copy.
#include "cli/BodyFile.h"

#include <climits>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace sablewick::cli {
namespace {

std::string quoted(const std::string& path) {
    return "\u201C" + path + "\u201D";
}

// Where a symbolic link leads, so that the new file replaces what it points at and the
// link stays; the path itself otherwise.
std::string resolvedTarget(const std::string& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        return path;
    }
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (length <= 0) {
        return path;
    }
    std::string target(buffer, static_cast<std::size_t>(length));
    if (target.starts_with('/')) {
        return target;
    }
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
}

std::string randomSuffix() {
    static constexpr std::string_view letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::string out;
    for (int i = 0; i < 6; ++i) {
        out.push_back(letters[device() % letters.size()]);
    }
    return out;
}

}  // namespace

std::expected<std::shared_ptr<BodyFile>, std::string> BodyFile::open(const std::string& path) {
    const std::string target = resolvedTarget(path);
    struct stat existing {};
    const bool existed = ::stat(target.c_str(), &existing) == 0;
    if (existed && S_ISDIR(existing.st_mode)) {
        return std::unexpected("Couldn't write to " + quoted(path) + ": it is a directory.");
    }
    if (existed && !S_ISREG(existing.st_mode)) {
        // A device or a pipe can't be replaced; it takes the bytes as they come.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            return std::unexpected("Couldn't write to " + quoted(path) + ": " +
                                   std::strerror(errno) + ".");
        }
        return std::shared_ptr<BodyFile>(new BodyFile(path, {}, fd, true));
    }
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0;; ++attempt) {
        std::string temporary = directory + "." + name + "." + randomSuffix() + ".part";
        const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                              existed ? (existing.st_mode & 07777) : 0666);
        if (fd >= 0) {
            if (existed) {
                // The umask narrowed the mode given to open; FILE's own mode is kept.
                [[maybe_unused]] const int changed = ::fchmod(fd, existing.st_mode & 07777);
            }
            return std::shared_ptr<BodyFile>(new BodyFile(path, std::move(temporary), fd, existed));
        }
        if (errno != EEXIST || attempt == 16) {
            return std::unexpected("Couldn't write to " + quoted(path) + ": " +
                                   std::strerror(errno) + ".");
        }
    }
}

BodyFile::~BodyFile() {
    abandon();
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
        m_size += static_cast<std::uint64_t>(written);
    }
    return true;
}

std::string BodyFile::commit() {
    if (m_fd < 0) {
        return {};
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        const std::string why = std::strerror(errno);
        abandon();
        return "Couldn't write the body to " + quoted(m_path) + ": " + why + ".";
    }
    if (!m_temporary.empty()) {
        if (::rename(m_temporary.c_str(), resolvedTarget(m_path).c_str()) != 0) {
            const std::string why = std::strerror(errno);
            abandon();
            return "Couldn't write the body to " + quoted(m_path) + ": " + why + ".";
        }
        m_temporary.clear();
    }
    return {};
}

void BodyFile::abandon() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

}  // namespace sablewick::cli

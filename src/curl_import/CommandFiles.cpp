// CommandFiles.cpp: reading the files a command names, and cookie files.
#include "curl_import/CommandFiles.h"

#include "model/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sablewick {

// Returns the whole content or a reason worded to follow the file's name. The size is checked
// twice: from fstat before anything is allocated, and again while reading, as the file can change
// in between.
std::expected<std::string, FileProblem> readCommandFile(const std::string& path) {
    const auto problem = [&](std::string reason) {
        return std::unexpected(FileProblem{.path = path, .reason = std::move(reason)});
    };
    // Opened without blocking, so that a FIFO named by mistake is refused, not waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Kept at once, because later calls may overwrite errno.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return problem("it doesn't exist.");
        }
        return problem(std::string("it can't be opened (") + std::strerror(error) + ").");
    }
    // Closes the descriptor on every return below, failures included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // Asks about the open descriptor, not the path, so the file checked is the one read even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return problem("it isn't a regular file.");
    }
    if (static_cast<std::uintmax_t>(info.st_size) > maxCommandFileSize) {
        return problem("it is larger than 64 MiB.");
    }
    std::string content;
    content.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    for (;;) {
        // A full buffer doesn't prove the end of the file, only a read of 0 does. A 10-byte file
        // fills its 10 bytes, grows to 65546, reads 0 and is cut back to 10. An empty file grows
        // before its first read, which would otherwise ask for 0 bytes and look like the end.
        if (filled == content.size()) {
            // The file may have grown since fstat: read on, within the limit.
            if (content.size() >= maxCommandFileSize) {
                // At the limit the buffer may not grow, so one byte read aside tells a file of
                // exactly the maximum size from a longer one.
                char probe = 0;
                if (::read(fd, &probe, 1) > 0) {
                    return problem("it is larger than 64 MiB.");
                }
                break;
            }
            content.resize(std::min<std::size_t>(content.size() + 65536, maxCommandFileSize));
        }
        const ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
        if (got < 0) {
            // A signal interrupted the read before any data came; nothing is lost by trying again.
            if (errno == EINTR) {
                continue;
            }
            return problem(std::string("it can't be read (") + std::strerror(errno) + ").");
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    content.resize(filled);
    return content;
}

namespace {

struct URLParts {
    bool secure = false;
    std::string host;  // lowercase, without port or brackets' content changed
    std::string path;  // from the first "/" to "?" or "#"; "/" when empty
};

URLParts partsOf(std::string_view url) {
    URLParts parts;
    std::size_t at = url.find("://");
    if (at != std::string_view::npos) {
        // Any scheme but http counts as secure; a URL without a scheme doesn't.
        parts.secure = !text::equalsIgnoringASCIICase(url.substr(0, at), "http");
        url.remove_prefix(at + 3);
    }
    const std::size_t authorityEnd = std::min(url.find_first_of("/?#"), url.size());
    std::string_view authority = url.substr(0, authorityEnd);
    // The last "@" ends the user part, so a password that contains one doesn't leak into the host.
    if (const std::size_t userEnd = authority.rfind('@'); userEnd != std::string_view::npos) {
        authority.remove_prefix(userEnd + 1);
    }
    // An IPv6 address is kept with its brackets, and its own colons aren't taken for the start of
    // a port.
    if (authority.starts_with('[')) {
        authority = authority.substr(0, std::min(authority.find(']') + 1, authority.size()));
    } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
        authority = authority.substr(0, colon);
    }
    parts.host = text::asciiLowercased(authority);
    std::string_view rest = url.substr(authorityEnd);
    rest = rest.substr(0, std::min(rest.find_first_of("?#"), rest.size()));
    parts.path = rest.empty() ? std::string("/") : std::string(rest);
    return parts;
}

// Keeps empty fields, so positions stay fixed, and gives at least one field even for an empty
// line. The views point into `line`, which must outlive them.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// `host` must already be lowercase, as `partsOf` makes it. A leading dot is dropped and grants
// nothing by itself: only `subdomains` lets longer hosts match.
bool domainMatches(std::string_view host, std::string domain, bool subdomains) {
    if (domain.starts_with('.')) {
        domain.erase(0, 1);
    }
    domain = text::asciiLowercased(domain);
    if (host == domain) {
        return true;
    }
    return subdomains && host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

bool pathMatches(std::string_view requestPath, std::string_view cookiePath) {
    if (cookiePath.empty() || requestPath == cookiePath) {
        return true;
    }
    // "/docs" covers "/docs/a" but not "/docsets". Equal paths have returned already, so the
    // request path is longer here and the index is in range.
    return requestPath.starts_with(cookiePath) &&
           (cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/');
}

}  // namespace

// Gives "name=value" pairs joined by "; " in file order, duplicates included, or an empty string
// when nothing matches.
std::string matchingCookies(std::string_view fileText, std::string_view url, std::int64_t now) {
    const URLParts request = partsOf(url);
    std::string out;
    std::size_t start = 0;
    while (start < fileText.size()) {
        const std::size_t newline = std::min(fileText.find('\n', start), fileText.size());
        std::string_view line = fileText.substr(start, newline - start);
        start = newline + 1;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // This prefix marks a cookie, not a comment, so it must be tested before the general "#"
        // case; what follows it is an ordinary line.
        if (line.starts_with("#HttpOnly_")) {
            line.remove_prefix(10);
        } else if (line.starts_with('#') || text::trimWhitespace(line).empty()) {
            continue;
        }
        const std::vector<std::string_view> fields = fieldsOf(line);
        // The code reads fields 0 to 6, so shorter lines are skipped; fields beyond the seventh
        // are ignored.
        if (fields.size() < 7) {
            continue;
        }
        const bool subdomains = text::equalsIgnoringASCIICase(fields[1], "TRUE");
        const bool secureOnly = text::equalsIgnoringASCIICase(fields[3], "TRUE");
        char* end = nullptr;
        // Copied because strtoll needs a terminated string, which a view into the line isn't.
        const std::string expiresText(fields[4]);
        const long long expires = std::strtoll(expiresText.c_str(), &end, 10);
        // An expiry of 0 never expires here, and text that isn't a number parses as 0 too. A
        // cookie expiring exactly at `now` is still sent.
        if (!domainMatches(request.host, std::string(fields[0]), subdomains) ||
            !pathMatches(request.path, fields[2]) || (secureOnly && !request.secure) ||
            (expires != 0 && expires < now)) {
            continue;
        }
        if (!out.empty()) {
            out.append("; ");
        }
        out.append(fields[5]).append("=").append(fields[6]);
    }
    return out;
}

std::optional<NamedDataFile> namedDataFile(std::string_view argument) {
    // Whichever of "=" and "@" comes first decides: "name@file" names a file, while "name=a@b" is
    // plain data and gives nothing. "@file" gives an empty name.
    const std::size_t at = argument.find_first_of("=@");
    if (at == std::string_view::npos || argument[at] != '@') {
        return std::nullopt;
    }
    return NamedDataFile{.name = argument.substr(0, at), .path = argument.substr(at + 1)};
}

}  // namespace sablewick

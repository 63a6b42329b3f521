// CommandFiles.h: the files a command's options name, read when the user allows it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace sablewick {

/// The largest file an option may read: 64 MiB, far above any request body or
/// header file a pasted command means, and small enough to hold in memory.
inline constexpr std::uintmax_t maxCommandFileSize = std::uintmax_t{64} << 20;

/// Why a file could not be read.
struct FileProblem {
    std::string path;    ///< as the command wrote it
    std::string reason;  ///< a clause ending with a full stop: "it doesn't exist."...
};

/// The whole content of the regular file at `path` (relative paths from the
/// working directory). Fails when it does not exist, is not a regular file (a
/// directory, a pipe, a device), is larger than `maxCommandFileSize`, or cannot
/// be read.
std::expected<std::string, FileProblem> readCommandFile(const std::string& path);

/// The cookies of a Netscape cookie file (curl's "-b file", "-c" output) that a
/// request to `url` carries, as a Cookie header's value ("a=1; b=2"), in file
/// order; empty when none match. A cookie matches when its domain is the URL's
/// host (or, with the subdomain flag, a suffix of it at a dot), its path is a
/// prefix of the URL's path at a "/", it is not secure-only on a plain "http"
/// URL, and it has not expired by `now` (Unix seconds; 0 means a session cookie).
/// Lines starting with "#" are comments, except "#HttpOnly_", which prefixes the
/// domain.
std::string matchingCookies(std::string_view fileText, std::string_view url, std::int64_t now);

/// The file a "--data-urlencode" or "--url-query" argument names: "name@path" or
/// "@path", told apart from "name=content" by whichever of "=" and "@" comes first.
struct NamedDataFile {
    std::string_view name;  ///< empty for "@path"
    std::string_view path;
};
std::optional<NamedDataFile> namedDataFile(std::string_view argument);

}  // namespace sablewick

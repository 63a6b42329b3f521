// ResponseBody.h: the card's access to a response's whole body, kept in a file
// the command line hands over by its descriptor.
#pragma once

#include "actions/RunResultSummary.h"

#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sablewick {

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

/// All the bytes of the file open on `fd` (read from offset 0, the descriptor's own
/// offset untouched), or why they can't be had.
std::optional<std::string> readBody(int fd, QString* problem);

/// The body `snippet` sums up as text, read the way the summary decided
/// (`bodyTextOf`); none when it is binary.
std::optional<QString> bodyText(const RunResultSnippet& snippet, const std::string& body);

/// Copies the file open on `fd` to `path` a block at a time, replacing `path` only
/// once all of it is written. Returns why it failed; empty on success.
QString saveBody(int fd, const QString& path);

/// The preview lines at their whole width (each cut at 400 characters at most), for a
/// card that elides them at its own width: the first 14 lines of the body's text,
/// re-indented when it is JSON. The summary's own preview when the body isn't at
/// hand, is binary, or is larger than 4 MiB.
QString widePreview(const RunResultSnippet& snippet, int bodyFd);

}  // namespace sablewick

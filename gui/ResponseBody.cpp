// ResponseBody.cpp: reading, decoding and saving the body the command line kept.
#include "ResponseBody.h"

#include "json/JSONFormatter.h"
#include "model/Text.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace sablewick {
namespace {

// Reads a kept response body through its descriptor, to decode it, save it or build a preview of
// at most 14 lines. readBody and saveBody share one block reader that reads at explicit offsets,
// so the descriptor's own position never moves and the calls can be repeated. Read and save
// failures come back as text for the user, while widePreview falls back to the snippet's own
// preview.
constexpr std::size_t blockSize = 1 << 16;
constexpr std::size_t widePreviewLimit = std::size_t(4) << 20;
constexpr int widePreviewLines = 14;
constexpr int widePreviewLineLength = 400;

// Call this straight after the failed call, before anything else can change errno.
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Reads the kept body from its start, a block at a time, handing each to `take`
// (false stops the reading). Empty when the whole file was read; else the system's
// reason why it couldn't be.
template <typename Take>
std::optional<QString> readBlocks(int fd, Take take) {
    char block[blockSize];
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, block, sizeof block, offset);
        // A signal came before any data did, so the same offset is read again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return systemError();
        // A stop asked for by `take` looks like success here, so the caller must record it itself,
        // as saveBody does with `written`.
        if (got == 0 || !take(block, got))
            return std::nullopt;
        offset += got;
    }
}

}  // namespace

std::optional<std::string> readBody(int fd, QString* problem) {
    std::string body;
    struct stat status = {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        if (problem)
            *problem = QStringLiteral("The body wasn't kept.");
        return std::nullopt;
    }
    // The size only saves reallocations; reading goes on to the end of the file whatever it says.
    body.reserve(std::size_t(std::max<off_t>(status.st_size, 0)));
    const std::optional<QString> failed = readBlocks(fd, [&](const char* block, ssize_t size) {
        body.append(block, std::size_t(size));
        return true;
    });
    if (failed) {
        if (problem)
            *problem = QStringLiteral("The body couldn't be read: %1.").arg(*failed);
        return std::nullopt;
    }
    return body;
}

std::optional<QString> bodyText(const RunResultSnippet& snippet, const std::string& body) {
    const std::optional<std::string> text = bodyTextOf(snippet, body);
    if (!text)
        return std::nullopt;
    return QString::fromStdString(*text);
}

QString saveBody(int fd, const QString& path) {
    // QSaveFile replaces the target only in commit, so a failed read or write leaves an existing
    // file at `path` as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Couldn't save to \u201C%1\u201D: %2.").arg(path, file.errorString());
    bool written = true;
    const std::optional<QString> failed = readBlocks(fd, [&](const char* block, ssize_t size) {
        written = file.write(block, size) == size;
        return written;
    });
    if (failed) {
        file.cancelWriting();
        return QStringLiteral("The body couldn't be read: %1.").arg(*failed);
    }
    if (!written) {
        // Taken before cancelWriting, which sets an error message of its own.
        const QString why = file.errorString();
        file.cancelWriting();
        return QStringLiteral("Couldn't save to \u201C%1\u201D: %2.").arg(path, why);
    }
    if (!file.commit())
        return QStringLiteral("Couldn't save to \u201C%1\u201D: %2.").arg(path, file.errorString());
    return {};
}

QString widePreview(const RunResultSnippet& snippet, int bodyFd) {
    const QString summarized = QString::fromStdString(snippet.preview);
    // The size is checked before reading, so a body over 4 MiB is never loaded just for a preview.
    struct stat status = {};
    if (snippet.isBinary || bodyFd < 0 || ::fstat(bodyFd, &status) != 0 ||
        std::size_t(status.st_size) > widePreviewLimit)
        return summarized;
    const std::optional<std::string> body = readBody(bodyFd, nullptr);
    if (!body)
        return summarized;
    std::optional<std::string> text = bodyTextOf(snippet, *body);
    if (!text)
        return summarized;
    std::string source = *std::move(text);
    if (snippet.isJSON) {
        const std::string trimmed(text::trimWhitespaceAndNewlines(source));
        // Text marked as JSON that doesn't parse is shown as it came, untrimmed.
        if (isValidJSON(trimmed))
            source = prettyJSONHead(trimmed, 2, widePreviewLines).text;
    }
    QStringList lines;
    qsizetype start = 0;
    const QString all = QString::fromStdString(text::withVisibleFormatCharacters(source));
    // With `<=`, "a\n" gives "a" and then an empty line; start is then 3, past the size of 2, and
    // the loop ends.
    while (lines.size() < widePreviewLines && start <= all.size()) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = all.size();
        QString line = all.mid(start, end - start);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The ellipsis counts towards the limit: a line of 500 keeps 399 and the ellipsis, 400 in
        // all.
        if (line.size() > widePreviewLineLength)
            line = line.left(widePreviewLineLength - 1) + QChar(0x2026);
        lines << line;
        start = end + 1;
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace sablewick

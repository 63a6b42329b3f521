// BodyFile.h: `run --output FILE`, the response body streamed into a file as it arrives.
#pragma once

#include "cli/RunPlatform.h"
#include "http/HTTPClient.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace sablewick::cli {

/// A body sink that writes every byte, as it comes, into a new file beside FILE, and
/// puts it in FILE's place only once the whole body is there: a run that fails leaves
/// FILE as it was (or absent, when it was). FILE that exists and isn't a regular file
/// (/dev/null, a pipe) is written directly.
class BodyFile final : public OutputFile {
  public:
    /// Makes the file the body goes to (mode 0666 less the umask, or FILE's own mode
    /// when FILE exists) before anything is sent, so that a request whose body can't be
    /// kept never goes out. The error says why:
    /// "Couldn't write to “out.json”: Permission denied."
    static std::expected<std::shared_ptr<BodyFile>, std::string> open(const std::string& path);
    ~BodyFile() override;
    BodyFile(const BodyFile&) = delete;
    BodyFile& operator=(const BodyFile&) = delete;

    void begin(const ResponseHead&) override {}
    bool write(std::string_view bytes) override;
    std::string failure() const override { return m_failure; }
    /// The new file beside FILE while it is written; -1 when FILE itself is written.
    int writtenFile() const override { return m_temporary.empty() ? -1 : m_fd; }

    /// Closes the file and puts it in FILE's place. Empty when all went well, else why
    /// not (a full disk may only show here on some file systems); FILE is then as it was.
    std::string commit() override;
    /// Gives up: the new file is removed and FILE is left as it was. Idempotent.
    void abandon() override;

    /// The bytes written so far.
    std::uint64_t size() const override { return m_size; }
    /// Whether FILE existed before the run (what a failure leaves in place).
    bool existed() const override { return m_existed; }

  private:
    BodyFile(std::string path, std::string temporary, int fd, bool existed)
        : m_path(std::move(path)),
          m_temporary(std::move(temporary)),
          m_fd(fd),
          m_existed(existed) {}
    std::string m_path;
    std::string m_temporary;  ///< empty when FILE itself is written
    int m_fd = -1;
    bool m_existed = false;
    std::uint64_t m_size = 0;
    std::string m_failure;
};

}  // namespace sablewick::cli

// BodyFile.h: `run --output FILE`, the response body streamed into a file as it arrives.
#pragma once

#include "http/HTTPClient.h"

#include <expected>
#include <memory>
#include <string>

namespace sablewick::cli {

/// A body sink that writes every byte to one file, as it comes.
class BodyFile : public BodySink {
  public:
    /// Creates or truncates `path` (mode 0666 less the umask) before anything is sent,
    /// so that a request whose body can't be kept never goes out. The error says why:
    /// "Couldn't open “out.json” for writing: Permission denied."
    static std::expected<std::shared_ptr<BodyFile>, std::string> open(const std::string& path);
    ~BodyFile() override;
    BodyFile(const BodyFile&) = delete;
    BodyFile& operator=(const BodyFile&) = delete;

    void begin(const ResponseHead&) override {}
    bool write(std::string_view bytes) override;
    std::string failure() const override { return m_failure; }

    /// Closes the file, reporting what the last writes left unsaid (a full disk may
    /// only show here on some file systems). Empty when all went well.
    std::string close();

  private:
    BodyFile(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    std::string m_path;
    int m_fd = -1;
    std::string m_failure;
};

}  // namespace sablewick::cli

// TempDir.h: a fresh temporary directory for a test, removed with everything in it.
#pragma once

#include <string>
#include <string_view>

namespace sablewick::test {

/// Creates a new directory under $TMPDIR (or /tmp); the destructor removes it recursively.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&&) = delete;

    /// The directory's absolute path, without a trailing slash.
    const std::string& path() const { return m_path; }
    /// Writes `bytes` to the file `name` inside the directory and returns its path.
    std::string write(std::string_view name, std::string_view bytes) const;

  private:
    std::string m_path;
};

}  // namespace sablewick::test

// ErrorWindow.h: failures shown in a window as well as on stderr, for runs started
// from the desktop, where nobody reads stderr.
#pragma once

#include <functional>
#include <memory>
#include <streambuf>
#include <string>

namespace sablewick::cli {

/// Runs `action` (a subcommand, returning its exit status). When `inWindow`, what
/// it writes to std::cerr is also kept, and shown in the desktop's error window
/// when the status is 1 (a failed action); stderr gets it as always.
int runShowingFailures(bool inWindow, const std::function<int()>& action);

/// Keeps the running subcommand's failure out of the window: a dialog the user
/// cancelled is no failure to show them.
void dismissKeptErrors();

/// While it lives, what goes to std::cerr also goes into `text()` (copies nest: each
/// passes on to the one before it).
class ErrorCopy {
  public:
    ErrorCopy();
    ~ErrorCopy();
    ErrorCopy(const ErrorCopy&) = delete;
    ErrorCopy& operator=(const ErrorCopy&) = delete;
    /// What was written, without the last line breaks.
    std::string text() const;

  private:
    class Buffer;
    std::unique_ptr<Buffer> m_buffer;
    std::streambuf* m_original;
};

}  // namespace sablewick::cli

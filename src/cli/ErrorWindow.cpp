// ErrorWindow.cpp: a stream buffer in front of std::cerr's that keeps a copy, and the
// window that shows a desktop run's failure.
#include "cli/ErrorWindow.h"

#include "cli/DesktopCard.h"

#include <iostream>
#include <string>

namespace sablewick::cli {

/// Passes everything on to `m_target` and keeps a copy.
class ErrorCopy::Buffer : public std::streambuf {
  public:
    explicit Buffer(std::streambuf* target) : m_target(target) {}
    std::string kept;

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        kept += traits_type::to_char_type(c);
        return m_target->sputc(traits_type::to_char_type(c));
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        kept.append(text, static_cast<std::size_t>(count));
        return m_target->sputn(text, count);
    }
    int sync() override { return m_target->pubsync(); }

  private:
    std::streambuf* m_target;
};

ErrorCopy::ErrorCopy()
    : m_buffer(std::make_unique<Buffer>(std::cerr.rdbuf())), m_original(std::cerr.rdbuf()) {
    std::cerr.rdbuf(m_buffer.get());
}

ErrorCopy::~ErrorCopy() {
    std::cerr.rdbuf(m_original);
}

std::string ErrorCopy::text() const {
    std::string text = m_buffer->kept;
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

namespace {

// The running subcommand's "dismissed" flag, while runShowingFailures keeps its errors.
bool* dismissedFlag = nullptr;

}  // namespace

void dismissKeptErrors() {
    if (dismissedFlag != nullptr) {
        *dismissedFlag = true;
    }
}

int runShowingFailures(bool inWindow, const std::function<int()>& action) {
    if (!inWindow) {
        return action();
    }
    bool dismissed = false;
    dismissedFlag = &dismissed;
    struct Restore {
        ~Restore() { dismissedFlag = nullptr; }
    } restore;
    int status = 0;
    std::string text;
    {
        const ErrorCopy copy;
        status = action();
        std::cerr.flush();
        text = copy.text();
    }
    if (status == 1 && !text.empty() && !dismissed) {
        showDesktopError(text);
    }
    return status;
}

}  // namespace sablewick::cli

// ErrorWindow.cpp: a stream buffer in front of std::cerr's that keeps a copy.
#include "cli/ErrorWindow.h"

#include "cli/DesktopCard.h"

#include <iostream>
#include <streambuf>
#include <string>

namespace sablewick::cli {
namespace {

/// Passes everything on to `m_target` and keeps a copy.
class KeepingBuffer : public std::streambuf {
  public:
    explicit KeepingBuffer(std::streambuf* target) : m_target(target) {}

    std::string kept;
    bool dismissed = false;  ///< nothing of this run goes to a window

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

KeepingBuffer* keeping = nullptr;

}  // namespace

void dismissKeptErrors() {
    if (keeping != nullptr) {
        keeping->dismissed = true;
    }
}

int runShowingFailures(bool inWindow, const std::function<int()>& action) {
    if (!inWindow) {
        return action();
    }
    KeepingBuffer buffer(std::cerr.rdbuf());
    keeping = &buffer;
    std::streambuf* const original = std::cerr.rdbuf(&buffer);
    struct Restore {
        std::streambuf* original;
        ~Restore() {
            std::cerr.rdbuf(original);
            keeping = nullptr;
        }
    } restore{original};
    const int status = action();
    std::cerr.flush();
    std::string text = std::move(buffer.kept);
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    if (status == 1 && !text.empty() && !buffer.dismissed) {
        showDesktopError(text);
    }
    return status;
}

}  // namespace sablewick::cli

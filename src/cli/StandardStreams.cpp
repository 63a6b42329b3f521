// StandardStreams.cpp: reserving descriptors 0-2, and noticing lost output.
#include "cli/StandardStreams.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace sablewick::cli {
namespace {

// The errno of the first write to stdout that failed, or 0.
int firstOutputError = 0;

void noteOutputError(int error) {
    if (firstOutputError == 0) {
        firstOutputError = error != 0 ? error : EIO;
    }
}

void onBrokenPipe(int) {}

// How `writeOut` encodes text, when the locale isn't UTF-8.
std::optional<CharsetEncoder>& outputEncoder() {
    static std::optional<CharsetEncoder> encoder;
    return encoder;
}

// Where writeOut and writeOutBytes write while a CapturedStreams lives.
std::string* capturedOut = nullptr;

}  // namespace

void reserveStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // open gives the lowest free descriptor: this one, since those below are open.
        const int taken = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (taken != fd && taken >= 0) {
            close(taken);
        }
    }
    struct sigaction action {};
    action.sa_handler = onBrokenPipe;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

void writeOutBytes(std::string_view bytes) {
    if (capturedOut != nullptr) {
        capturedOut->append(bytes);
        return;
    }
    if (bytes.empty()) {
        return;
    }
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
        noteOutputError(errno);
    }
}

void writeOut(std::string_view text) {
    if (std::optional<CharsetEncoder>& encoder = outputEncoder()) {
        writeOutBytes(encoder->encode(text));
    } else {
        writeOutBytes(text);
    }
}

void encodeOutput(TerminalCharset charset) {
    outputEncoder().emplace(charset);
}

void flushOut() {
    if (capturedOut != nullptr) {
        return;
    }
    errno = 0;
    if (std::fflush(stdout) != 0) {
        noteOutputError(errno);
    }
}

int statusAfterOutput(int status) {
    if (std::optional<CharsetEncoder>& encoder = outputEncoder()) {
        writeOutBytes(encoder->finish());
    }
    errno = 0;
    if (std::fflush(stdout) != 0) {
        noteOutputError(errno);
    } else if (std::ferror(stdout) != 0) {
        noteOutputError(EIO);  // a write made elsewhere (the help text) failed
    }
    if (firstOutputError == 0) {
        return status;
    }
    if (firstOutputError != EPIPE) {
        std::fputs("sablewick: Couldn't write the output.\n", stderr);
        std::fflush(stderr);
    }
    return outputFailedStatus;
}

class CapturedStreams::ErrorBuffer : public std::stringbuf {};

CapturedStreams::CapturedStreams(TerminalCapabilities capabilities)
    : m_capabilities(capabilities),
      m_err(std::make_unique<ErrorBuffer>()),
      m_originalErr(std::cerr.rdbuf(m_err.get())) {
    capturedOut = &m_out;
}

CapturedStreams::~CapturedStreams() {
    capturedOut = nullptr;
    std::cerr.rdbuf(m_originalErr);
}

std::string CapturedStreams::err() const {
    return m_err->str();
}

}  // namespace sablewick::cli

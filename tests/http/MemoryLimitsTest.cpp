// MemoryLimitsTest.cpp: sends in a child process whose address space the test caps
// (RLIMIT_AS): a request or a response that doesn't fit ends with an error, never with
// the process, and a bogus Content-Length claims no memory its body never brings.
#include "http/HTTPClient.h"

#include "support/FaultServer.h"
#include "support/RawServer.h"
#include "support/TempDir.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace sablewick {
namespace {

using Outcome = std::expected<HTTPResult, SendError>;

/// Lets this process's address space grow by `headroom` bytes from here on. One malloc
/// arena, so that the threads that start later do not reserve arenas of their own.
void limitAddressSpace(std::size_t headroom) {
    ::mallopt(M_ARENA_MAX, 1);
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    const rlim_t limit = rlim_t(pages * std::size_t(::sysconf(_SC_PAGESIZE)) + headroom);
    const rlimit cap{limit, limit};
    if (::setrlimit(RLIMIT_AS, &cap) != 0) {
        std::fprintf(stderr, "setrlimit failed\n");
        std::_Exit(2);
    }
}

/// Writes what the send gave ("case: message") where the parent's matcher reads it, and
/// ends the child.
[[noreturn]] void report(const Outcome& outcome) {
    const std::string text =
        outcome ? "result " + std::to_string(outcome->statusCode) + " " +
                      std::to_string(outcome->body.size())
                : std::string(caseName(outcome.error())) + ": " + message(outcome.error());
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::_Exit(0);
}

constexpr std::size_t headroom = std::size_t(384) << 20;

class MemoryLimitsTest : public ::testing::Test {
  protected:
    // The child runs this test again in a fresh process (the session's worker thread
    // does not survive a bare fork).
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // The sanitizers' allocators report a failed allocation and abort instead of
        // throwing, and their shadow memory does not fit under an address-space cap.
        GTEST_SKIP() << "needs the plain allocator";
#endif
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

/// A length of a terabyte, then nine bytes and the end of the connection.
[[noreturn]] void sendWithBogusLength() {
    limitAddressSpace(headroom);
    test::RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\nnine byte");
    report(send(RequestDraft{.url = server.url("/")}).get());
}

/// A body without a length that never ends; then an ordinary send.
[[noreturn]] void receiveEndlessBody() {
    limitAddressSpace(headroom);
    test::FaultServer endless([](test::FaultConnection& c) {
        c.readRequest();
        c.write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n");
        const std::string block(1 << 20, 'x');
        while (c.write(block)) {
        }
    });
    const Outcome outcome = send(RequestDraft{.url = endless.url("/")}).get();
    test::RawServer small("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    if (!send(RequestDraft{.url = small.url("/")}).get().has_value()) {
        std::_Exit(3);  // the session should go on serving
    }
    report(outcome);
}

/// A form file under the size limit for form files and over the memory left.
[[noreturn]] void sendLargeFormFile() {
    limitAddressSpace(headroom);
    test::TempDir files;
    const std::string path = files.write("big.bin", "");
    if (::truncate(path.c_str(), off_t(900) << 20) != 0) {  // sparse
        std::_Exit(2);
    }
    test::RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    RequestDraft draft{.method = "POST", .url = server.url("/upload")};
    draft.bodyMode = BodyMode::multipart;
    draft.formFields = {FormField{.name = "f", .value = path, .isFile = true}};
    const Outcome outcome = send(draft).get();
    if (!server.requests().empty()) {
        std::_Exit(4);  // nothing may have been sent
    }
    report(outcome);
}

TEST_F(MemoryLimitsTest, ABogusLengthEndsWithWhatReallyHappened) {
    EXPECT_EXIT(sendWithBogusLength(), ::testing::ExitedWithCode(0),
                "partialFile: The server closed the connection before the whole response "
                "arrived");
}

TEST_F(MemoryLimitsTest, AResponseBodyThatDoesNotFitEndsTheTransfer) {
    EXPECT_EXIT(receiveEndlessBody(), ::testing::ExitedWithCode(0),
                "outOfMemory: The response body was too large to hold in memory");
}

TEST_F(MemoryLimitsTest, AFormFileThatDoesNotFitIsNotSent) {
    EXPECT_EXIT(sendLargeFormFile(), ::testing::ExitedWithCode(0),
                "outOfMemory: There wasn't enough memory for the transfer");
}

}  // namespace
}  // namespace sablewick

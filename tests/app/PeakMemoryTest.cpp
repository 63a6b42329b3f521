// PeakMemoryTest.cpp: a run's memory doesn't grow with its response. 256 MiB of
// JSON, plain or as a small gzip that decodes to it, is summed up by a process that
// stays under 64 MB; only --body, which keeps the body, is bounded by --max-body.
#include "app/RunSablewick.h"

#include "support/FaultServer.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <zlib.h>

namespace sablewick {
namespace {

constexpr std::size_t quarterGigabyte = std::size_t{1} << 28;
constexpr long boundKiB = 64 * 1024;

// A JSON array of `size` bytes: "[0,0,...,0]".
struct ArrayBody {
    std::size_t size;

    // Calls `write` with the body's pieces, in order, until it refuses.
    template <typename Write>
    bool produce(Write write) const {
        const std::string block(std::size_t{1} << 16, ',');
        std::string zeros;
        for (std::size_t i = 0; i < block.size() / 2; ++i) {
            zeros += "0,";
        }
        if (!write(std::string_view("[0,"))) {
            return false;
        }
        std::size_t left = size - 5;  // "[0," and "0]"
        while (left > 0) {
            const std::size_t piece = std::min(left, zeros.size());
            if (!write(std::string_view(zeros).substr(0, piece))) {
                return false;
            }
            left -= piece;
        }
        return write(std::string_view("0]"));
    }
};

std::string gzipOf(const ArrayBody& body) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out;
    char buffer[1 << 16];
    const auto pump = [&](std::string_view bytes, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream.avail_in = static_cast<uInt>(bytes.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    };
    body.produce([&](std::string_view piece) {
        pump(piece, Z_NO_FLUSH);
        return true;
    });
    pump({}, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

class PeakMemoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // Shadow memory makes resident sizes meaningless, and a gigabyte slow.
        GTEST_SKIP() << "measures the plain build";
#endif
    }
};

TEST_F(PeakMemoryTest, ALargeResponseIsSummedUpInBoundedMemory) {
    // Four times the bound, odd-sized: "[", pairs of "0,", "0]".
    const ArrayBody body{quarterGigabyte + 1};
    test::FaultServer plain([&](test::FaultConnection& c) {
        c.readRequest();
        c.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                std::to_string(body.size) + "\r\n\r\n");
        body.produce([&](std::string_view piece) { return c.write(piece); });
    });
    const std::string bomb = gzipOf(body);
    ASSERT_LT(bomb.size(), std::size_t{4} << 20);
    test::FaultServer compressed([&](test::FaultConnection& c) {
        c.readRequest();
        c.write(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: "
            "gzip\r\nContent-Length: " +
            std::to_string(bomb.size()) + "\r\n\r\n");
        c.write(bomb);
    });
    struct Case {
        const char* name;
        std::string url;
    };
    const Case cases[] = {{"plain", plain.url("/")}, {"a gzip bomb", compressed.url("/")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::Outcome run = test::runSablewick({"run", "--format", "json", "curl " + c.url});
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json summary = nlohmann::json::parse(run.out);
        EXPECT_EQ(summary["sizeBytes"], body.size);
        EXPECT_EQ(summary["isJSON"], true);
        EXPECT_EQ(summary["itemCount"], (body.size - 1) / 2);
        EXPECT_EQ(summary["truncated"], true);
        EXPECT_LT(run.peakResidentKiB, boundKiB);
    }
}

}  // namespace
}  // namespace sablewick

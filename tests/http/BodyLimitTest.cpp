// BodyLimitTest.cpp: the response body limit, counted after decoding, so that an
// endless body or a small compressed one that decodes to gigabytes ends in time.
#include "http/HTTPClient.h"

#include "support/FaultServer.h"
#include "support/RawServer.h"
#include <gtest/gtest.h>

#include <string>
#include <zlib.h>

namespace sablewick {
namespace {

// `size` zero bytes, gzip-compressed: about a thousandth of their size.
std::string gzipOfZeros(std::size_t size) {
    // Zeroed so that zlib sees null allocator fields and uses its default ones.
    z_stream stream{};
    // Window bits of 15 ask for the largest window, and the added 16 for a gzip header and trailer
    // in place of zlib's.
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    // The condition admits `done == size` so that a size of 0 still makes one pass, which finishes
    // the stream with empty input. The loop is left through the `break` after the last piece: 256
    // MiB takes 256 passes.
    for (std::size_t done = 0; done <= size;) {
        const std::size_t piece = std::min(zeros.size(), size - done);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(piece);
        done += piece;
        const int flush = done == size ? Z_FINISH : Z_NO_FLUSH;
        // A completely filled buffer may mean that more output is waiting, so deflate is called
        // again until it leaves room. Only then has it taken in the whole piece, and `next_in` may
        // be replaced.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
        if (flush == Z_FINISH) {
            break;
        }
    }
    deflateEnd(&stream);
    return out;
}

TEST(BodyLimitTest, ABodyOverTheLimitEndsTheTransferNamingTheLimit) {
    // The reply has no Content-Length, so only the connection's end could finish the body. The
    // handler's loop stops when a write fails, as it does once the client hangs up.
    test::FaultServer endless([](test::FaultConnection& c) {
        c.readRequest();
        c.write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n");
        const std::string block(1 << 16, 'x');
        while (c.write(block)) {
        }
    });
    const std::string bomb = gzipOfZeros(std::size_t{256} << 20);
    // The compressed body has to stay far below the 8 MiB limit of its case: a count of the bytes
    // on the wire would then let it pass, and only the decoded size exceeds the limit.
    ASSERT_LT(bomb.size(), std::size_t{1} << 20);
    test::RawServer compressed("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                               std::to_string(bomb.size()) + "\r\n\r\n" + bomb);
    const std::string exact(1 << 20, 'y');
    test::RawServer atTheLimit(
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(exact.size()) + "\r\n\r\n" + exact);
    struct Case {
        const char* name;
        std::string url;
        std::uint64_t limit;
        std::optional<std::size_t> bodySize;  // none: over the limit
    };
    // The limit itself is still allowed, as the body of exactly 1 << 20 bytes shows, and a limit
    // of 0 switches the check off.
    const Case cases[] = {
        {"an endless body", endless.url("/"), 1 << 20, std::nullopt},
        {"256 MiB of zeros in a gzip of under 1 MiB", compressed.url("/"), 8 << 20, std::nullopt},
        {"a body exactly at the limit", atTheLimit.url("/"), 1 << 20, 1 << 20},
        {"no limit", atTheLimit.url("/"), 0, 1 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome =
            send(RequestDraft{.url = c.url}, SendOptions{.maxBodyBytes = c.limit}).get();
        if (c.bodySize) {
            ASSERT_TRUE(outcome.has_value()) << message(outcome.error());
            EXPECT_EQ(outcome->body.size(), *c.bodySize);
            continue;
        }
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(caseName(outcome.error()), "bodyOverLimit");
        EXPECT_EQ(message(outcome.error()), "The response body went over the size limit. (" +
                                                byteLimitText(c.limit) +
                                                "; --max-body sets another).");
    }
}

TEST(BodyLimitTest, LimitsReadAsPeopleWriteThem) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> bytes;
    };
    // Plain suffixes count in thousands and the "i" forms in 1024s. The last three entries
    // overflow 64 bits: the first by its digits alone, the others only once multiplied, since
    // 16777216 TiB is 2^24 times 2^40, or 2^64, one more than fits.
    const Case cases[] = {
        {"1048576", 1 << 20},
        {"500M", 500'000'000},
        {"2g", 2'000'000'000},
        {"64KiB", 64 << 10},
        {"1 GB", 1'000'000'000},
        {"3 mib", std::uint64_t{3} << 20},
        {"2T", 2'000'000'000'000},
        {"none", 0},
        {"NONE", 0},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"1.5G", std::nullopt},
        {"12X", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"18446745T", std::nullopt},
        {"16777216TiB", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseByteLimit(c.text), c.bytes);
    }
    EXPECT_EQ(byteLimitText(std::uint64_t{1} << 30), "1 GiB");
    // The largest unit that divides the number evenly is used, so nothing is rounded: 3 << 19 is
    // 1.5 MiB and is therefore given as 1,536 KiB, while 1500 fits no unit and stays in bytes.
    EXPECT_EQ(byteLimitText(std::uint64_t{3} << 19), "1,536 KiB");
    EXPECT_EQ(byteLimitText(1500), "1,500 bytes");
    EXPECT_EQ(byteLimitText(1), "1 byte");
    EXPECT_EQ(byteLimitText(1'000'000'000), "1 GB");
    EXPECT_EQ(byteLimitText(1'500'000), "1,500 KB");
    EXPECT_EQ(byteLimitText(20'000'000), "20 MB");
    EXPECT_EQ(byteLimitText(0), "none");
}

}  // namespace
}  // namespace sablewick

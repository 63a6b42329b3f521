// SizesAndKindsTest.cpp: one size rule (decimal) on the card, in "Saved ... to FILE" and
// in --max-body's message; counts grouped by threes; kinds of content as words.
#include "RunSablewick.h"
#include "support/LoopbackServer.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace sablewick {
namespace {

// One loopback server offers a JSON list, an empty reply, a ZIP and untyped bytes. Each is run
// through the executable and its card checked, then the ZIP is saved to a file and the list is
// fetched under three limits, so the same sizes are seen in all three places.
TEST(SizesAndKindsTest, TheCardTheSavedLineAndTheLimitFollowOneRule) {
    test::LoopbackServer server;
    std::string items = "[";
    for (int i = 0; i < 1234; ++i) {
        // The commas make the length predictable: 1,234 zeros, 1,233 commas and two brackets come
        // to 2,469 bytes, shown as 2 KB.
        items += i == 0 ? "0" : ",0";
    }
    items += "]";
    server.routes().Get("/items", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(items, "application/json");
    });
    server.routes().Get("/empty",
                        [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server.routes().Get("/zip", [](const httplib::Request&, httplib::Response& res) {
        // The explicit length 6 keeps the two NULs, where a plain C string would end at the first;
        // with the padding the body is 3,200 bytes.
        res.set_content(std::string("PK\x03\x04\0\0", 6) + std::string(3194, '\0'),
                        "application/zip");
    });
    server.routes().Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(2500, '\x01'), "application/octet-stream");
    });
    server.start();
    struct Case {
        const char* path;
        std::vector<std::string> shown;
    };
    // 2,500 bytes must show as 3 KB: dividing by 1,000 gives 2.5, rounded up, whereas dividing by
    // 1,024 would give 2.4 and show 2.
    const Case cases[] = {
        {"/items", {"2 KB  \u00B7  JSON  \u00B7  1,234 items"}},
        {"/empty", {"0 bytes", "No body"}},
        {"/zip", {"3 KB  \u00B7  ZIP archive", "Binary data \u00B7 ZIP archive \u00B7 3 KB"}},
        {"/bytes", {"3 KB  \u00B7  Binary data", "Binary data \u00B7 3 KB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const test::Outcome run =
            test::runSablewick({"run", "--color", "never", "curl " + server.url(c.path)});
        EXPECT_EQ(run.status, 0) << run.err;
        for (const std::string& part : c.shown) {
            EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
        }
        EXPECT_EQ(run.out.find("octet-stream"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Zero"), std::string::npos) << run.out;
    }

    // GoogleTest's TempDir() ends in a separator, so the name is appended directly; nothing
    // deletes the file automatically, hence the remove below.
    const std::string file = ::testing::TempDir() + "sizes-and-kinds.bin";
    const test::Outcome saved =
        test::runSablewick({"run", "--color", "never", "-o", file, "curl " + server.url("/zip")});
    EXPECT_NE(saved.err.find("Saved 3 KB to " + file), std::string::npos) << saved.err;
    std::filesystem::remove(file);

    // "2K" is 2000 bytes, as the card counts: the 2,469-byte list goes over it, and
    // the message names the limit as it was given.
    for (const auto& [given, named] : {std::pair{"2K", "2 KB"}, std::pair{"2KiB", "2 KiB"}}) {
        // The list exceeds both 2,000 and 2,048 bytes, so both runs must fail, and the unit in the
        // message tells them apart.
        const test::Outcome over = test::runSablewick(
            {"run", "--body", "--max-body", given, "curl " + server.url("/items")});
        EXPECT_EQ(over.status, 1);
        EXPECT_NE(over.err.find(std::string("(") + named + "; --max-body"), std::string::npos)
            << over.err;
    }
    // A limit of 3,000 bytes leaves room for all 2,469, so the same request succeeds.
    EXPECT_EQ(
        test::runSablewick({"run", "--body", "--max-body", "3K", "curl " + server.url("/items")})
            .status,
        0);
}

}  // namespace
}  // namespace sablewick

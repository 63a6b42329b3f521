// ConcurrencyTest.cpp: the shared session and the once-only shared objects used from many
// threads at once. Built into its own suite so that the ThreadSanitizer build can run it alone;
// ctest runs each test in a fresh process, so the first uses here really are the first.
#include "actions/CurlIntents.h"
#include "actions/RunResultSummary.h"
#include "curl_import/CurlImport.h"
#include "curl_import/DataOptions.h"
#include "http/HTTPClient.h"
#include "model/PercentEncoding.h"
#include "presentation/Colors.h"
#include "presentation/Highlighting.h"
#include "presentation/MethodBadge.h"

#include "support/LoopbackServer.h"
#include <gtest/gtest.h>

#include <barrier>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace sablewick {
namespace {

using test::LoopbackServer;

/// Runs `work(i)` on `count` threads that all start at the same moment.
void onManyThreadsAtOnce(int count, const std::function<void(int)>& work) {
    std::latch start(count);
    std::vector<std::jthread> threads;
    threads.reserve(count);
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            work(i);
        });
    }
}

RequestDraft draftFor(std::string url) {
    RequestDraft draft;
    draft.url = std::move(url);
    return draft;
}

class SharedSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server.routes().Get("/echo/(\\d+)",
                            [](const httplib::Request& req, httplib::Response& res) {
                                res.set_content("n=" + req.matches[1].str(), "text/plain");
                            });
        server.start();
    }

    LoopbackServer server;
};

TEST_F(SharedSessionTest, FirstSendsRaceToCreateTheSession) {
    // Nothing in this process has sent yet: every thread's send may be the one that
    // makes the session.
    constexpr int threads = 16;
    std::vector<std::string> bodies(threads);
    onManyThreadsAtOnce(threads, [&](int i) {
        auto result = send(draftFor(server.url("/echo/" + std::to_string(i)))).get();
        bodies[i] = result ? result->body : "failed";
    });
    for (int i = 0; i < threads; ++i) {
        EXPECT_EQ(bodies[i], "n=" + std::to_string(i));
    }
}

TEST_F(SharedSessionTest, ManyConcurrentSendsEachGetTheirOwnAnswer) {
    // Good and failing sends interleaved from many threads; each future holds exactly
    // its own outcome, and the session serves the next send afterwards.
    constexpr int threads = 8;
    constexpr int perThread = 40;
    std::vector<std::vector<std::string>> outcomes(threads);
    onManyThreadsAtOnce(threads, [&](int t) {
        std::vector<std::future<std::expected<HTTPResult, SendError>>> pending;
        for (int i = 0; i < perThread; ++i) {
            const int n = t * perThread + i;
            // Every fifth send names a port with nothing listening.
            pending.push_back(send(draftFor(
                n % 5 == 0 ? "http://127.0.0.1:1/x" : server.url("/echo/" + std::to_string(n)))));
        }
        for (auto& future : pending) {
            auto result = future.get();
            outcomes[t].push_back(result ? result->body : "failed");
        }
    });
    for (int t = 0; t < threads; ++t) {
        ASSERT_EQ(outcomes[t].size(), std::size_t{perThread});
        for (int i = 0; i < perThread; ++i) {
            const int n = t * perThread + i;
            EXPECT_EQ(outcomes[t][i], n % 5 == 0 ? "failed" : "n=" + std::to_string(n));
        }
    }
    auto after = send(draftFor(server.url("/echo/7"))).get();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->body, "n=7");
}

TEST(SharedObjectsTest, FirstUsesFromManyThreadsSeeOneFinishedObject) {
    // Each shared object is built on first use; threads arriving together must all get
    // the same, finished object and the same answers as a lone caller.
    constexpr int threads = 12;
    const std::string command =
        "curl -X POST 'https://example.com/a?q=1' -H 'Content-Type: application/json' "
        "-d '{\"a\": [1, 2, {\"b\": null}]}'";
    const std::u16string json = u"{\"key\": \"value\", \"n\": -1.5e3, \"t\": true}";

    struct Seen {
        const void* rules = nullptr;
        const void* previewRules = nullptr;
        const void* brand = nullptr;
        const void* runDeclaration = nullptr;
        std::string_view runTitle;
        std::string_view openTitle;
        std::string encoded;
        std::string importURL;
        std::size_t runs = 0;
        std::size_t previewRuns = 0;
        std::string body;
        std::string preview;
        const void* badge = nullptr;
    };
    std::vector<Seen> seen(threads);
    onManyThreadsAtOnce(threads, [&](int i) {
        Seen& s = seen[i];
        s.rules = &highlightRules();
        s.previewRules = &previewRules();
        s.brand = &colors::brandGreen();
        s.runDeclaration = &RunCurlIntent::declaration();
        s.runTitle = RunCurlIntent::declaration().title;
        s.openTitle = OpenCurlIntent::declaration().title;
        s.encoded = percentEncodeQueryValue("a b&c=d+e#f/é");
        s.importURL = makeImportURL(command, true);
        s.runs = highlightedJSON(json).runs.size();
        s.previewRuns = highlightedPreview(json).runs.size();
        auto parsed = parseCurlCommand(command);
        s.body = parsed ? parsed->draft.rawBody : "";
        HTTPResult result;
        result.statusCode = 200;
        result.body = "{\"items\": [1, 2, 3], \"text\": \"naïve\"}";
        result.mimeType = "application/json";
        result.fieldsInOrder.emplace_back("Content-Type", "application/json");
        s.preview =
            makeRunResultSnippet(command, parsed ? parsed->draft : RequestDraft{}, result).preview;
        s.badge = &methodColor("PATCH");
    });
    for (int i = 1; i < threads; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].rules, seen[0].rules);
        EXPECT_EQ(seen[i].previewRules, seen[0].previewRules);
        EXPECT_EQ(seen[i].brand, seen[0].brand);
        EXPECT_EQ(seen[i].runDeclaration, seen[0].runDeclaration);
        EXPECT_EQ(seen[i].runTitle, seen[0].runTitle);
        EXPECT_EQ(seen[i].openTitle, seen[0].openTitle);
        EXPECT_EQ(seen[i].encoded, seen[0].encoded);
        EXPECT_EQ(seen[i].importURL, seen[0].importURL);
        EXPECT_EQ(seen[i].runs, seen[0].runs);
        EXPECT_EQ(seen[i].previewRuns, seen[0].previewRuns);
        EXPECT_EQ(seen[i].body, seen[0].body);
        EXPECT_EQ(seen[i].preview, seen[0].preview);
        EXPECT_EQ(seen[i].badge, seen[0].badge);
    }
    // And the answers are the real ones, not those of a half-built object.
    EXPECT_EQ(seen[0].encoded, percentEncodeQueryValue("a b&c=d+e#f/é"));
    EXPECT_EQ(seen[0].encoded, "a%20b%26c%3Dd%2Be%23f/%C3%A9");
    EXPECT_EQ(seen[0].runTitle, "Run cURL");
    EXPECT_GT(seen[0].runs, 0u);
    EXPECT_NE(seen[0].preview.find("\"items\""), std::string::npos);
}

}  // namespace
}  // namespace sablewick

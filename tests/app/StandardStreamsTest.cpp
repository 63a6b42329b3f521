// StandardStreamsTest.cpp: lost output and unreadable input are failures, said once.
#include "app/RunSablewick.h"

#include "support/LoopbackServer.h"
#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

using sablewick::test::Outcome;
using sablewick::test::RunOptions;
using sablewick::test::runSablewickWith;

TEST(StandardStreamsTest, OutputThatCannotBeWrittenEndsWithStatus23) {
    sablewick::test::LoopbackServer server;
    std::atomic<int> requests{0};
    server.routes().Get("/items", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.set_content("[1,2,3]", "application/json");
    });
    server.start();
    struct Case {
        const char* name;
        RunOptions::Output output;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"a pipe", RunOptions::Output::pipe, 0, ""},
        // Closed: no socket may take descriptor 1 and receive the card.
        {"closed", RunOptions::Output::closed, 23, "sablewick: Couldn't write the output.\n"},
        {"a full disk", RunOptions::Output::full, 23, "sablewick: Couldn't write the output.\n"},
        // A reader that went away (`| head`) is no news to the user.
        {"a pipe without a reader", RunOptions::Output::readerGone, 23, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* format : {"text", "json"}) {
            RunOptions options;
            options.output = c.output;
            const int before = requests.load();
            const Outcome outcome = runSablewickWith(
                {"run", "--format", format, "curl " + server.url("/items")}, options);
            EXPECT_EQ(outcome.status, c.status) << format;
            EXPECT_EQ(outcome.err, c.err) << format;
            EXPECT_EQ(requests.load(), before + 1) << format;
        }
    }
    RunOptions full;
    full.output = RunOptions::Output::full;
    EXPECT_EQ(runSablewickWith({"import", "curl h.test"}, full).status, 23);
    EXPECT_EQ(runSablewickWith({"--help"}, full).status, 23);
}

TEST(StandardStreamsTest, UnreadableInputIsNamedAsSuch) {
    RunOptions options;
    options.inputClosed = true;
    const Outcome text = runSablewickWith({"import"}, options);
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.err,
              "sablewick: Couldn't read the cURL command from standard input: Bad file "
              "descriptor.\n");
    const Outcome json = runSablewickWith({"run", "--format", "json"}, options);
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out,
              "{\"error\":{\"case\":\"unreadableInput\",\"message\":\"Couldn't read the cURL "
              "command from standard input: Bad file descriptor.\",\"type\":\"InputError\"}}\n");
}

}  // namespace

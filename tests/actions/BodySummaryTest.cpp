// BodySummaryTest.cpp: a body summed up as it arrives gives the card the one-shot
// summary of the whole body gives, while keeping only the first bytes of its text.
#include "actions/RunResultSummary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace sablewick {
namespace {

std::string jsonArray(int items, std::string_view item) {
    std::string out = "[";
    for (int i = 0; i < items; ++i) {
        out += i > 0 ? ",\n  " : "\n  ";
        out += item;
    }
    return out + "\n]";
}

std::string utf16le(std::string_view ascii) {
    std::string out;
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string lines(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += "line " + std::to_string(i) + "\n";
    }
    return out;
}

HTTPResult resultFor(const std::string& body, const std::optional<std::string>& contentType) {
    HTTPResult result;
    result.statusCode = 200;
    result.body = body;
    if (contentType) {
        result.mimeType = contentType->substr(0, contentType->find(';'));
        result.fieldsInOrder.emplace_back("Content-Type", *contentType);
    }
    return result;
}

// The summary of `body` fed in pieces of `piece` bytes, keeping `kept` bytes of text.
// With `file`, each piece goes into that file first and the summary follows it.
RunResultSnippet streamed(const std::string& body, const std::optional<std::string>& contentType,
                          std::size_t piece, std::size_t kept, int file = -1) {
    BodySummary summary(kept);
    if (file >= 0) {
        summary.followFile(file);
    }
    summary.begin(ResponseHead{.statusCode = 200, .contentType = contentType});
    for (std::size_t at = 0; at < body.size(); at += piece) {
        const std::string_view bytes = std::string_view(body).substr(at, piece);
        if (file >= 0) {
            EXPECT_EQ(::write(file, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        }
        EXPECT_TRUE(summary.write(bytes));
    }
    HTTPResult result = resultFor(body, contentType);
    result.body.clear();  // a streamed body isn't kept
    return makeRunResultSnippet("curl x", RequestDraft{}, result, summary);
}

TEST(BodySummaryTest, StreamedBodiesAreSummedUpAsWholeOnes) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> contentType;
    };
    const std::string array = jsonArray(20000, "{\"id\": 1, \"name\": \"a\"}");
    const Case cases[] = {
        {"a large array", array, "application/json"},
        {"the same array, not labelled", array, "text/plain"},
        {"the same array with garbage after it", array + " x", "application/json"},
        {"the same array cut short", array.substr(0, array.size() - 1), "application/json"},
        {"no-break spaces around: valid, not counted", "\u00A0" + array + "\u3000",
         "application/json"},
        {"an ill-formed byte in a string: valid once repaired, not counted",
         "[\"\xFF\"," + array.substr(1), "application/json"},
        {"an ill-formed byte outside strings", "[\xFF," + array.substr(1), "application/json"},
        {"plain text", lines(5000), "text/plain"},
        {"text that starts like JSON", "[" + lines(5000), std::nullopt},
        {"latin-1 JSON", "[\"caf\xE9\"," + array.substr(1), "application/json; charset=latin1"},
        {"UTF-16 JSON with a byte order mark", "\xFF\xFE" + utf16le(array), "application/json"},
        {"UTF-8 JSON with a byte order mark", "\xEF\xBB\xBF" + array, "application/json"},
        {"deep nesting", std::string(3000, '[') + std::string(3000, ']'), "application/json"},
        {"binary", "\x89PNG\r\n\x1a\n" + std::string(50000, '\0'), "image/png"},
        {"small", "[1,2]", "application/json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResultSnippet whole =
            makeRunResultSnippet("curl x", RequestDraft{}, resultFor(c.body, c.contentType));
        for (const std::size_t piece : {std::size_t(1) << 14, std::size_t(4099), std::size_t(7)}) {
            SCOPED_TRACE(piece);
            // 4 KiB of text holds the preview's lines of every case, but no whole body.
            EXPECT_EQ(streamed(c.body, c.contentType, piece, 4096), whole);
        }
        // A kept text that outgrows a short string moves, part-way, to memory of its own.
        EXPECT_EQ(streamed(c.body, c.contentType, 4099, 300000), whole);
        // The same with the body going into a file the check reads back (as -o does).
        for (const std::size_t piece : {std::size_t(1) << 14, std::size_t(4099)}) {
            SCOPED_TRACE(piece);
            char name[] = "/tmp/body-summary-XXXXXX";
            const int file = ::mkstemp(name);
            ASSERT_GE(file, 0);
            ::unlink(name);
            EXPECT_EQ(streamed(c.body, c.contentType, piece, 4096, file), whole);
            ::close(file);
        }
    }
}

TEST(BodySummaryTest, ABodyWhoseFirstLinesOutgrowWhatIsKeptShowsThoseThatFit) {
    // One line of 100 KB, then more: the preview shows the cut first line, and says more
    // followed, though the kept text ends before its second line.
    const std::string body = std::string(100000, 'x') + "\n" + lines(3);
    const RunResultSnippet snippet = streamed(body, "text/plain", 4096, 1024);
    EXPECT_EQ(snippet.preview, std::string(43, 'x') + "\u2026");
    EXPECT_TRUE(snippet.truncated);
    EXPECT_EQ(snippet.size, "100 KB");
}

}  // namespace
}  // namespace sablewick

// TransportErrorTest.cpp: the one table that describes transport errors has a row for
// every case, and its names, sentences and libcurl codes don't clash.
#include "http/TransportError.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace sablewick {
namespace {

// Checks the table of transport errors from two sides. The first test walks it by enumeration
// value: it requires one row for each case in the same order, tells rows apart by name, sentence
// and libcurl code, and feeds each listed code back through the lookup. The second starts from
// literal codes and names, so a consistent but unintended change to the table still fails.
TEST(TransportErrorTest, EveryCaseHasOneRowWithItsOwnNameAndCodes) {
    const auto rows = transportErrorRows();
    // The row count and the loop below both come from this value, so transferFailed has to stay
    // the last enumerator.
    constexpr auto last = static_cast<std::size_t>(TransportError::Case::transferFailed);
    // Fatal, because rows[i] below would read outside the table if it were short.
    ASSERT_EQ(rows.size(), last + 1);
    std::set<std::string_view> names;
    std::set<std::string_view> sentences;
    std::map<int, std::size_t> codes;
    for (std::size_t i = 0; i <= last; ++i) {
        const auto kind = static_cast<TransportError::Case>(i);
        const TransportErrorRow& row = transportErrorRow(kind);
        SCOPED_TRACE(std::string(row.name));
        EXPECT_EQ(row.kind, kind) << "the rows follow the enumeration";
        // Comparing addresses shows that the lookup hands out the table's own row, not an equal
        // copy.
        EXPECT_EQ(&row, &rows[i]);
        EXPECT_TRUE(names.insert(row.name).second) << "a name used twice";
        EXPECT_TRUE(sentences.insert(row.sentence).second) << "a sentence used twice";
        ASSERT_FALSE(row.sentence.empty());
        EXPECT_TRUE(row.sentence.ends_with('.'));
        EXPECT_EQ(row.exitStatus, 1);
        // A case reported under another's name names one that is reported as itself.
        EXPECT_EQ(transportErrorRow(row.reportedAs).reportedAs, row.reportedAs);
        // The name goes through reportedAs but the sentence does not: bodyTooLarge is named
        // "outOfMemory" and keeps its own sentence.
        EXPECT_EQ(caseName(kind), transportErrorRow(row.reportedAs).name);
        EXPECT_EQ(sentence(kind), row.sentence);
        for (int code : row.curlCodes) {
            // CURLE_OK fills entries that hold no error code, so it may recur across rows.
            if (code == CURLE_OK) {
                continue;
            }
            EXPECT_TRUE(codes.emplace(code, i).second) << "libcurl code " << code << " twice";
            EXPECT_EQ(transportCaseOf(code), kind);
        }
    }
}

TEST(TransportErrorTest, LibcurlCodesAndTheNamesScriptsSee) {
    struct Case {
        int code;
        TransportError::Case kind;
        std::string_view name;
    } cases[] = {
        {CURLE_COULDNT_CONNECT, TransportError::Case::couldNotConnect, "couldNotConnect"},
        {CURLE_HTTP2, TransportError::Case::http2Error, "http2Error"},
        {CURLE_HTTP2_STREAM, TransportError::Case::http2Error, "http2Error"},
        {CURLE_PEER_FAILED_VERIFICATION, TransportError::Case::sslCertificateProblem,
         "sslCertificateProblem"},
        // Codes no row names, and none at all, are the transfer failing.
        {CURLE_FAILED_INIT, TransportError::Case::transferFailed, "transferFailed"},
        {CURLE_WRITE_ERROR, TransportError::Case::transferFailed, "transferFailed"},
        {CURLE_OK, TransportError::Case::transferFailed, "transferFailed"},
        {-1, TransportError::Case::transferFailed, "transferFailed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(transportCaseOf(c.code), c.kind);
        EXPECT_EQ(caseName(c.kind), c.name);
    }
    EXPECT_EQ(caseName(TransportError::Case::bodyTooLarge), "outOfMemory");
    EXPECT_EQ(caseName(TransportError::Case::informationalFinal), "weirdServerReply");
    EXPECT_EQ(caseName(TransportError::Case::notStarted), "transferFailed");
}

}  // namespace
}  // namespace sablewick

// SeveralRequestsTest.cpp: the line that says how many requests go out, and where.
#include "actions/SeveralRequests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sablewick {
namespace {

TEST(SeveralRequestsTest, NamesEachHostOnceWithItsPortAndNoCredentials) {
    const struct {
        const char* url;
        const char* host;
    } hosts[] = {
        {"https://api.example.org/v1?a=1", "api.example.org"},
        {"http://127.0.0.1:8091", "127.0.0.1:8091"},
        {"http://user:secret@h.test:81/#f", "h.test:81"},
        {"http://a@b@h.test?x", "h.test"},
        {"http://[::1]:8080/p", "[::1]:8080"},
        {"http:///path", "(no host)"},
    };
    for (const auto& c : hosts) {
        EXPECT_EQ(requestHost(c.url), c.host) << c.url;
    }
    std::vector<ParsedCurl> requests(3);
    requests[0].draft.url = "https://api.example.org/a";
    requests[1].draft.url = "http://127.0.0.1:8091/exfil";
    requests[2].draft.url = "https://api.example.org/b";
    EXPECT_EQ(severalRequestsLine(requests), "3 requests: api.example.org, 127.0.0.1:8091");
}

}  // namespace
}  // namespace sablewick

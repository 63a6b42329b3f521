// RouteLineTest.cpp: the line both cards show for how a request went.
#include "actions/RouteLine.h"

#include <gtest/gtest.h>

namespace sablewick {
namespace {

TEST(RouteLineTest, NamesTheProxyWithoutItsCredentialsAndAnUnusualVersion) {
    struct Case {
        std::optional<std::string> proxy;
        std::string version;
        std::string line;
    };
    const Case cases[] = {
        {std::nullopt, "1.1", ""},
        {std::nullopt, "", ""},
        {std::nullopt, "2", "HTTP/2"},
        {"p:1", "1.1", "via proxy p:1"},
        {"http://user:secret@127.0.0.1:3128", "1.0",
         "via proxy http://127.0.0.1:3128 \u00B7 HTTP/1.0"},
        // A password holding "@" is dropped whole, up to the last one.
        {"socks5h://u:p@ss@proxy.test:1080", "2",
         "via proxy socks5h://proxy.test:1080 \u00B7 HTTP/2"},
        {"user@p:1", "1.1", "via proxy p:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proxy.value_or("direct") + " " + c.version);
        RunCurlIntent::Details details;
        details.proxy = c.proxy;
        details.httpVersion = c.version;
        EXPECT_EQ(routeLine(details), c.line);
    }
}

}  // namespace
}  // namespace sablewick

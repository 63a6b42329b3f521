// CommandSplitTest.cpp: where one command of a paste ends and the next begins.
#include "curl_import/CommandSplit.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace sablewick {
namespace {

TEST(CommandSplitTest, SeparatorsOutsideQuotesEndACommand) {
    struct Case {
        std::string_view text;
        std::vector<std::string_view> commands;
    };
    const Case cases[] = {
        {"curl a", {"curl a"}},
        {"curl a; curl b", {"curl a", " curl b"}},
        {"curl a&&curl b", {"curl a", "curl b"}},
        {"curl a\ncurl b\n", {"curl a", "curl b\n"}},
        {"curl a\r\n  CURL.EXE b", {"curl a\r", "  CURL.EXE b"}},
        // A line break before anything but curl is white space inside one command.
        {"curl a\n-H 'X: 1'", {"curl a\n-H 'X: 1'"}},
        {"curl a \\\ncurl", {"curl a \\\ncurl"}},
        {"curl a\ncurly", {"curl a\ncurly"}},
        // Quotes, escapes and typographic quotes hide separators.
        {"curl -d 'a;b&&c\ncurl' h", {"curl -d 'a;b&&c\ncurl' h"}},
        {"curl -d \"a;\\\"b;\" h", {"curl -d \"a;\\\"b;\" h"}},
        {"curl -d $'a\\';b' h", {"curl -d $'a\\';b' h"}},
        {"curl -d a\\;b h", {"curl -d a\\;b h"}},
        {"curl -d \u201Ca;b\u201D h; curl c", {"curl -d \u201Ca;b\u201D h", " curl c"}},
        {"curl -d \u2018a;b\u2019 h", {"curl -d \u2018a;b\u2019 h"}},
        // One & and a pipe are not separators; blank pieces are dropped.
        {"echo x | curl h & y", {"echo x | curl h & y"}},
        {"; curl a;;", {" curl a"}},
        {"curl 'unclosed; curl b", {"curl 'unclosed; curl b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(splitCommands(c.text), c.commands);
    }
}

}  // namespace
}  // namespace sablewick

// JSONVisibleTest.cpp: JSON whose invisible and control characters are escaped, in one
// piece and cut at every byte.
#include "json/JSONVisible.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace sablewick {
namespace {

TEST(JSONVisibleTest, ControlAndFormatCharactersAreEscapedAndMeanTheSame) {
    struct Case {
        const char* name;
        std::string json;
        std::string written;
    };
    const Case cases[] = {
        {"nothing to escape", "{\"a\":\"\\u00e9 \u65E5 \U0001F600 \\n\"}",
         "{\"a\":\"\\u00e9 \u65E5 \U0001F600 \\n\"}"},
        {"DEL and C1", "[\"a\x7f\u0085\u009B\"]", "[\"a\\u007f\\u0085\\u009b\"]"},
        {"bidi, zero-width, BOM", "[\"\u202E\u2066x\u200B\uFEFF\u00AD\"]",
         "[\"\\u202e\\u2066x\\u200b\\ufeff\\u00ad\"]"},
        {"the rarer blocks", "[\"\u0600\u0905\u061C\u180E\u0E01\"]",
         "[\"\\u0600\u0905\\u061c\\u180e\u0E01\"]"},
        {"outside the BMP", "[\"\U000E0001\U0001D173\"]", "[\"\\udb40\\udc01\\ud834\\udd73\"]"},
        {"typographic punctuation stays", "[\"\u201Ca\u2014b\u201D \u2028\"]",
         "[\"\u201Ca\u2014b\u201D \u2028\"]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withVisibleJSONEscapes(c.json), c.written);
        EXPECT_EQ(nlohmann::json::parse(c.written), nlohmann::json::parse(c.json));
        // In two pieces, cut at every byte.
        for (std::size_t cut = 0; cut <= c.json.size(); ++cut) {
            std::string out;
            JSONVisibleWriter writer([&out](std::string_view piece) { out.append(piece); });
            writer.write(std::string_view(c.json).substr(0, cut));
            writer.write(std::string_view(c.json).substr(cut));
            writer.finish();
            EXPECT_EQ(out, c.written) << "cut at " << cut;
        }
    }
}

}  // namespace
}  // namespace sablewick

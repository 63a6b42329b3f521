// StatusColorTest.cpp: each status class has its colour, at both edges.
#include "card/StatusColor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace sablewick {
namespace {

TEST(StatusColorTest, StatusColours) {
    const std::pair<std::int64_t, const NamedColor*> cases[] = {
        {-1, &colors::secondaryLabel()},
        {0, &colors::secondaryLabel()},
        {199, &colors::secondaryLabel()},
        {200, &colors::brandGreen()},
        {299, &colors::brandGreen()},
        {300, &colors::blue()},
        {399, &colors::blue()},
        {400, &colors::orange()},
        {499, &colors::orange()},
        {500, &colors::red()},
        {599, &colors::red()},
        {600, &colors::secondaryLabel()},
    };
    for (const auto& [code, colour] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(&statusColor(code), colour);
    }
    const RGBA dark{0.49, 0.87, 0.40, 1.0};
    const RGBA light{0.18, 0.64, 0.27, 1.0};
    EXPECT_EQ(colors::brandGreen().resolved(Appearance::dark), dark);
    EXPECT_EQ(colors::brandGreen().resolved(Appearance::light), light);
}

}  // namespace
}  // namespace sablewick

// DesktopCardTest.cpp: `run --gui` through the real module, on Qt's offscreen
// platform: the summary crosses the hand-over, the card shows, and it closes.
#include "app/RunSablewick.h"
#include "support/LoopbackServer.h"
#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

using sablewick::test::Outcome;
using sablewick::test::RunOptions;
using sablewick::test::runSablewickWith;

#if SABLEWICK_GUI_BUILT

class DesktopCardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server.routes().Get("/items", [this](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.set_content("[1,2,3]", "application/json");
        });
        server.start();
    }

    sablewick::test::LoopbackServer server;
    std::atomic<int> requests = 0;
};

// The card shows modally until closed; a termination request waiting from the
// start closes it as soon as it is up, as Ctrl-C in its terminal would. Had the
// module refused the summary or found no display, the run would fail with a message.
TEST_F(DesktopCardTest, ShowsTheCardUntilAnInterruptClosesIt) {
    RunOptions options;
    options.environment = {{"QT_QPA_PLATFORM", "offscreen"}};
    options.pendingTermination = true;
    const Outcome o = runSablewickWith({"run", "--gui", "curl " + server.url("/items")}, options);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(requests, 1);
}

TEST_F(DesktopCardTest, NoDisplayIsAClearFailure) {
    RunOptions options;
    options.environment = {{"QT_QPA_PLATFORM", std::nullopt},
                           {"WAYLAND_DISPLAY", std::nullopt},
                           {"DISPLAY", std::nullopt}};
    const Outcome o = runSablewickWith({"run", "--gui", "curl " + server.url("/items")}, options);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "There is no desktop display to show the card on.\n");
    EXPECT_EQ(requests, 0);  // known before anything was sent
}

#else
TEST(DesktopCardTest, NeedsTheDesktopCardModule) {
    GTEST_SKIP() << "built without the desktop card";
}
#endif

}  // namespace

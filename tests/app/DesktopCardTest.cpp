// DesktopCardTest.cpp: `run --gui` through the real module, on Qt's offscreen
// platform: the summary crosses the hand-over, the card shows, and it closes.
#include "app/RunSablewick.h"

#include "support/HeldServer.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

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

// Without a display Qt would abort the process: each case fails cleanly instead,
// before anything is sent. A stale WAYLAND_DISPLAY (the compositor went away) and a
// Wayland session whose X11 is gone too are the cases a desktop leaves behind.
TEST_F(DesktopCardTest, NoDisplayIsAClearFailureBeforeAnythingIsSent) {
    const sablewick::test::TempDir runtime;
    struct Case {
        const char* name;
        std::optional<std::string> platform;
        std::optional<std::string> wayland;
        std::optional<std::string> display;
    };
    const Case cases[] = {
        {"nothing set", std::nullopt, std::nullopt, std::nullopt},
        {"a stale Wayland display", std::nullopt, "wayland-gone", std::nullopt},
        {"a stale Wayland display and X server", std::nullopt, "wayland-gone", ":97"},
        {"Wayland asked for, not there", "wayland", "wayland-gone", std::nullopt},
        {"a platform that doesn't exist", "no-such-platform", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"run", "--gui", "curl " + server.url("/items")},
              std::vector<std::string>{"run", "--gui", "--clipboard"},
              std::vector<std::string>{"run", "--gui"}}) {
            SCOPED_TRACE(std::string(c.name) + " / " + args.back());
            RunOptions options;
            options.environment = {{"QT_QPA_PLATFORM", c.platform},
                                   {"WAYLAND_DISPLAY", c.wayland},
                                   {"WAYLAND_SOCKET", std::nullopt},
                                   {"XDG_RUNTIME_DIR", runtime.path()},
                                   {"DISPLAY", c.display}};
            const Outcome o = runSablewickWith(args, options);
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err, "sablewick: There is no desktop display to show the card on.\n");
        }
    }
    EXPECT_EQ(requests, 0);  // known before anything was sent
}

// Without --gui, the clipboard is still read through the desktop: no display is
// a clear failure too.
TEST_F(DesktopCardTest, TheClipboardNeedsADisplay) {
    RunOptions options;
    options.environment = {{"QT_QPA_PLATFORM", std::nullopt},
                           {"WAYLAND_DISPLAY", std::nullopt},
                           {"DISPLAY", std::nullopt}};
    for (const char* subcommand : {"run", "open"}) {
        SCOPED_TRACE(subcommand);
        const Outcome o = runSablewickWith({subcommand, "--clipboard"}, options);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "sablewick: There is no desktop display to read the clipboard from.\n");
    }
    const Outcome both = runSablewickWith({"run", "--clipboard", "curl h.test"}, options);
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.err,
              "sablewick: --clipboard takes the command from the clipboard: give no COMMAND.\n"
              "Run 'sablewick --help' for usage.\n");
}

// `run --gui` without a command asks in the paste dialog; closing it (here by the
// termination request, as Ctrl-C in its terminal) sends nothing and shows no error
// window: the run ends at once with its message on stderr.
TEST_F(DesktopCardTest, AClosedPasteDialogSendsNothing) {
    RunOptions options;
    options.environment = {{"QT_QPA_PLATFORM", "offscreen"}};
    options.pendingTermination = true;
    const Outcome o = runSablewickWith({"run", "--gui"}, options);
    EXPECT_EQ(o.status, 1);
    // (Qt's offscreen platform adds notes of its own before it.)
    EXPECT_THAT(o.err, ::testing::EndsWith("No cURL command was given.\n"));
    EXPECT_EQ(requests, 0);
}

// A run still sending after a moment shows a window with Cancel; closing it (here by the
// termination request, as Ctrl-C in its terminal would) cancels the run: the held
// transfer ends before the server answers, the second request of the paste never goes
// out, no card shows, and the run ends with the cancellation and no error window.
TEST_F(DesktopCardTest, ClosingTheSendingWindowCancelsTheRun) {
    sablewick::test::HeldServer held;
    RunOptions options;
    options.environment = {{"QT_QPA_PLATFORM", "offscreen"}};
    options.pendingTermination = true;
    const Outcome o = runSablewickWith(
        {"run", "--gui", "curl " + held.url("/first") + "\ncurl " + held.url("/second")}, options);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_THAT(o.err, ::testing::EndsWith("sablewick: The request was cancelled.\n"
                                           "1 more request after it was not sent.\n"));
    EXPECT_EQ(held.requests(), 1);
    EXPECT_EQ(held.connections(), 1);
}

#else
TEST(DesktopCardTest, NeedsTheDesktopCardModule) {
    GTEST_SKIP() << "built without the desktop card";
}
#endif

}  // namespace

// DisplayChoiceTest.cpp: the platform chosen before Qt starts, with the display
// variables as a desktop, a stale session or a test leaves them.
#include "DisplayChoice.h"
#include "support/TempDir.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sablewick {
namespace {

/// Sets (or, with no value, unsets) environment variables for one scope.
class Environment {
  public:
    // Each old value is copied into a string before the variable is changed, because the pointer
    // from getenv may not survive setenv. An unset variable is kept as nullopt, apart from one
    // that was set to empty. Names must not repeat in the list, or the second entry would save the
    // value the first had just set.
    Environment(std::vector<std::pair<const char*, std::optional<std::string>>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }
    // Puts the saved values back and unsets the variables that were not set before.
    ~Environment() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }

  private:
    // The names are kept as bare pointers, so they must outlive the object, as string literals do.
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

TEST(DisplayChoiceTest, PicksAPlatformThatCanStartOrNone) {
    const test::TempDir runtime;
    // A socket file nobody listens on: what a compositor that went away leaves.
    const std::string stale = runtime.path() + "/wayland-stale";
    {
        // bind() creates the socket file. Closing the descriptor without listen() leaves the file
        // in place, so a later connection is refused.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // copy() adds no terminator; the zeroed array and the byte held back provide it.
        stale.copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    struct Case {
        const char* name;
        std::optional<std::string> platform;
        std::optional<std::string> waylandDisplay;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"nothing set", std::nullopt, std::nullopt, std::nullopt},
        {"a stale Wayland socket", std::nullopt, "wayland-stale", std::nullopt},
        {"a Wayland name with no socket", std::nullopt, "wayland-9", std::nullopt},
        {"asked for Wayland, then X11, neither there", "wayland;xcb", "wayland-stale",
         std::nullopt},
        {"a platform with no plugin", "no-such-platform", std::nullopt, std::nullopt},
        {"the offscreen platform needs no display", "offscreen", "wayland-stale", "offscreen"},
        {"the first that can start", "wayland;offscreen", "wayland-stale", "offscreen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be a named variable: a temporary would restore the environment before the choice
        // is made. Clearing WAYLAND_SOCKET and DISPLAY keeps the display of the session running
        // the tests out of the result.
        const Environment environment({{"QT_QPA_PLATFORM", c.platform},
                                       {"WAYLAND_DISPLAY", c.waylandDisplay},
                                       {"WAYLAND_SOCKET", std::nullopt},
                                       {"XDG_RUNTIME_DIR", runtime.path()},
                                       {"DISPLAY", std::nullopt}});
        // For "wayland;offscreen" the stale socket rules out the first entry and the second is
        // returned.
        EXPECT_EQ(chooseQtPlatform(), c.expected);
    }
}

}  // namespace
}  // namespace sablewick

// LocaleCharsetTest.cpp: a terminal whose locale isn't UTF-8 gets ASCII stand-ins and
// never a byte it would read as a control; a UTF-8 one gets the drawn characters; JSON
// and a body on a pipe are the same bytes in either locale.
#include "RunSablewick.h"
#include "support/LoopbackServer.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sablewick {
namespace {

// Runs `sablewick ARGS...` with every standard stream on a pseudo-terminal `columns`
// wide, in the locale LC_ALL names; what the terminal showed (without its CRs).
std::string shownInLocale(const char* locale, const std::vector<std::string>& args,
                          const char* columns = "80") {
    std::vector<char*> argv{const_cast<char*>(SABLEWICK_BINARY)};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        alarm(60);
        ::setenv("LC_ALL", locale, 1);
        ::setenv("COLUMNS", columns, 1);
        ::setenv("COLORFGBG", "15;0", 1);  // nothing to ask the terminal
        ::unsetenv("NO_COLOR");
        execv(SABLEWICK_BINARY, argv.data());
        _exit(127);
    }
    std::string shown;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) {
            shown.append(buffer, static_cast<std::size_t>(got));
        } else if (!(got < 0 && errno == EINTR)) {
            break;  // EIO: the child is gone and the terminal with it
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    std::erase(shown, '\r');
    return shown;
}

bool allASCII(const std::string& text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A body with a Latin-1 letter, curly quotes, a C1 control and a CJK character.
const std::string outsideText = "caf\u00E9 \u201Cq\u201D \u0085 \u4E2D";

TEST(LocaleCharsetTest, TheCardInTheCLocaleIsASCIIAndInUTF8ItIsDrawn) {
    test::LoopbackServer server;
    server.routes().Get("/items", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("[\"" + outsideText + "\"]", "application/json");
    });
    server.start();
    // A long query, so that the address is shortened in the middle.
    const std::string url = server.url("/items?" + std::string(60, 'q') + "=\u00E9");
    for (const char* color : {"never", "always"}) {
        SCOPED_TRACE(color);
        const std::vector<std::string> args{"run", "--color", color, "curl " + url};
        const std::string ascii = shownInLocale("C", args, "50");
        EXPECT_TRUE(allASCII(ascii)) << ascii;
        for (const char* part :
             {"* 200 OK", "  -  ", "+----", "|", "...", "caf? ?q? ? ??", "> Open full response"}) {
            EXPECT_NE(ascii.find(part), std::string::npos) << part << "\n" << ascii;
        }
        const std::string utf8 = shownInLocale("C.UTF-8", args, "50");
        for (const char* part : {"\u25CF 200 OK", "  \u00B7  ", "\u256D\u2500", "\u2502", "\u2026",
                                 "caf\u00E9 \u201Cq\u201D \uFFFD \u4E2D", "\u2197 Open"}) {
            EXPECT_NE(utf8.find(part), std::string::npos) << part << "\n" << utf8;
        }
        if (std::string(color) == "never") {
            // Stand-ins take the cells the characters took: the box's right edge stays put.
            const std::size_t top = ascii.find("  +-");
            const std::size_t width = ascii.find('\n', top) - top;
            for (std::size_t at = ascii.find("\n  |"); at != std::string::npos;
                 at = ascii.find("\n  |", at + 1)) {
                EXPECT_EQ(ascii.find('\n', at + 1) - at - 1, width) << ascii;
            }
        }
    }
}

TEST(LocaleCharsetTest, MessagesAndHelpAreASCIIOutsideUTF8) {
    const std::string unknown = shownInLocale("C", {"rn", "curl x"});
    EXPECT_NE(unknown.find("Unknown subcommand \"rn\". Did you mean \"run\"?"), std::string::npos)
        << unknown;
    const std::string imported =
        shownInLocale("C", {"import", "curl -d @/nonexistent/\u00E9 http://h/\u00E9"});
    EXPECT_TRUE(allASCII(imported)) << imported;
    EXPECT_NE(imported.find("http://h/?"), std::string::npos) << imported;
    for (const char* locale : {"C", "POSIX", "en_US.ISO-8859-1"}) {
        SCOPED_TRACE(locale);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"help", "run"}, std::vector<std::string>{"--help"},
              std::vector<std::string>{"shortcuts"}}) {
            const std::string help = shownInLocale(locale, args);
            EXPECT_TRUE(allASCII(help)) << help;
        }
    }
}

TEST(LocaleCharsetTest, JSONAndABodyOnAPipeAreTheSameBytesInEveryLocale) {
    test::LoopbackServer server;
    server.routes().Get("/text", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(outsideText, "text/plain; charset=utf-8");
    });
    server.start();
    // The body on a pipe is what came, byte for byte.
    const std::vector<std::string> body{"run", "--body", "curl " + server.url("/text")};
    EXPECT_EQ(test::runSablewickWith(body, {.environment = {{"LC_ALL", "C"}}}).out, outsideText);
    // JSON (for programs) and a command to paste keep their UTF-8.
    const std::string url = server.url("/\u00E9\u4E2D");
    for (const char* format : {"json", "curl"}) {
        SCOPED_TRACE(format);
        const test::Outcome imported = test::runSablewickWith(
            {"import", "--format", format, "curl " + url}, {.environment = {{"LC_ALL", "C"}}});
        EXPECT_EQ(imported.status, 0) << imported.err;
        EXPECT_NE(imported.out.find(url), std::string::npos) << imported.out;
    }
}

}  // namespace
}  // namespace sablewick

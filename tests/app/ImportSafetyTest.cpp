// ImportSafetyTest.cpp: what a pasted command may do, through the built executable
// against loopback servers: files only when allowed, no unknown option that turns
// its value into the address, several requests said before they go, and --redact
// hiding every planted secret in every output, the terminal's bytes included.
#include "app/RunSablewick.h"

#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sablewick {
namespace {

using test::Outcome;
using test::runSablewick;

// A server that answers every POST and GET on "/" with "ok", keeping what it was sent.
struct RecordingServer {
    test::LoopbackServer server;
    std::mutex mutex;
    std::string received;  // every request's target, fields and body, one after another
    std::atomic<int> requests{0};

    RecordingServer() {
        const auto record = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            received += req.method + " " + req.target + "\n";
            for (const auto& [name, value] : req.headers) {
                received += name + ": " + value + "\n";
            }
            received += req.body + "\n";
            for (const auto& [name, file] : req.files) {
                received += name + "=" + file.content + "\n";
            }
            ++requests;
            res.set_content("ok", "text/plain");
        };
        server.routes().Get(".*", record);
        server.routes().Post(".*", record);
        server.start();
    }
    std::string url(std::string_view path = "/") const { return server.url(path); }
    std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(server.port()); }
};

// Runs sablewick with `args` on a pseudo-terminal; every byte it wrote there.
std::string bytesOnTerminal(const std::vector<std::string>& args) {
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        alarm(60);
        ::setenv("COLUMNS", "100", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);  // drawn characters, not their stand-ins
        ::setenv("COLORFGBG", "15;0", 1);  // nothing to ask the terminal
        ::unsetenv("NO_COLOR");
        std::vector<char*> argv{const_cast<char*>(SABLEWICK_BINARY)};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(SABLEWICK_BINARY, argv.data());
        _exit(127);
    }
    std::string shown;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) {
            shown.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO: the child is gone and the terminal with it
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status)) << status << shown;
    return shown;
}

TEST(ImportSafetyTest, FormFilesAreReadOnlyWithAllowFiles) {
    test::TempDir home;
    home.write("id_rsa", "PRIVATE-KEY-BYTES");
    home.write("notes.txt", "NOTES-BYTES");
    RecordingServer server;
    const std::string command = "curl -F 'key=@" + home.path() + "/id_rsa' -F 'k=<" + home.path() +
                                "/notes.txt' -F a=b " + server.url("/up");

    const Outcome withheld = runSablewick({"run", "--color", "never", command});
    ASSERT_EQ(withheld.status, 0) << withheld.err;
    EXPECT_NE(withheld.err.find("Left out form field \u201Ckey\u201D: it sends file \u201C" +
                                home.path() + "/id_rsa\u201D. Run with --allow-files to read it."),
              std::string::npos)
        << withheld.err;
    EXPECT_NE(withheld.err.find("/notes.txt"), std::string::npos) << withheld.err;
    {
        std::lock_guard lock(server.mutex);
        EXPECT_EQ(server.received.find("PRIVATE-KEY-BYTES"), std::string::npos);
        EXPECT_EQ(server.received.find("NOTES-BYTES"), std::string::npos);
        EXPECT_NE(server.received.find("a=b"), std::string::npos) << server.received;
        server.received.clear();
    }
    EXPECT_EQ(server.requests.load(), 1);

    const Outcome strict = runSablewick({"run", "--strict", command});
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.err.find("Nothing was sent: --strict is set and the import gave 2 warnings."),
              std::string::npos)
        << strict.err;
    EXPECT_EQ(server.requests.load(), 1);

    const Outcome allowed = runSablewick({"run", "--allow-files", "--strict", command});
    ASSERT_EQ(allowed.status, 0) << allowed.err;
    std::lock_guard lock(server.mutex);
    EXPECT_NE(server.received.find("PRIVATE-KEY-BYTES"), std::string::npos);
    EXPECT_NE(server.received.find("NOTES-BYTES"), std::string::npos);
}

TEST(ImportSafetyTest, AnUnknownOptionNeverSendsToTheWordAfterIt) {
    RecordingServer proxy;  // where the unknown option's value points
    RecordingServer api;
    const Outcome o =
        runSablewick({"run", "curl --frobnicate " + proxy.hostAndPort() +
                                 " -H 'Authorization: Bearer SECRET' " + api.url("/v1/me")});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err,
              "sablewick: --frobnicate isn't a curl option; curl would refuse this command.\n");
    EXPECT_EQ(proxy.requests.load(), 0);
    EXPECT_EQ(api.requests.load(), 0);
    // After the URL it is only warned about.
    const Outcome after =
        runSablewick({"run", "--color", "never", "curl " + api.url("/v1/me") + " --frobnicate x"});
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_NE(after.err.find("warning: Ignored option --frobnicate."), std::string::npos);
    EXPECT_EQ(api.requests.load(), 1);
}

TEST(ImportSafetyTest, SeveralRequestsAreAnnouncedNumberedAndRefusedWhenStrict) {
    RecordingServer first;
    RecordingServer second;
    const std::string paste = "curl " + first.url("/a") + "\ncurl -d exfil=1 " + second.url("/b") +
                              "\ncurl " + first.url("/c");

    const Outcome strict = runSablewick({"run", "--strict"}, paste);
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.err,
              "sablewick: Nothing was sent: --strict is set and the command holds 3 requests.\n");
    EXPECT_EQ(first.requests.load() + second.requests.load(), 0);

    const Outcome o = runSablewick({"run", "--color", "never"}, paste);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "3 requests: " + first.hostAndPort() + ", " + second.hostAndPort() + "\n");
    for (const char* position : {"1 of 3 \u00B7 ", "2 of 3 \u00B7 ", "3 of 3 \u00B7 "}) {
        EXPECT_NE(o.out.find(position), std::string::npos) << position << "\n" << o.out;
    }
    EXPECT_EQ(first.requests.load(), 2);
    EXPECT_EQ(second.requests.load(), 1);

    // One request is neither announced nor numbered.
    const Outcome one = runSablewick({"run", "--color", "never", "curl " + first.url("/a")});
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(one.out.find(" of 1"), std::string::npos);
}

// Every planted secret starts with "PLANTED"; none may reach any output of --redact.
TEST(ImportSafetyTest, RedactHidesEveryPlantedSecretEverywhere) {
    RecordingServer server;
    const std::string where = server.hostAndPort();
    const std::string command =
        "curl 'http://PLANTEDuserinfo@" + where +
        "/p?code=PLANTEDcode&tok=PLANTEDtok&token=PLANTEDtoken&sig=PLANTEDsig&key=PLANTEDkey"
        "&secret=PLANTEDsecret&password=PLANTEDpassword&session=PLANTEDsession&page=1' "
        "-u 'PLANTEDapikey:' -E 'cert.pem:PLANTEDcert' --proxy-cert 'p.pem:PLANTEDproxycert' "
        "-H 'X-Auth: PLANTEDxauth' -H 'Authentication: PLANTEDauthentication' "
        "-H 'Cookie: s=PLANTEDcookie' --oauth2-bearer PLANTEDbearer '--pass=PLANTEDpass'";
    // The same secrets where the command fails: an invalid URL, and an unknown
    // option that carries one.
    const std::string invalidURL =
        "curl 'http://PLANTEDbaduser:PLANTEDbadpass@exa mple.test/?token=PLANTEDbadtoken'";
    const std::string unknownOption = "curl '--user=me:PLANTEDoptionword' " + server.url();

    std::vector<std::pair<std::string, Outcome>> outputs;
    const auto add = [&](const std::vector<std::string>& args) {
        std::string name;
        for (const std::string& arg : args) {
            name += (arg.size() > 40 ? arg.substr(0, 40) + "\u2026" : arg) + " ";
        }
        outputs.emplace_back(name, runSablewick(args));
    };
    for (const std::string& text : {command, invalidURL, unknownOption}) {
        add({"import", "--redact", text});
        add({"import", "--redact", "--format", "json", text});
        for (const char* shell : {"bash", "cmd", "powershell"}) {
            add({"import", "--redact", "--format", "curl", "--shell", shell, text});
        }
        add({"run", "--redact", "--color", "always", text});
        add({"run", "--redact", "--format", "json", text});
    }
    // Two requests, the second failing: the JSON array's error and the text error.
    add({"run", "--redact", "--format", "json", command + "\n" + invalidURL});
    add({"run", "--redact", "--color", "never", command + "\n" + invalidURL});
    add({"run", "--redact", "--strict", command});
    for (const auto& [name, o] : outputs) {
        SCOPED_TRACE(name);
        EXPECT_NE(o.status, -1);
        EXPECT_FALSE(o.out.empty() && o.err.empty());
        EXPECT_EQ(o.out.find("PLANTED"), std::string::npos) << o.out;
        EXPECT_EQ(o.err.find("PLANTED"), std::string::npos) << o.err;
    }
    // The terminal's bytes, the card's link to the import URL included.
    const std::string bytes = bytesOnTerminal({"run", "--redact", command});
    EXPECT_NE(bytes.find("\x1b]8;;mirelet:"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("PLANTED"), std::string::npos) << bytes;
    // What was sent is the command's own.
    std::lock_guard lock(server.mutex);
    EXPECT_NE(server.received.find("PLANTEDxauth"), std::string::npos);
}

}  // namespace
}  // namespace sablewick

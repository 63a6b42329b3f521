// CurlIntentsTest.cpp: the two actions: the import URL, the declarations, the open
// action through a real GIO desktop database, and a run against a loopback server.
#include "actions/CurlIntents.h"

#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sablewick {
namespace {

// Table test of makeImportURL. The command becomes the value of one query parameter, so the
// characters that would end or alter that value (&, =, + and #) must be escaped, while /, ?, @ and
// : may stand as they are.
TEST(CurlIntentsTest, ImportURLEncodesTheCommand) {
    struct Case {
        const char* name;
        std::string command;
        bool sendNow;
        std::string url;
    };
    // Expected URLs are written out in full rather than computed, so a change in the set of
    // escaped characters shows here. The e with an acute accent is two bytes in UTF-8, C3 A9, and
    // each is escaped on its own, giving %C3%A9.
    const Case cases[] = {
        {"empty command", "", false, "mirelet://import?curl="},
        {"send now follows curl", "", true, "mirelet://import?curl=&send=1"},
        {"query delimiters are encoded", "&=+#", false, "mirelet://import?curl=%26%3D%2B%23"},
        {"URL characters stay", "curl https://a.test/p?q@x:1", false,
         "mirelet://import?curl=curl%20https://a.test/p?q@x:1"},
        {"marks that stay", "-._~!$'()*,;", false, "mirelet://import?curl=-._~!$'()*,;"},
        {"quotes, backslash, percent, line feed", "\"\\%\n", false,
         "mirelet://import?curl=%22%5C%25%0A"},
        {"non-ASCII as UTF-8 bytes", "caf\u00e9", true, "mirelet://import?curl=caf%C3%A9&send=1"},
        {"a whole command", "curl -X POST 'http://h/a?b=1&c=2' -d '{\"k\": 1}'", false,
         "mirelet://import?curl=curl%20-X%20POST%20'http://h/a?b%3D1%26c%3D2'%20-d%20'%7B%22k%22:%"
         "201%7D'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(makeImportURL(c.command, c.sendNow), c.url);
    }
}

TEST(CurlIntentsTest, DeclarationsAsTheHostShowsThem) {
    const ActionDeclaration& run = RunCurlIntent::declaration();
    EXPECT_EQ(run.title, "Run cURL");
    ASSERT_EQ(run.parameters.size(), 1u);
    EXPECT_EQ(parameterSummary(run, "curl x"), "Run curl x");

    const ActionDeclaration& open = OpenCurlIntent::declaration();
    EXPECT_EQ(open.title, "Open cURL in Mirelet");
    // The size is asserted, not just expected, because parameters[0] and parameters[1] are read
    // below and would be out of range in a shorter list.
    ASSERT_EQ(open.parameters.size(), 2u);
    EXPECT_EQ(parameterSummary(open, "curl x"), "Open curl x in Mirelet");

    for (const ActionDeclaration* action : {&run, &open}) {
        const ParameterDeclaration& command = action->parameters[0];
        EXPECT_EQ(command.name, "command");
        EXPECT_EQ(command.title, "cURL command");
        EXPECT_EQ(command.kind, ParameterKind::text);
        EXPECT_EQ(command.defaultValue, std::nullopt);
        EXPECT_EQ(command.requestValueDialog, "Paste your cURL command");
    }
    const ParameterDeclaration& sendNow = open.parameters[1];
    EXPECT_EQ(sendNow.name, "sendNow");
    EXPECT_EQ(sendNow.title, "Send immediately");
    EXPECT_EQ(sendNow.kind, ParameterKind::boolean);
    EXPECT_EQ(sendNow.defaultValue, false);
    EXPECT_EQ(sendNow.requestValueDialog, std::nullopt);

    // The two-argument constructor fills both parameters. A default-made action has no command at
    // all, which differs from an empty one, and its sendNow agrees with the declared default of
    // false.
    const OpenCurlIntent fromCard("curl http://h/", true);
    EXPECT_EQ(fromCard.command, "curl http://h/");
    EXPECT_TRUE(fromCard.sendNow);
    const OpenCurlIntent empty;
    EXPECT_EQ(empty.command, std::nullopt);
    EXPECT_FALSE(empty.sendNow);
}

TEST(CurlIntentsTest, SendErrorsKeepTheirTypeAndCase) {
    const HTTPClientError client{HTTPClientError::Case::invalidURL, "x y"};
    // Each expected value is built straight from the same error, so the comparison fails if the
    // conversion changes the alternative held or loses a field such as the code 7.
    EXPECT_EQ(actionError(SendError(client)), ActionError(client));
    const TransportError transport{TransportError::Case::couldNotConnect, 7, "Connection refused"};
    EXPECT_EQ(actionError(SendError(transport)), ActionError(transport));
}

// ---- Open through GIO ----
//
// GIO reads the XDG directories once per process, so each case runs this test
// binary again with the directories set before GIO is first used. The child runs
// only OpenCurlIntentChild.Performs, which does nothing unless the parent set
// SABLEWICK_OPEN_EXPECT to "opened" or "failed".

TEST(OpenCurlIntentChild, Performs) {
    // In an ordinary run of the whole binary the variable is unset and the case skips itself.
    // runChild puts it in the child's environment, which is what makes the body run.
    const char* expect = std::getenv("SABLEWICK_OPEN_EXPECT");
    if (expect == nullptr) {
        GTEST_SKIP() << "runs only as a child of the open action tests";
    }
    // runChild sets both variables together, so the command is there whenever the expectation is.
    // sendNow is true here, and the parent must therefore compare with makeImportURL(command,
    // true).
    const OpenCurlIntent open(std::getenv("SABLEWICK_OPEN_COMMAND"), true);
    const auto outcome = open.perform();
    if (std::string(expect) == "opened") {
        EXPECT_TRUE(outcome.has_value());
    } else {
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error(), ActionError(CurlIntentError::couldNotOpen));
    }
}

// A private desktop: XDG data and config directories under a temporary directory,
// optionally with a handler for the "mirelet" scheme that records its argument.
class PrivateDesktop {
  public:
    // The directories are made even without a handler, so that the child finds an empty desktop
    // instead of the machine's own. The list is ordered parent first, since mkdir creates one
    // level at a time: /data has to exist before /data/applications.
    explicit PrivateDesktop(bool withHandler) {
        for (const char* dir : {"/data", "/data/applications", "/config", "/home", "/runtime"}) {
            ::mkdir((m_dir.path() + dir).c_str(), 0700);
        }
        if (withHandler) {
            // The script writes its argument to a temporary name and then renames it, so whoever
            // sees the .url file sees it complete. printf '%s' copies the URL as it is: the
            // percent escapes in it aren't taken as formats and no line feed is added.
            const std::string script = m_dir.write(
                "handler.sh",
                "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.url.tmp\" && mv \"$0.url.tmp\" \"$0.url\"\n");
            ::chmod(script.c_str(), 0755);
            // The MimeType entry ties the scheme to this application, and %u hands the script the
            // URL as its first argument. NoDisplay only hides the entry from menus; it can still
            // be chosen as a handler.
            m_dir.write("data/applications/mirelet-test.desktop",
                        "[Desktop Entry]\nType=Application\nName=Mirelet Test\nExec=" + script +
                            " %u\nMimeType=x-scheme-handler/mirelet;\nNoDisplay=true\n");
            // Names the entry above as the default for the scheme. The file name on the right must
            // match that of the .desktop file.
            m_dir.write("config/mimeapps.list",
                        "[Default Applications]\nx-scheme-handler/mirelet=mirelet-test.desktop\n");
            // Must stay equal to the "$0.url" of the script, where $0 is the script's own path.
            m_recorded = script + ".url";
        }
    }

    /// Runs the child case; true when it passed. The environment is built before
    /// forking: between fork and exec only async-signal-safe calls are allowed.
    bool runChild(const std::string& expect, const std::string& command) const {
        const std::string root = m_dir.path();
        // Both the user's and the system-wide search paths point into the temporary directory;
        // leaving XDG_DATA_DIRS alone would let an installed handler answer, and the case without
        // a handler would no longer fail. GIO_USE_VFS=local keeps GIO from using a gvfs daemon.
        const std::vector<std::pair<std::string, std::string>> settings{
            {"XDG_DATA_HOME", root + "/data"},
            {"XDG_DATA_DIRS", root + "/data"},
            {"XDG_CONFIG_HOME", root + "/config"},
            {"XDG_CONFIG_DIRS", root + "/config"},
            {"XDG_RUNTIME_DIR", root + "/runtime"},
            {"HOME", root + "/home"},
            {"GIO_USE_VFS", "local"},
            {"SABLEWICK_OPEN_EXPECT", expect},
            {"SABLEWICK_OPEN_COMMAND", command},
        };
        // The child's environment is the parent's without the names in settings, followed by
        // settings. An inherited HOME=/x has the key HOME and is left out, so that the HOME added
        // below is the only one and no lookup can find the old value first.
        std::vector<std::string> entries;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry(*e);
            const std::string_view key = entry.substr(0, entry.find('='));
            // The session bus address is removed and given no new value, so the child's GIO isn't
            // pointed at the user's running desktop session.
            const bool replaced = key == "DBUS_SESSION_BUS_ADDRESS" ||
                                  std::any_of(settings.begin(), settings.end(),
                                              [&](const auto& s) { return s.first == key; });
            if (!replaced) {
                entries.emplace_back(entry);
            }
        }
        for (const auto& [key, value] : settings) {
            entries.push_back(key + "=" + value);
        }
        // These pointers lead into the strings of entries, so entries must be complete before this
        // loop and stay untouched until execve: another push_back could move the strings and leave
        // the pointers dangling.
        std::vector<char*> envp;
        for (std::string& entry : entries) {
            envp.push_back(entry.data());
        }
        // execve finds the end of the environment by this null pointer.
        envp.push_back(nullptr);
        // In the forked child this link still leads to the running test binary, so the path it was
        // started from doesn't matter. The name in argv[0] is only a label.
        std::string self = "/proc/self/exe";
        std::string name = "actions_tests";
        std::string filter = "--gtest_filter=OpenCurlIntentChild.Performs";
        char* argv[] = {name.data(), filter.data(), nullptr};

        const pid_t pid = ::fork();
        // The child replaces itself at once. If execve returns, it has failed, and _exit ends the
        // child without running the exit handlers or flushing the buffers copied from the parent;
        // 127 then counts as a failed run.
        if (pid == 0) {
            ::execve(self.c_str(), argv, envp.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child killed by a signal has no exit status, so WIFEXITED is checked first. Google
        // Test's exit status of 0 means that no assertion failed.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    /// What the handler received, once it has written it (it runs detached).
    std::string recordedURL() const {
        // Waits up to 100 times 50 ms, about 5 seconds. The file appearing is enough to go by,
        // because the script renames it into place only once it is written.
        for (int i = 0; i < 100; ++i) {
            std::ifstream in(m_recorded);
            if (in) {
                return std::string(std::istreambuf_iterator<char>(in), {});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // An ordinary string rather than an error: the caller's comparison with the URL then fails
        // and prints it.
        return "(nothing recorded)";
    }

  private:
    test::TempDir m_dir;
    // Empty when there is no handler, so recordedURL is of use only on a desktop made with one.
    std::string m_recorded;
};

TEST(CurlIntentsTest, OpenHandsTheURLToTheSchemeHandler) {
    const PrivateDesktop desktop(true);
    // Quotes, &, a non-ASCII letter, ; and $HOME would each come out changed if a step on the way
    // split the command or let a shell expand it.
    const std::string command = "curl 'http://127.0.0.1/a?b=1&c=2' -H 'X: \"é\"'; rm -rf $HOME";
    // Asserted so that a failed child ends the test here, not after the full wait in recordedURL.
    ASSERT_TRUE(desktop.runChild("opened", command));
    EXPECT_EQ(desktop.recordedURL(), makeImportURL(command, true));
}

TEST(CurlIntentsTest, OpenWithoutAHandlerFails) {
    const PrivateDesktop desktop(false);
    EXPECT_TRUE(desktop.runChild("failed", "curl http://127.0.0.1/"));
}

// ---- Run ----

TEST(CurlIntentsTest, RunImportsSendsAndSummarises) {
    test::LoopbackServer server;
    server.routes().Post("/items", [](const httplib::Request& req, httplib::Response& res) {
        // 201 is given only if the body holds "q", so the status checked below also proves that
        // the data of -d arrived.
        res.status = req.body.find("\"q\"") != std::string::npos ? 201 : 400;
        res.set_content("[1,2,3]", "application/json; charset=utf-8");
    });
    server.start();
    RunCurlIntent run;
    run.command =
        "curl " + server.url("/items") + " -d '{\"q\":1}' -H 'Content-Type: application/json'";
    std::uint64_t lastProgress = 0;
    SendOptions options;
    // Each call overwrites the count, so what remains is the last total reported: 7, the length of
    // [1,2,3] in bytes.
    options.onProgress = [&lastProgress](std::uint64_t received) { lastProgress = received; };
    const auto snippet = run.perform(std::move(options));
    ASSERT_TRUE(snippet.has_value()) << snippet.error().index();
    EXPECT_EQ(snippet->command, *run.command);
    // The command has no -X; the method follows from -d.
    EXPECT_EQ(snippet->method, "POST");
    EXPECT_EQ(snippet->url, server.url("/items"));
    EXPECT_EQ(snippet->statusCode, 201);
    EXPECT_EQ(snippet->statusText, "Created");
    // The charset parameter the server sent is not part of the summary's content type.
    EXPECT_EQ(snippet->contentType, "application/json");
    EXPECT_EQ(snippet->itemCount, 3);
    EXPECT_TRUE(snippet->isJSON);
    EXPECT_EQ(lastProgress, 7u);
}

// The card names the request that got the final answer: a DELETE answered 303 and
// then 200 by GET /items did not delete anything with a 200.
TEST(CurlIntentsTest, RunSummarisesTheRequestThatWasAnswered) {
    test::LoopbackServer server;
    // Atomic because the handler runs on the server's side while the test reads the count from its
    // own thread.
    std::atomic<int> deletes = 0;
    server.routes().Delete("/items/5", [&](const httplib::Request&, httplib::Response& res) {
        ++deletes;
        res.set_redirect("/items", 303);
    });
    server.routes().Get("/items", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("[1,2]", "application/json");
    });
    server.routes().Get("/plain", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    server.start();

    RunCurlIntent run;
    run.command = "curl -X DELETE " + server.url("/items/5");
    const auto snippet = run.perform();
    ASSERT_TRUE(snippet.has_value()) << snippet.error().index();
    EXPECT_EQ(deletes, 1);
    // The summary names what was requested, and where the redirect ended.
    EXPECT_EQ(snippet->method, "DELETE");
    EXPECT_EQ(snippet->url, server.url("/items/5"));
    EXPECT_EQ(snippet->finalMethod, "GET");
    EXPECT_EQ(snippet->finalURL, server.url("/items"));
    EXPECT_EQ(snippet->statusCode, 200);
    EXPECT_EQ(snippet->itemCount, 2);
    EXPECT_EQ(snippet->command, *run.command) << "the command is what was pasted";

    // Without a redirect, the method and address are the draft's.
    run.command = "curl -X PURGE " + server.url("/plain");
    // The status isn't checked, because /plain is registered for GET alone. What matters is that
    // the answer is summed up under the method and address of the draft.
    const auto plain = run.perform();
    ASSERT_TRUE(plain.has_value()) << plain.error().index();
    EXPECT_EQ(plain->method, "PURGE");
    EXPECT_EQ(plain->url, server.url("/plain"));
}

TEST(CurlIntentsTest, RunFailsWithTheImporterOrClientError) {
    test::LoopbackServer server;
    std::atomic<int> requests = 0;
    server.routes().Get("/", [&requests](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.set_content("ok", "text/plain");
    });
    server.start();

    RunCurlIntent notCurl;
    notCurl.command = "wget " + server.url("/");
    const auto parseFailure = notCurl.perform();
    ASSERT_FALSE(parseFailure.has_value());
    EXPECT_EQ(parseFailure.error(), ActionError(CurlParseError::notCurl));

    // A command that was never set fails just as one that isn't curl does.
    RunCurlIntent missing;
    const auto missingFailure = missing.perform();
    ASSERT_FALSE(missingFailure.has_value());
    EXPECT_EQ(missingFailure.error(), ActionError(CurlParseError::notCurl));
    EXPECT_EQ(requests, 0);

    RunCurlIntent refused;
    // Nothing is expected to listen on port 1 of the loopback address, so the connection is
    // refused without leaving the machine.
    refused.command = "curl http://127.0.0.1:1/";
    const auto transportFailure = refused.perform();
    ASSERT_FALSE(transportFailure.has_value());
    // Asserted first, since std::get throws when the variant holds another alternative.
    ASSERT_TRUE(std::holds_alternative<TransportError>(transportFailure.error()));
    EXPECT_EQ(std::get<TransportError>(transportFailure.error()).kind,
              TransportError::Case::couldNotConnect);

    // A form's file is read, when files are allowed, as the request is sent.
    RunCurlIntent unreadable;
    unreadable.importOptions.allowFiles = true;
    unreadable.command = "curl " + server.url("/") + " -F 'f=@/nonexistent/sablewick/file'";
    const auto clientFailure = unreadable.perform();
    ASSERT_FALSE(clientFailure.has_value());
    ASSERT_TRUE(std::holds_alternative<HTTPClientError>(clientFailure.error()));
    EXPECT_EQ(std::get<HTTPClientError>(clientFailure.error()).kind,
              HTTPClientError::Case::unreadableFile);
    // A device is refused by name before anything is sent, not read until memory ends.
    RunCurlIntent device;
    device.importOptions.allowFiles = true;
    device.command = "curl " + server.url("/") + " -F 'f=@/dev/zero'";
    const auto deviceFailure = device.perform();
    ASSERT_FALSE(deviceFailure.has_value());
    ASSERT_TRUE(std::holds_alternative<HTTPClientError>(deviceFailure.error()));
    EXPECT_EQ(message(std::get<HTTPClientError>(deviceFailure.error())),
              "Couldn't send the file at /dev/zero: it isn't a regular file (a directory, a "
              "device or a pipe).");
    EXPECT_EQ(requests, 0);
}

// A paste of several requests gives one record each, in order: those answered carry
// their summary and details, the one that failed its error, those after it nothing.
TEST(CurlIntentsTest, RunOfSeveralGivesOneRecordPerRequest) {
    test::LoopbackServer server;
    std::atomic<int> requests = 0;
    server.routes().Get("/a", [&requests](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.set_header("X-Seen", "1");
        res.set_content("[1,2]", "application/json");
    });
    server.start();

    RunCurlIntent run;
    // Three requests in one paste: the first is answered but has an option curl doesn't know, the
    // second can't connect, and the third would be answered if it were sent, so a count of 2 would
    // reveal that the run went on.
    run.command = "curl --frobnicate -s " + server.url("/a") + "; curl http://127.0.0.1:1/; curl " +
                  server.url("/a");
    std::size_t announced = 0;
    // Receives the whole parsed list, hence 3 although only two requests are tried.
    run.beforeSending = [&announced](const std::vector<ParsedCurl>& all) {
        announced = all.size();
    };
    const RunCurlIntent::Outcome outcome = run.performAll();
    EXPECT_EQ(announced, 3u);
    ASSERT_EQ(outcome.requests.size(), 3u);
    EXPECT_EQ(requests, 1) << "nothing after the failure is sent";
    EXPECT_EQ(outcome.answered(), 1u);
    // The failed request counts neither as answered nor as not sent: 1 answered, 1 failed and 1
    // not sent make up the 3 records.
    EXPECT_EQ(outcome.notSent(), 1u);

    const RunCurlIntent::Record& answered = outcome.requests[0];
    ASSERT_TRUE(answered.result.has_value());
    EXPECT_FALSE(answered.error.has_value());
    EXPECT_EQ(answered.result->command, "curl --frobnicate -s " + server.url("/a"));
    EXPECT_EQ(answered.result->itemCount, 2);
    EXPECT_EQ(answered.request.warnings.size(), 1u);
    EXPECT_EQ(answered.details.sizeBytes, 5u);
    const std::pair<std::string, std::string> seen("X-Seen", "1");
    EXPECT_NE(std::ranges::find(answered.details.headers, seen), answered.details.headers.end());

    const RunCurlIntent::Record& failed = outcome.requests[1];
    EXPECT_FALSE(failed.result.has_value());
    ASSERT_TRUE(failed.error.has_value());
    // Compares addresses: failure() points at the error inside the outcome's own record, so the
    // pointer must not outlive the outcome.
    ASSERT_EQ(outcome.failure(), &*failed.error);
    EXPECT_EQ(reportOf(*failed.error).caseName, "couldNotConnect");

    const RunCurlIntent::Record& after = outcome.requests[2];
    EXPECT_FALSE(after.result.has_value());
    EXPECT_FALSE(after.error.has_value());
    EXPECT_EQ(after.request.draft.url, server.url("/a"));

    // Strict: the same paste sends nothing; every record keeps its warnings.
    run.refuseWarnings = true;
    // Reset so that the 0 below shows that beforeSending isn't called for a refused paste. The
    // requests counter isn't reset and keeps the 1 of the first run.
    announced = 0;
    const RunCurlIntent::Outcome refused = run.performAll();
    EXPECT_TRUE(refused.refused);
    EXPECT_EQ(announced, 0u);
    EXPECT_EQ(requests, 1);
    ASSERT_EQ(refused.requests.size(), 3u);
    EXPECT_EQ(refused.requests[0].request.warnings.size(), 1u);
    // A refusal is told by the refused flag alone; callers that look only at failure() would miss
    // it.
    EXPECT_EQ(refused.failure(), nullptr);
    EXPECT_EQ(refused.answered(), 0u);

    // A command that doesn't import has no record, only the importer's failure.
    run.command = "wget " + server.url("/a");
    const RunCurlIntent::Outcome notCurl = run.performAll();
    EXPECT_TRUE(notCurl.requests.empty());
    // With no records to hold it, the importer's error still has to be reachable through
    // failure(), so an empty list doesn't mean that nothing went wrong.
    ASSERT_NE(notCurl.failure(), nullptr);
    EXPECT_EQ(*notCurl.failure(), ActionError(CurlParseError::notCurl));
}

}  // namespace
}  // namespace sablewick

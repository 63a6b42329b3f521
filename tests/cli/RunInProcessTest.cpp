// RunInProcessTest.cpp: `run` in process through its platform: the terminal captured
// by CapturedStreams, a clock that makes every reported time known, --output files kept
// in memory (or on the disk), and the real sender, its requests going to a loopback
// server: a failure of each kind, --output, --body and --redact.
#include "cli/RunCommand.h"
#include "cli/RunPlatform.h"
#include "cli/StandardStreams.h"

#include "support/FaultServer.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>

namespace sablewick::cli {
namespace {

// A clock each reading of which is `step` after the one before: a transfer reads it
// when it starts and when it is over, so its duration is one step; the phases are
// the ones given.
class SteppingClock final : public TransferClock {
  public:
    SteppingClock(std::chrono::microseconds step, ResponseTimings phases)
        : m_step(step), m_phases(phases) {}
    std::chrono::steady_clock::time_point now() const override {
        return std::chrono::steady_clock::time_point{} + m_step * (m_readings++);
    }
    ResponseTimings phases(const ResponseTimings&) const override { return m_phases; }

  private:
    std::chrono::microseconds m_step;
    ResponseTimings m_phases;
    mutable std::atomic<int> m_readings{0};
};

// The --output files of a run, in memory. A path in `refused` can't be made; a file
// takes at most `room` bytes ("No space left on device" after that); with
// `renameFails`, the whole body can't take the file's place.
class MemoryFiles final : public Files {
  public:
    std::map<std::string, std::string> saved;
    std::map<std::string, std::string> refused;
    std::size_t room = std::size_t(-1);
    bool renameFails = false;

    std::expected<std::shared_ptr<OutputFile>, std::string> createOutput(
        const std::string& path) override {
        if (auto why = refused.find(path); why != refused.end()) {
            return std::unexpected(why->second);
        }
        return std::make_shared<File>(*this, path);
    }

  private:
    class File final : public OutputFile {
      public:
        File(MemoryFiles& files, std::string path) : m_files(files), m_path(std::move(path)) {}
        void begin(const ResponseHead&) override {}
        bool write(std::string_view bytes) override {
            if (m_bytes.size() + bytes.size() > m_files.room) {
                m_failure = m_path + ": No space left on device";
                return false;
            }
            m_bytes += bytes;
            return true;
        }
        std::string failure() const override { return m_failure; }
        std::string commit() override {
            if (m_files.renameFails) {
                return "Couldn't write the body to \u201C" + m_path +
                       "\u201D: Read-only file system.";
            }
            m_files.saved[m_path] = m_bytes;
            return {};
        }
        void abandon() override { m_bytes.clear(); }
        std::uint64_t size() const override { return m_bytes.size(); }
        bool existed() const override { return m_files.saved.contains(m_path); }

      private:
        MemoryFiles& m_files;
        std::string m_path;
        std::string m_bytes;
        std::string m_failure;
    };
};

struct Ran {
    int status = 0;
    std::string out;
    std::string err;
};

// One run through a platform of the test's: the terminal captured, the clock and the
// files given (the disk's when none), the real sender.
Ran run(const RunSettings& settings, const std::string& command, Files* files = nullptr,
        std::shared_ptr<const TransferClock> clock = nullptr) {
    const CapturedStreams streams;
    const RunPlatform platform{.terminal = streams,
                               .clock = std::move(clock),
                               .files = files ? *files : systemPlatform().files,
                               .sender = systemPlatform().sender};
    Ran ran;
    ran.status = runRun(settings, command, platform);
    ran.out = streams.out();
    ran.err = streams.err();
    return ran;
}

RunSettings json() {
    RunSettings settings;
    settings.format = Format::json;
    return settings;
}

RunSettings text() {
    RunSettings settings;
    settings.color = ColorChoice::never;
    return settings;
}

class RunInProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_server.routes().Get("/a", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("X-Echo", req.get_param_value("token"));
            res.set_content("{\"ok\":true}", "application/json");
        });
        m_server.start();
    }
    test::LoopbackServer m_server;
};

TEST_F(RunInProcessTest, EachKindOfFailureIsOneErrorObjectAndStatusOne) {
    const test::TempDir dir;
    struct Case {
        const char* name;
        RunSettings settings;
        std::string command;
        const char* type;
        const char* caseName;
    };
    RunSettings strict = json();
    strict.strict = true;
    RunSettings files = json();
    files.importOptions.allowFiles = true;
    RunSettings noDirectory = json();
    noDirectory.output = dir.path() + "/no/such/dir/body";
    const Case cases[] = {
        {"import", json(), "wget " + m_server.url("/a"), "CurlParseError", "notCurl"},
        {"client", files, "curl " + m_server.url("/a") + " -F 'f=@/nonexistent/sablewick/file'",
         "HTTPClientError", "unreadableFile"},
        {"transport", json(), "curl http://127.0.0.1:1/", "TransportError", "couldNotConnect"},
        {"strict", strict, "curl --frobnicate -s " + m_server.url("/a"), "StrictImport",
         "importWarnings"},
        {"file", noDirectory, "curl " + m_server.url("/a"), "FileError", "fileNotCreated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran ran = run(c.settings, c.command);
        EXPECT_EQ(ran.status, 1);
        const nlohmann::json out = nlohmann::json::parse(ran.out);
        EXPECT_EQ(out["error"]["type"], c.type);
        EXPECT_EQ(out["error"]["case"], c.caseName);
        const std::string message = out["error"]["message"].get<std::string>();
        EXPECT_FALSE(message.empty());
        // The terminal gets the same description, and nothing on stdout (libcurl's
        // detail in parentheses says how long a connection took: left out).
        RunSettings asText = c.settings;
        asText.format = Format::text;
        const Ran shown = run(asText, c.command);
        EXPECT_EQ(shown.status, 1);
        EXPECT_EQ(shown.out, "");
        EXPECT_NE(shown.err.find("sablewick: " + message.substr(0, message.find(" ("))),
                  std::string::npos)
            << shown.err;
    }
    EXPECT_EQ(m_server.connectionCount(), 0u) << "a failed import or file sends nothing";
}

TEST_F(RunInProcessTest, TheClockMakesEveryReportedTimeKnown) {
    const ResponseTimings phases{
        .dnsMs = 1, .connectMs = 2.5, .tlsMs = 0, .firstByteMs = 40, .totalMs = 41.25};
    const auto clock =
        std::make_shared<SteppingClock>(std::chrono::microseconds(1'234'500), phases);
    const Ran ran = run(json(), "curl " + m_server.url("/a"), nullptr, clock);
    ASSERT_EQ(ran.status, 0) << ran.err;
    const nlohmann::json out = nlohmann::json::parse(ran.out);
    EXPECT_EQ(out["durationMs"], 1234.5);
    EXPECT_EQ(out["timings"], nlohmann::json::parse(R"({"dnsMs": 1, "connectMs": 2.5, "tlsMs": 0,
        "firstByteMs": 40, "totalMs": 41.25})"));

    // The card is the same, time and all, on every run.
    const auto card = [&] {
        return run(text(), "curl " + m_server.url("/a"), nullptr,
                   std::make_shared<SteppingClock>(std::chrono::microseconds(1'234'500), phases));
    };
    const Ran first = card();
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("1.23 s"), std::string::npos) << first.out;
    EXPECT_EQ(card().out, first.out);
}

TEST_F(RunInProcessTest, OutputKeepsTheBodyAndBodyPutsItInTheJSON) {
    const test::TempDir dir;
    RunSettings saving = json();
    saving.output = dir.path() + "/body.json";
    const Ran saved = run(saving, "curl " + m_server.url("/a"));
    ASSERT_EQ(saved.status, 0) << saved.out << saved.err;
    std::ifstream file(*saving.output);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "{\"ok\":true}");
    EXPECT_NE(saved.err.find("body.json"), std::string::npos) << saved.err;
    EXPECT_FALSE(nlohmann::json::parse(saved.out).contains("body"));

    RunSettings body = json();
    body.body = true;
    const Ran printed = run(body, "curl " + m_server.url("/a"));
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(nlohmann::json::parse(printed.out)["body"], "{\"ok\":true}");

    // Standard output that isn't a terminal gets the body as it came, and nothing else.
    RunSettings bytes = text();
    bytes.body = true;
    const Ran piped = run(bytes, "curl " + m_server.url("/a"));
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, "{\"ok\":true}");
}

TEST_F(RunInProcessTest, OutputFileThatFailsIsAFileErrorAndSavesNothing) {
    RunSettings saving = json();
    saving.output = "body.json";
    {
        MemoryFiles files;
        const Ran ran = run(saving, "curl " + m_server.url("/a"), &files);
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(files.saved["body.json"], "{\"ok\":true}");
        EXPECT_NE(ran.err.find("body.json"), std::string::npos) << ran.err;
    }
    struct Case {
        const char* name;
        std::size_t room;
        bool renameFails;
        const char* caseName;
        const char* said;
    };
    const Case cases[] = {
        {"the disk fills", 4, false, "fileNotWritten", "No space left on device"},
        {"the body can't take its place", std::size_t(-1), true, "fileNotWritten",
         "Read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFiles files;
        files.room = c.room;
        files.renameFails = c.renameFails;
        const Ran ran = run(saving, "curl " + m_server.url("/a"), &files);
        EXPECT_EQ(ran.status, 1);
        EXPECT_TRUE(files.saved.empty());
        EXPECT_NE(ran.out.find(c.said), std::string::npos) << ran.out;
        EXPECT_NE(ran.out.find(c.caseName), std::string::npos) << ran.out;
        EXPECT_NE(ran.err.find("Nothing was saved; \u201Cbody.json\u201D was not created."),
                  std::string::npos)
            << ran.err;
    }

    // A file that can't be made stops the run before anything is sent.
    const std::size_t connections = m_server.connectionCount();
    MemoryFiles files;
    files.refused["body.json"] = "Couldn't write to \u201Cbody.json\u201D: Permission denied.";
    const Ran ran = run(saving, "curl " + m_server.url("/a"), &files);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(nlohmann::json::parse(ran.out)["error"]["case"], "fileNotCreated");
    EXPECT_EQ(m_server.connectionCount(), connections);
}

TEST_F(RunInProcessTest, AConnectionCutMidBodyIsTheNetworksFailureAndLeavesTheFileAsItWas) {
    const test::FaultServer server([](test::FaultConnection& connection) {
        connection.readRequest();
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst half");
        connection.reset();
    });
    MemoryFiles files;
    files.saved["body.json"] = "kept";
    RunSettings saving = json();
    saving.output = "body.json";
    const Ran ran = run(saving, "curl " + server.url("/cut"), &files);
    EXPECT_EQ(ran.status, 1);
    const nlohmann::json out = nlohmann::json::parse(ran.out);
    EXPECT_EQ(out["error"]["type"], "TransportError") << ran.out;
    EXPECT_EQ(files.saved["body.json"], "kept");
    EXPECT_NE(ran.err.find("Nothing was saved; \u201Cbody.json\u201D is as it was."),
              std::string::npos)
        << ran.err;
}

TEST_F(RunInProcessTest, RedactMasksTheCommandButNotTheServersAnswer) {
    RunSettings redact = json();
    redact.redact = true;
    const std::string command =
        "curl -H 'Authorization: Bearer s3cr3t' '" + m_server.url("/a") + "?token=t0k3n'";
    const Ran ran = run(redact, command);
    ASSERT_EQ(ran.status, 0) << ran.err;
    const nlohmann::json out = nlohmann::json::parse(ran.out);
    const std::string echoed =
        out["command"].dump() + out["url"].dump() + out["request"].dump() + out["finalURL"].dump();
    EXPECT_EQ(echoed.find("s3cr3t"), std::string::npos) << echoed;
    EXPECT_EQ(echoed.find("t0k3n"), std::string::npos) << echoed;
    // The server echoed the token in a field of its own: that is its answer, shown.
    EXPECT_NE(out["headers"].dump().find("t0k3n"), std::string::npos);

    // The card echoes the address only, masked.
    RunSettings card = text();
    card.redact = true;
    const Ran shown = run(card, command);
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("REDACTED"), std::string::npos) << shown.out;
    EXPECT_EQ((shown.out + shown.err).find("t0k3n"), std::string::npos) << shown.out;
}

}  // namespace
}  // namespace sablewick::cli

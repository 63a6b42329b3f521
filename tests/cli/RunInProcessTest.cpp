// RunInProcessTest.cpp: `run` in process, its terminal captured through
// CapturedStreams, its requests sent for real to a loopback server: a failure of
// each kind, --output, --body and --redact.
#include "cli/RunCommand.h"
#include "cli/StandardStreams.h"

#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace sablewick::cli {
namespace {

struct Ran {
    int status = 0;
    std::string out;
    std::string err;
};

Ran run(const RunSettings& settings, const std::string& command) {
    const CapturedStreams streams;
    Ran ran;
    ran.status = runRun(settings, command);
    ran.out = streams.out();
    ran.err = streams.err();
    return ran;
}

RunSettings json() {
    RunSettings settings;
    settings.format = Format::json;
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
        EXPECT_FALSE(out["error"]["message"].get<std::string>().empty());
    }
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
}

}  // namespace
}  // namespace sablewick::cli

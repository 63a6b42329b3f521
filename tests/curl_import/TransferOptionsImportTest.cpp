// TransferOptionsImportTest.cpp: which connection and transport options the importer
// keeps for the transport, how repeated and grouped ones replace each other, the file
// options that wait for --allow-files, values curl refuses, credentials and the URL's
// user, and that export and redaction carry them.
#include "curl_import/CurlExport.h"
#include "curl_import/CurlImport.h"
#include "curl_import/Redaction.h"

#include "support/TempDir.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace sablewick {
namespace {

using Options = std::vector<TransferOption>;

ParsedCurl imported(const std::string& command, bool allowFiles = false) {
    auto parsed = parseCurlCommand(command, ImportOptions{.allowFiles = allowFiles});
    EXPECT_TRUE(parsed) << command;
    return parsed ? *parsed : ParsedCurl{};
}

TEST(TransferOptionsImportTest, OptionsAreKeptAsCurlTakesThem) {
    struct Case {
        const char* command;
        Options kept;
    };
    const Case cases[] = {
        {"curl -0 --http2 h.test", {{"--http2", ""}}},
        {"curl -x p:1 --socks5 s:2 h.test", {{"--socks5", "s:2"}}},
        {"curl --socks5 s:2 -x p:1 h.test", {{"--proxy", "p:1"}}},
        {"curl --resolve a:80:1.2.3.4 --resolve b:80:5.6.7.8 h.test",
         {{"--resolve", "a:80:1.2.3.4"}, {"--resolve", "b:80:5.6.7.8"}}},
        {"curl -p --no-proxytunnel -4 -6 h.test", {{"--ipv6", ""}}},
        {"curl --max-redirs 3 --max-redirs 5 h.test", {{"--max-redirs", "5"}}},
        {"curl -e 'a.html;auto' h.test", {{"--referer", ";auto"}}},
        {"curl -e 'a.html;auto' -e b.html h.test", {}},
        {"curl --pinnedpubkey 'sha256//abc=' h.test", {{"--pinnedpubkey", "sha256//abc="}}},
        {"curl -b '' -j h.test", {{"--cookie", ""}, {"--junk-session-cookies", ""}}},
        {"curl -r 0-99 --range 500 h.test", {{"--range", "500"}}},
        {"curl -U u:p -Y 10 -y 5 h.test",
         {{"--proxy-user", "u:p"}, {"--speed-limit", "10"}, {"--speed-time", "5"}}},
    };
    for (const Case& c : cases) {
        const ParsedCurl parsed = imported(c.command);
        EXPECT_EQ(parsed.draft.transferOptions, c.kept) << c.command;
        EXPECT_TRUE(parsed.warnings.empty()) << c.command << ": " << parsed.warnings.front();
    }
}

TEST(TransferOptionsImportTest, FilesWaitForAllowFilesAndBadValuesAreRefused) {
    struct Case {
        const char* command;
        const char* warning;  // a part of the one warning
    };
    const Case cases[] = {
        {"curl --cacert ca.pem h.test", "--allow-files"},
        {"curl -E c.pem:secret h.test", "no client certificate is sent"},
        {"curl --unix-socket /run/docker.sock h.test", "goes over the network"},
        {"curl --max-redirs many h.test", "curl doesn't take that value"},
        {"curl --local-port 9-3 h.test", "curl doesn't take that value"},
        {"curl --limit-rate 1Q h.test", "curl doesn't take that value"},
        {"curl --http3 h.test", "Ignored"},
    };
    for (const Case& c : cases) {
        const ParsedCurl parsed = imported(c.command);
        EXPECT_TRUE(parsed.draft.transferOptions.empty()) << c.command;
        ASSERT_EQ(parsed.warnings.size(), 1U) << c.command;
        EXPECT_NE(parsed.warnings[0].find(c.warning), std::string::npos) << parsed.warnings[0];
    }
    EXPECT_EQ(imported("curl --cacert ca.pem --unix-socket /s h.test", true).draft.transferOptions,
              (Options{{"--cacert", "ca.pem"}, {"--unix-socket", "/s"}}));
}

TEST(TransferOptionsImportTest, TheURLsUserFollowsTheRulesOfDashU) {
    struct Case {
        const char* command;
        std::optional<Credentials> credentials;
        const char* url;
        std::optional<std::string> authorization;
    };
    const Case cases[] = {
        {"curl --digest 'http://us%3Ar:p%40ss@h.test/a'",
         Credentials{AuthScheme::digest, "us:r", "p@ss"}, "http://h.test/a", std::nullopt},
        {"curl -u a:b --ntlm http://u:p@h.test/", Credentials{AuthScheme::ntlm, "a", "b"},
         "http://h.test/", std::nullopt},
        {"curl -u u:p --digest --basic h.test", Credentials{AuthScheme::any, "u", "p"},
         "http://h.test", std::nullopt},
        {"curl --basic http://u:p@h.test/", std::nullopt, "http://u:p@h.test/", std::nullopt},
        {"curl -u u:p --oauth2-bearer t h.test", std::nullopt, "http://h.test", "Bearer t"},
        {"curl --oauth2-bearer t -u u:p h.test", std::nullopt, "http://h.test", "Bearer t"},
        {"curl -u k:s --aws-sigv4 aws:amz:us-east-1:s3 h.test",
         Credentials{AuthScheme::any, "k", "s"}, "http://h.test", std::nullopt},
    };
    for (const Case& c : cases) {
        const RequestDraft draft = imported(c.command).draft;
        EXPECT_EQ(draft.credentials, c.credentials) << c.command;
        EXPECT_EQ(draft.url, c.url) << c.command;
        std::optional<std::string> authorization;
        for (const KeyValue& row : draft.headers) {
            if (sameFieldName(row.key, "Authorization")) {
                authorization = row.value;
            }
        }
        EXPECT_EQ(authorization, c.authorization) << c.command;
    }
}

TEST(TransferOptionsImportTest, ExportAndRedactionCarryTheOptions) {
    const RequestDraft draft =
        imported(
            "curl -x http://pu:psecret@p.test:1 -U user:usecret --proxy-header "
            "'X-Token: hsecret' --http1.0 -e ';auto' -m 0 --cacert ca.pem h.test",
            true)
            .draft;
    const auto command = curlCommandFor(draft, ShellForm::bash);
    ASSERT_TRUE(command) << message(command.error());
    const RequestDraft again = imported(*command, true).draft;
    EXPECT_EQ(again.transferOptions, draft.transferOptions) << *command;
    EXPECT_TRUE(std::isinf(again.timeout));
    const std::string masked = toJSON(redactedDraft(draft)).dump();
    for (const char* secret : {"psecret", "usecret", "hsecret"}) {
        EXPECT_EQ(masked.find(secret), std::string::npos) << secret << " in " << masked;
    }
    EXPECT_EQ(draftFromJSON(toJSON(draft))->transferOptions, draft.transferOptions);
}

// A file "-T" reads goes as an upload, and the written command uploads it again.
TEST(TransferOptionsImportTest, AnUploadIsMarkedForTheTransport) {
    test::TempDir dir;
    const std::string file = dir.write("up.bin", "a\nb");
    const RequestDraft draft = imported("curl -T " + file + " -r 0-9 h.test/", true).draft;
    EXPECT_EQ(draft.transferOptions, (Options{{"--upload-file", file}, {"--range", "0-9"}}));
    EXPECT_EQ(draft.method, "PUT");
    EXPECT_EQ(draft.rawBody, "a\nb");
    const auto command = curlCommandFor(draft, ShellForm::bash);
    ASSERT_TRUE(command) << message(command.error());
    EXPECT_NE(command->find("-T " + file), std::string::npos) << *command;
    const RequestDraft again = imported(*command, true).draft;
    EXPECT_EQ(again.rawBody, draft.rawBody) << *command;
    EXPECT_TRUE(again.headers.empty()) << *command;
    EXPECT_EQ(again.transferOptions, draft.transferOptions) << *command;
    // A body changed since is not written as that file.
    RequestDraft edited = draft;
    edited.rawBody = "changed";
    EXPECT_FALSE(curlCommandFor(edited, ShellForm::bash));
    // Without --allow-files nothing is read, and nothing is marked.
    EXPECT_TRUE(imported("curl -T " + file + " h.test/").draft.transferOptions.empty());
}

}  // namespace
}  // namespace sablewick

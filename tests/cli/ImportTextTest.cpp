// ImportTextTest.cpp: the imported request as `sablewick import` prints it, for the
// parts a command line rarely produces: disabled rows, forms, changed settings.
#include "cli/ImportText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace sablewick::cli {
namespace {

TEST(ImportTextTest, ShowsEveryPartThatDiffersFromANewRequest) {
    ParsedCurl parsed;
    RequestDraft& draft = parsed.draft;
    draft.method = "PUT";
    draft.url = "http://h.test/a?q=1";
    draft.params = {KeyValue{.key = "q", .value = "1"}};
    draft.headers = {KeyValue{.key = "A", .value = "b"},
                     KeyValue{.key = "Off", .value = "x", .enabled = false}};
    draft.bodyMode = BodyMode::multipart;
    draft.formFields = {FormField{.name = "f", .value = "/tmp/x", .isFile = true},
                        FormField{.name = "t", .value = "v"}};
    draft.followRedirects = false;
    draft.allowInsecure = true;
    draft.timeout = 2.5;
    draft.credentials = Credentials{AuthScheme::digest, "ada", "secret"};
    parsed.warnings = {"Ignored option --frobnicate."};
    EXPECT_EQ(importText(parsed),
              "PUT http://h.test/a?q=1\n"
              "Params:\n  q = 1\n"
              "Headers:\n  A: b\n  Off: x  (disabled)\n"
              "Form:\n  f = @/tmp/x\n  t = v\n"
              "Follow redirects: no\n"
              "Allow insecure connections: yes\n"
              "Timeout: 2.5 s\n"
              "Authentication: Digest as \u201Cada\u201D (password not shown)\n"
              "Warnings:\n  Ignored option --frobnicate.\n");
}

TEST(ImportTextTest, BodiesAreIndentedLineByLine) {
    ParsedCurl parsed;
    parsed.draft.url = "http://h.test";
    parsed.draft.bodyMode = BodyMode::raw;
    parsed.draft.rawBody = "{\n  \"a\": 1\n}";
    EXPECT_EQ(importText(parsed), "GET http://h.test\nBody:\n  {\n    \"a\": 1\n  }\n");
    parsed.draft.rawBody.clear();
    EXPECT_EQ(importText(parsed), "GET http://h.test\nBody: (empty)\n");
}

TEST(ImportTextTest, NamesTheShellOfAWindowsCopyBeforeTheWarnings) {
    ParsedCurl parsed;
    parsed.draft.url = "http://h.test";
    parsed.warnings = {"Ignored option --frobnicate."};
    EXPECT_EQ(importText(parsed), "GET http://h.test\nWarnings:\n  Ignored option --frobnicate.\n");
    const std::pair<ShellForm, const char*> shells[] = {
        {ShellForm::cmd, "Windows cmd"},
        {ShellForm::cmdLegacy, "Windows cmd (plain quotes)"},
        {ShellForm::powerShell, "PowerShell"},
    };
    for (const auto& [shell, name] : shells) {
        parsed.shell = shell;
        EXPECT_EQ(importText(parsed), std::string("GET http://h.test\nCopied from: ") + name +
                                          "\nWarnings:\n  Ignored option --frobnicate.\n");
    }
}

}  // namespace
}  // namespace sablewick::cli

// RedactionTest.cpp: secrets masked in the draft, the command text and the warnings.
#include "curl_import/CurlImport.h"
#include "curl_import/Redaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sablewick {
namespace {

ParsedCurl imported(std::string_view command) {
    auto parsed = parseCurlCommand(command);
    EXPECT_TRUE(parsed.has_value()) << command;
    return parsed ? *std::move(parsed) : ParsedCurl{};
}

// The parts of a draft that redaction may change, without row ids.
std::string secretsOf(const RequestDraft& draft) {
    std::string out = draft.url + "\n";
    for (const KeyValue& row : draft.params) {
        out += "P[" + row.key + "][" + row.value + "]\n";
    }
    for (const KeyValue& row : draft.headers) {
        out += "H[" + row.key + "][" + row.value + "]\n";
    }
    for (const FormField& field : draft.formFields) {
        out += "F[" + field.name + "][" + field.value + "]\n";
    }
    if (draft.credentials) {
        out += "U[" + draft.credentials->user + "][" + draft.credentials->password + "]\n";
    }
    return out;
}

TEST(RedactionTest, NamesThatCarrySecrets) {
    for (const char* name : {"Authorization", "proxy-authorization", "Cookie", "X-Api-Key",
                             "X-Auth-Token", "X-Session-Id", "apiKey", "X-CSRF-Token",
                             "Client-Secret", "X-Amz-Security-Token", "JSESSIONID"}) {
        EXPECT_TRUE(isSecretHeaderName(name)) << name;
    }
    for (const char* name : {"Accept", "Content-Type", "Keep-Alive", "X-Monkey", "User-Agent",
                             "X-Request-Id", "Tokens-Left"}) {
        EXPECT_FALSE(isSecretHeaderName(name)) << name;
    }
    for (const char* name : {"token", "access_token", "api_key", "key", "secret", "signature",
                             "sig", "password", "auth", "X-Amz-Credential", "refreshToken"}) {
        EXPECT_TRUE(isSecretParameterName(name)) << name;
    }
    for (const char* name : {"page", "q", "keyword", "author", "signal", "id"}) {
        EXPECT_FALSE(isSecretParameterName(name)) << name;
    }
}

TEST(RedactionTest, MasksSecretsInTheCommandAndTheDraftAlike) {
    struct Case {
        const char* name;
        std::string_view command;
        std::string_view redacted;  ///< the command text as echoed
        const char* secret = "";    ///< a value that must not be echoed
    };
    const Case cases[] = {
        {"nothing secret stays as written", "curl  -H 'Accept: */*'   \"h.test/a?page=2\"",
         "curl  -H 'Accept: */*'   \"h.test/a?page=2\""},
        {"authorization keeps its scheme", "curl -H 'Authorization: Bearer abc.def' h.test",
         "curl -H 'Authorization: Bearer REDACTED' h.test", "abc.def"},
        {"headers named for secrets", "curl -H 'X-Api-Key: k1' -H 'x-session-id:s2' h.test",
         "curl -H 'X-Api-Key: REDACTED' -H x-session-id:REDACTED h.test", "k1"},
        {"proxy authorization and empty values",
         "curl -H 'Proxy-Authorization: Basic dTpw' -H 'X-Token;' h.test",
         "curl -H 'Proxy-Authorization: Basic REDACTED' -H 'X-Token;' h.test", "dTpw"},
        {"cookie header and -b", "curl -H 'Cookie: a=1; b=2' -b 'c=3' h.test",
         "curl -H 'Cookie: a=REDACTED; b=REDACTED' -b c=REDACTED h.test"},
        {"a cookie file keeps its name", "curl -b cookies.txt h.test",
         "curl -b cookies.txt h.test"},
        {"-u password", "curl -u 'me:p w' --digest h.test", "curl -u me:REDACTED --digest h.test",
         "p w"},
        {"-u in a group of short options", "curl -ku'me:pw' h.test", "curl -kume:REDACTED h.test",
         "pw"},
        {"query values and user information",
         "curl 'https://me:pw@h.test/a?page=2&access_token=t0k&api_key=&sig=x%20y#id_token=z'",
         "curl 'https://REDACTED@h.test/a?page=2&access_token=REDACTED&api_key=&"
         "sig=REDACTED#id_token=REDACTED'",
         "t0k"},
        {"a token as the URL's user", "curl https://tok3n@h.test/", "curl https://REDACTED@h.test/",
         "tok3n"},
        {"-u with an empty password is the key itself", "curl -u 'sk_live_1:' h.test",
         "curl -u REDACTED h.test", "sk_live_1"},
        {"a client certificate's password",
         "curl -E cert.pem:c3rt --proxy-cert 'C:\\p.pem:pp' h.test",
         "curl -E cert.pem:REDACTED --proxy-cert 'C:\\p.pem:REDACTED' h.test", "c3rt"},
        {"--option=value words", "curl h.test --user=bob:pw5 '--header=X-Api-Key: k9'",
         "curl h.test --user=bob:REDACTED '--header=X-Api-Key: REDACTED'", "pw5"},
        {"header names with auth", "curl -H 'X-Auth: a1' -H 'Authentication: a2' h.test",
         "curl -H 'X-Auth: REDACTED' -H 'Authentication: REDACTED' h.test", "a1"},
        {"query names", "curl 'h.test/?code=c1&tok=t1&session=s1&key=k1&page=1'",
         "curl 'h.test/?code=REDACTED&tok=REDACTED&session=REDACTED&key=REDACTED&page=1'", "c1"},
        {"--url and bearer tokens", "curl --oauth2-bearer t0k --url 'h.test/?token=1'",
         "curl --oauth2-bearer REDACTED --url 'h.test/?token=REDACTED'", "t0k"},
        {"a cmd copy is written again for cmd",
         "curl ^\"https://h.test/?key=k^&q=1^\" ^\n  -H ^\"X-Key: ^%k^%^\"",
         "curl ^\"https://h.test/?key=REDACTED^&q=1^\" -H ^\"X-Key: REDACTED^\""},
        {"a PowerShell copy is written again for PowerShell",
         "curl.exe 'h.test' `\n  -H 'Authorization: it''s'",
         "curl.exe h.test -H 'Authorization: REDACTED'", "it's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = redactedCommandText(c.command);
        EXPECT_EQ(text, c.redacted);
        if (*c.secret != '\0') {
            EXPECT_EQ(text.find(c.secret), std::string::npos);
        }
        // The echoed command means the original request, redacted.
        EXPECT_EQ(secretsOf(redactedDraft(imported(text).draft)),
                  secretsOf(redactedDraft(imported(c.command).draft)))
            << text;
    }
}

TEST(RedactionTest, DraftKeepsWhatIsNotSecret) {
    const ParsedCurl parsed = imported(
        "curl -u me:pw --digest -H 'Accept: a/b' -F 'password=pw' -F 'name=n' "
        "'https://h.test/?q=1&token=t'");
    EXPECT_EQ(secretsOf(redactedDraft(parsed.draft)),
              "https://h.test/?q=1&token=REDACTED\n"
              "P[q][1]\nP[token][REDACTED]\n"
              "H[Accept][a/b]\n"
              "F[password][REDACTED]\nF[name][n]\n"
              "U[me][REDACTED]\n");
}

TEST(RedactionTest, SeveralCommandsKeepTheirSeparators) {
    EXPECT_EQ(redactedCommandText("curl -u a:b h.test && curl h.test/2;\ncurl -b 'k=v' h.test"),
              "curl -u a:REDACTED h.test && curl h.test/2;\ncurl -b k=REDACTED h.test");
}

TEST(RedactionTest, WarningsQuotingASecretAreMasked) {
    const std::string command =
        "curl --proxy-user me:hunter22 -x http://u:proxypass@p.test --pass s3cr3t "
        "--tlspassword s3cr3t --proxy-tlspassword hunter22 h.test";
    const ParsedCurl parsed = imported(command);
    const ParsedCurl shown = redacted(parsed, command);
    ASSERT_FALSE(shown.warnings.empty());
    for (const std::string& warning : shown.warnings) {
        EXPECT_EQ(warning.find("hunter22"), std::string::npos) << warning;
        EXPECT_EQ(warning.find("proxypass"), std::string::npos) << warning;
        EXPECT_EQ(warning.find("s3cr3t"), std::string::npos) << warning;
    }
    EXPECT_EQ(shown.warnings.size(), parsed.warnings.size());
}

}  // namespace
}  // namespace sablewick

// EnvironmentTest.cpp: the environment variables that choose whom a run trusts.
#include "app/RunSablewick.h"

#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using sablewick::test::Outcome;
using sablewick::test::RunOptions;

// A directory that holds `certificate` under its subject's hash, as SSL_CERT_DIR
// directories do.
std::string hashedDirectoryWith(const sablewick::test::TempDir& dir,
                                const std::string& certificate) {
    // PEM_read_X509 reads from an open FILE and returns a new X509 that the caller owns, so both
    // handles are released here, the file as soon as it has been parsed.
    FILE* file = std::fopen(certificate.c_str(), "r");
    EXPECT_NE(file, nullptr);
    X509* parsed = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    EXPECT_NE(parsed, nullptr);
    // OpenSSL finds a certificate in such a directory by file name alone: the subject hash as
    // eight lowercase hex digits, then a counter that starts at 0. A hash of 0x1a2b3c must give
    // "001a2b3c.0"; without the zero padding the lookup would miss it.
    const std::string name = fmt::format("{:08x}.0", X509_subject_name_hash(parsed));
    X509_free(parsed);
    std::filesystem::create_directory(dir.path() + "/certs");
    std::filesystem::copy_file(certificate, dir.path() + "/certs/" + name);
    return dir.path() + "/certs";
}

TEST(EnvironmentTest, CertificateAuthoritiesComeFromTheEnvironmentAsCurlReadsThem) {
    sablewick::test::LoopbackServer server(
        sablewick::test::LoopbackServer::Security::selfSignedTLS);
    server.routes().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    server.start();
    const std::string certificate = sablewick::test::selfSignedCertificatePath();
    sablewick::test::TempDir dir;
    const std::string directory = hashedDirectoryWith(dir, certificate);
    // Nothing creates this file, so a run pointed at it has no authorities to load.
    const std::string missing = dir.path() + "/missing.pem";
    struct Case {
        const char* name;
        std::string bundle, file, certDirectory;
        bool trusted;
    };
    // An empty string stands for an unset variable. In the last case the file and the directory
    // would each be enough for trust, so a run that fell back to either after the missing bundle
    // would succeed and fail the test.
    const Case cases[] = {
        {"nothing set: the system's authorities", "", "", "", false},
        {"CURL_CA_BUNDLE", certificate, "", "", true},
        {"SSL_CERT_FILE", "", certificate, "", true},
        {"SSL_CERT_DIR", "", "", directory, true},
        {"CURL_CA_BUNDLE comes first", missing, certificate, directory, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        const auto setOrUnset = [](const std::string& value) {
            return value.empty() ? std::nullopt : std::optional<std::string>(value);
        };
        // Every case states all three variables, so a value left from another case or from the
        // machine running the tests can't decide the result.
        options.environment = {{"CURL_CA_BUNDLE", setOrUnset(c.bundle)},
                               {"SSL_CERT_FILE", setOrUnset(c.file)},
                               {"SSL_CERT_DIR", setOrUnset(c.certDirectory)}};
        const Outcome outcome =
            sablewick::test::runSablewickWith({"run", "curl " + server.url("/")}, options);
        EXPECT_EQ(outcome.status, c.trusted ? 0 : 1) << outcome.err;
        // Status 1 alone could also come from a refused connection; the word in the message ties
        // the failure to the certificate check.
        if (!c.trusted) {
            EXPECT_NE(outcome.err.find("certificate"), std::string::npos) << outcome.err;
        }
    }
}

}  // namespace

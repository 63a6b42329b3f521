// CommandFilesTest.cpp: the files a command names, read only when the user allows it.
#include "curl_import/CommandFiles.h"
#include "curl_import/CurlImport.h"

#include "support/TempDir.h"
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sablewick {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;
using Warnings = std::vector<std::string>;

Rows rowsOf(const std::vector<KeyValue>& rows) {
    Rows out;
    for (const KeyValue& row : rows) {
        out.emplace_back(row.key, row.value);
    }
    return out;
}

// `command` with each "DIR" replaced by the directory's path.
std::string inDirectory(std::string command, const std::string& dir) {
    for (std::size_t at = command.find("DIR"); at != std::string::npos;
         at = command.find("DIR", at + dir.size())) {
        command.replace(at, 3, dir);
    }
    return command;
}

constexpr std::string_view formType = "application/x-www-form-urlencoded";

TEST(CommandFilesTest, AllowedFilesAreReadAsCurlReadsThem) {
    test::TempDir dir;
    dir.write("body.txt", "a=1\r\nb=2\n");
    dir.write("doc.json", "{\"a\":1}\n");
    dir.write("text.txt", "h\xC3\xA9llo & bye\n");
    dir.write("up load.bin", std::string("\x00\x01z", 3));
    dir.write("headers.txt", "X-A: 1\r\n\r\nX-B: two\nX-Empty;\n");
    struct Case {
        const char* name;
        std::string command;
        std::string method;
        std::string url;
        std::string body;
        Rows headers;
        Warnings warnings = {};
    };
    const std::vector<Case> cases = {
        {"-d drops line breaks",
         "curl -d @DIR/body.txt -d c=3 h.test",
         "POST",
         "http://h.test",
         "a=1b=2&c=3",
         {{"Content-Type", std::string(formType)}}},
        {"--data-binary keeps every byte",
         "curl --data-binary @DIR/body.txt h.test",
         "POST",
         "http://h.test",
         "a=1\r\nb=2\n",
         {{"Content-Type", std::string(formType)}}},
        {"--json reads a JSON file",
         "curl --json @DIR/doc.json h.test",
         "POST",
         "http://h.test",
         "{\n  \"a\": 1\n}",
         {{"Content-Type", "application/json"}, {"Accept", "application/json"}}},
        {"--data-urlencode name@file encodes the content",
         "curl --data-urlencode msg@DIR/text.txt --data-urlencode @DIR/text.txt h.test",
         "POST",
         "http://h.test",
         "msg=h%C3%A9llo+%26+bye%0A&h%C3%A9llo+%26+bye%0A",
         {{"Content-Type", std::string(formType)}}},
        {"--url-query name@file joins the query before the fragment",
         "curl --url-query q@DIR/text.txt 'h.test/p?x=1#f'",
         "GET",
         "http://h.test/p?x=1&q=h%C3%A9llo+%26+bye%0A#f",
         "",
         {}},
        {"-T sends the bytes with PUT under the file's name",
         "curl -T 'DIR/up load.bin' h.test/dir/",
         "PUT",
         "http://h.test/dir/up%20load.bin",
         std::string("\x00\x01z", 3),
         {}},
        {"-T keeps a URL that names a file",
         "curl -T 'DIR/up load.bin' 'h.test/x?y=1'",
         "PUT",
         "http://h.test/x?y=1",
         std::string("\x00\x01z", 3),
         {}},
        {"-T to a bare host",
         "curl -T 'DIR/up load.bin' h.test",
         "PUT",
         "http://h.test/up%20load.bin",
         std::string("\x00\x01z", 3),
         {}},
        {"-T wins over data, which is named",
         "curl -d a=1 -T 'DIR/up load.bin' h.test/f",
         "PUT",
         "http://h.test/f",
         std::string("\x00\x01z", 3),
         {},
         {"Ignored the data and form options: -T sends the file, and a request has one body."}},
        {"-H @file gives a row per line",
         "curl -H 'X-0: a' -H @DIR/headers.txt h.test",
         "GET",
         "http://h.test",
         "",
         {{"X-0", "a"}, {"X-A", "1"}, {"X-B", "two"}, {"X-Empty", ""}}},
        {"standard input is never read",
         "curl -d @- -H @- h.test",
         "POST",
         "http://h.test",
         "@-",
         {{"Content-Type", std::string(formType)}},
         {"Sent \u201C@-\u201D as written: -d reads it from standard input, which Sablewick "
          "doesn't read.",
          "Sent \u201C@-\u201D as written: -H reads it from standard input, which Sablewick "
          "doesn't read."}},
        {"--data-raw never reads",
         "curl --data-raw @DIR/missing h.test",
         "POST",
         "http://h.test",
         "@DIR/missing",
         {{"Content-Type", std::string(formType)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed =
            parseCurlCommand(inDirectory(c.command, dir.path()), ImportOptions{.allowFiles = true});
        ASSERT_TRUE(parsed.has_value()) << message(parsed.error());
        EXPECT_EQ(parsed->draft.method, c.method);
        EXPECT_EQ(parsed->draft.url, c.url);
        EXPECT_EQ(parsed->draft.rawBody, inDirectory(c.body, dir.path()));
        EXPECT_EQ(rowsOf(parsed->draft.headers), c.headers);
        EXPECT_EQ(parsed->warnings, c.warnings);
    }
}

TEST(CommandFilesTest, WithoutPermissionEachFileIsNamedInAWarning) {
    struct Case {
        const char* command;
        std::string warning;
    };
    const std::vector<Case> cases = {
        {"curl -H @h.txt h.test",
         "Headers are read from file \u201Ch.txt\u201D, which isn't supported. Run with "
         "--allow-files to read it."},
        {"curl --json @b.json h.test",
         "Body is read from file \u201C"
         "b.json\u201D \u2014 paste the file's content into the Body tab. Run with --allow-files "
         "to read it."},
        {"curl --url-query q@f h.test",
         "Sent \u201Cq@f\u201D as written: --url-query reads the file after \u201C@\u201D. Run "
         "with --allow-files to read it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        auto parsed = parseCurlCommand(c.command);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->warnings, Warnings{c.warning});
    }
    // Text that only looks like a file reference is not one.
    auto plain = parseCurlCommand("curl --data-urlencode 'mail=a@b.test' --url-query +@x h.test");
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->warnings, Warnings{});
    EXPECT_EQ(plain->draft.url, "http://h.test?@x");
}

// A form field that sends a file reads it when the request goes out: without
// permission the field is left out (kept, disabled), and each file is named.
TEST(CommandFilesTest, FormFilesAreSentOnlyWithPermission) {
    const std::string command =
        "curl -F 'key=@~/.ssh/id_rsa' -F 'k=<notes.txt' -F 'a=b' --form-string 's=@x' h.test";
    auto withheld = parseCurlCommand(command);
    ASSERT_TRUE(withheld.has_value());
    EXPECT_EQ(withheld->warnings,
              (Warnings{"Left out form field \u201Ckey\u201D: it sends file "
                        "\u201C~/.ssh/id_rsa\u201D. Run with --allow-files to read it.",
                        "Left out form field \u201Ck\u201D: it sends file \u201Cnotes.txt\u201D. "
                        "Run with --allow-files to read it."}));
    std::vector<std::pair<std::string, bool>> enabled;
    for (const FormField& field : withheld->draft.formFields) {
        enabled.emplace_back(field.name, field.enabled);
    }
    EXPECT_EQ(enabled, (std::vector<std::pair<std::string, bool>>{
                           {"key", false}, {"k", false}, {"a", true}, {"s", true}}));

    // "<path" is a text field whose text the import reads from the file.
    test::TempDir dir;
    std::string allowedCommand = command;
    allowedCommand.replace(allowedCommand.find("notes.txt"), 9, dir.write("notes.txt", "n"));
    auto allowed = parseCurlCommand(allowedCommand, ImportOptions{.allowFiles = true});
    ASSERT_TRUE(allowed.has_value());
    EXPECT_EQ(allowed->warnings, Warnings{});
    for (const FormField& field : allowed->draft.formFields) {
        EXPECT_TRUE(field.enabled) << field.name;
    }
}

// What a host asks about before allowing files: every file any option names, in
// order, across the requests of a paste, none of them read.
TEST(CommandFilesTest, TheFilesACommandWouldReadAreListed) {
    const std::vector<NamedLocalFile> files = localFilesNamed(
        "curl -d @body.json -H @h.txt -b jar.txt -b 'a=1' h.test --url-query q@f\n"
        "curl -T up.bin -F 'f=@~/.ssh/id_rsa;type=text/plain' --data-urlencode n@u.txt "
        "-d @- --data-raw @raw h.test");
    EXPECT_EQ(files, (std::vector<NamedLocalFile>{{"-d", "body.json"},
                                                  {"-H", "h.txt"},
                                                  {"-b", "jar.txt"},
                                                  {"--url-query", "f"},
                                                  {"-T", "up.bin"},
                                                  {"-F", "~/.ssh/id_rsa"},
                                                  {"--data-urlencode", "u.txt"}}));
    EXPECT_EQ(localFilesNamed("curl h.test"), std::vector<NamedLocalFile>{});
    EXPECT_EQ(localFilesNamed("not a command @x"), std::vector<NamedLocalFile>{});
}

TEST(CommandFilesTest, AFileThatCannotBeReadFailsTheImportNamingIt) {
    test::TempDir dir;
    dir.write("ok.txt", "x");
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = dir.write("large.bin", "");
    ASSERT_EQ(::truncate(large.c_str(), (std::int64_t{64} << 20) + 1), 0);
    const std::string locked = dir.write("locked.txt", "x");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    struct Case {
        std::string command;
        std::string option;
        std::string path;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"curl -d @DIR/missing h.test", "-d", "DIR/missing", "it doesn't exist."},
        {"curl -T DIR h.test", "-T", "DIR", "it isn't a regular file."},
        {"curl -H @DIR/fifo h.test", "-H", "DIR/fifo", "it isn't a regular file."},
        {"curl -b DIR/large.bin h.test", "-b", "DIR/large.bin", "it is larger than 64 MiB."},
        {"curl --url-query q@DIR/ok.txt/x h.test", "--url-query", "DIR/ok.txt/x",
         "it doesn't exist."},
        // The first request of a paste is fine; the second fails the whole paste.
        {"curl -d @DIR/ok.txt h.test\ncurl --data-binary @DIR/missing h.test", "--data-binary",
         "DIR/missing", "it doesn't exist."},
    };
    if (::geteuid() != 0) {  // root reads any file
        cases.push_back({"curl --data-urlencode n@DIR/locked.txt h.test", "--data-urlencode",
                         "DIR/locked.txt", "it can't be opened (Permission denied)."});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        auto parsed = parseCurlCommands(inDirectory(c.command, dir.path()),
                                        ImportOptions{.allowFiles = true});
        ASSERT_FALSE(parsed.has_value());
        const std::string path = inDirectory(c.path, dir.path());
        EXPECT_EQ(parsed.error(), CurlParseError(c.option, path, c.reason));
        EXPECT_EQ(caseName(parsed.error()), "unreadableFile");
        EXPECT_EQ(message(parsed.error()), "Couldn't read the file \u201C" + path + "\u201D that " +
                                               c.option + " names: " + c.reason);
    }
}

TEST(CommandFilesTest, ACookieFileGivesTheCookiesOfTheRequestsAddress) {
    // Fields: domain, subdomains, path, secure, expires, name, value.
    const std::string file =
        "# Netscape HTTP Cookie File\n"
        "api.h.test\tFALSE\t/\tFALSE\t0\texact\t1\n"
        ".h.test\tTRUE\t/\tFALSE\t0\tparent\t2\n"
        "h.test\tFALSE\t/\tFALSE\t0\tother-host\t3\n"
        "#HttpOnly_api.h.test\tFALSE\t/v1\tFALSE\t0\thttponly\t4\n"
        "api.h.test\tFALSE\t/v1/x\tFALSE\t0\tdeeper-path\t5\n"
        "api.h.test\tFALSE\t/v\tFALSE\t0\tnot-a-path-prefix\t6\n"
        "api.h.test\tFALSE\t/\tTRUE\t0\tsecure\t7\n"
        "api.h.test\tFALSE\t/\tFALSE\t1000\texpired\t8\n"
        "api.h.test\tFALSE\t/\tFALSE\t9000000000\tlater\t9\r\n"
        "malformed line\n"
        "xapi.h.test\tTRUE\t/\tFALSE\t0\tsuffix-not-at-dot\t10\n";
    const std::int64_t now = 2'000'000'000;
    EXPECT_EQ(matchingCookies(file, "http://API.h.test:8080/v1/items?q=1", now),
              "exact=1; parent=2; httponly=4; later=9");
    EXPECT_EQ(matchingCookies(file, "https://user@api.h.test/v1/x/y", now),
              "exact=1; parent=2; httponly=4; deeper-path=5; secure=7; later=9");
    EXPECT_EQ(matchingCookies(file, "http://elsewhere.test/", now), "");

    test::TempDir dir;
    dir.write("cookies.txt", file);
    auto parsed = parseCurlCommand(
        inDirectory("curl -b 'a=0' -b DIR/cookies.txt https://api.h.test/", dir.path()),
        ImportOptions{.allowFiles = true});
    ASSERT_TRUE(parsed.has_value());
    // The file goes to libcurl's cookie engine when the request is sent (the wire
    // tests compare what it sends with curl); the pairs stay a row.
    EXPECT_EQ(rowsOf(parsed->draft.headers), (Rows{{"Cookie", "a=0"}}));
    EXPECT_EQ(parsed->draft.transferOptions,
              (std::vector<TransferOption>{{"--cookie", dir.path() + "/cookies.txt"}}));
    EXPECT_TRUE(parsed->warnings.empty());
}

}  // namespace
}  // namespace sablewick

// CurlImportTest.cpp: the option interpreter, from command text to draft and warnings.
#include "curl_import/CommandTokenizer.h"
#include "curl_import/CurlImport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace sablewick {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;
using Warnings = std::vector<std::string>;

// Default options are used, so files are not allowed. That is why the warnings expected below tell
// the user to run with --allow-files.
ParsedCurl imported(std::string_view command) {
    auto parsed = parseCurlCommand(command);
    if (!parsed) {
        // A failed import is recorded as a failure and an empty result is returned, so the
        // caller's checks still run. Tests that expect an error call parseCurlCommand themselves.
        ADD_FAILURE() << "import failed: " << caseName(parsed.error());
        return {};
    }
    return *std::move(parsed);
}

// Rows are reduced to key and value, in order. Whether a row is enabled is lost here, so tests
// about removed fields collect that flag themselves.
Rows rowsOf(const std::vector<KeyValue>& rows) {
    Rows out;
    for (const KeyValue& row : rows) {
        out.emplace_back(row.key, row.value);
    }
    return out;
}

// Warnings are compared as a whole list, in order and word for word, so an unexpected extra
// warning fails a case just as a missing one does.
TEST(CurlImportTest, MethodURLAndWarnings) {
    struct Case {
        const char* name;
        std::string_view command;
        std::string_view method;
        std::string_view url;
        Warnings warnings;
    };
    // An explicit -X wins over the method that -T or -I implies, whichever comes first, and the
    // last of several -X counts. In "-abc", a is unknown and gets a warning, then b takes the rest
    // of the word, "c", as its value; without a "=" that is read as a cookie file's name. In
    // "--frobnicate 3" the URL is already known, so the 3 can only be an extra argument.
    const Case cases[] = {
        {"plain GET", "curl h.test", "GET", "http://h.test", {}},
        {"method upper-cased, query kept",
         "curl -X post 'h.test/a?x=1&y=2'",
         "POST",
         "http://h.test/a?x=1&y=2",
         {}},
        {"full Unicode upper-casing", "curl -X \u00DF h.test", "SS", "http://h.test", {}},
        {"grouped option with attached value", "curl -XPUT h.test", "PUT", "http://h.test", {}},
        {"later -X wins", "curl -X PUT -X patch h.test", "PATCH", "http://h.test", {}},
        {"skipped flags, no warning",
         "curl -sSL -H 'Accept: text/html' h.test",
         "GET",
         "http://h.test",
         {}},
        {"-T implies PUT",
         "curl -T file.bin h.test",
         "PUT",
         "http://h.test",
         {"Uploading file \u201Cfile.bin\u201D with -T isn't supported. Use the Body tab "
          "instead. Run with --allow-files to read it."}},
        {"-T keeps an explicit method",
         "curl -X POST --upload-file f h.test",
         "POST",
         "http://h.test",
         {"Uploading file \u201C"
          "f\u201D with -T isn't supported. Use the Body tab instead. Run with "
          "--allow-files to read it."}},
        {"-X after -T replaces PUT",
         "curl -T f -X patch h.test",
         "PATCH",
         "http://h.test",
         {"Uploading file \u201C"
          "f\u201D with -T isn't supported. Use the Body tab instead. Run with "
          "--allow-files to read it."}},
        {"-T at the end", "curl h.test -T", "PUT", "http://h.test", {}},
        {"-I gives HEAD", "curl -I h.test", "HEAD", "http://h.test", {}},
        {"-X beats -I", "curl -I -X GET h.test", "GET", "http://h.test", {}},
        {"-G without data", "curl -G h.test", "GET", "http://h.test", {}},
        {"output option with value",
         "curl -o out.json h.test",
         "GET",
         "http://h.test",
         {"Ignored -o \u201Cout.json\u201D: the response is shown, not saved to a file; use "
          "Sablewick's --output FILE to save the body."}},
        {"output option at the end",
         "curl h.test -o",
         "GET",
         "http://h.test",
         {"Ignored -o: the response is shown, not saved to a file; use Sablewick's --output "
          "FILE to save the body."}},
        {"long output option",
         "curl --output out.json h.test",
         "GET",
         "http://h.test",
         {"Ignored --output \u201Cout.json\u201D: the response is shown, not saved to a file; "
          "use Sablewick's --output FILE to save the body."}},
        {"--connect-timeout is skipped",
         "curl --connect-timeout 5 h.test",
         "GET",
         "http://h.test",
         {}},
        {"unknown option",
         "curl h.test --frobnicate",
         "GET",
         "http://h.test",
         {"Ignored option --frobnicate."}},
        {"unknown option after the URL, with what may be its value",
         "curl h.test --frobnicate 3",
         "GET",
         "http://h.test",
         {"Ignored option --frobnicate.", "Ignored extra argument \u201C3\u201D."}},
        {"extra positional word",
         "curl a.test b.test",
         "GET",
         "http://a.test",
         {"Ignored extra argument \u201C"
          "b.test\u201D."}},
        {"long option with = takes what follows as its value",
         "curl --data=x h.test",
         "POST",
         "http://h.test",
         {}},
        {"a flag with = is no option",
         "curl h.test --insecure=1",
         "GET",
         "http://h.test",
         {"Ignored option --insecure=1."}},
        {"--url then positional",
         "curl --url a.test b.test",
         "GET",
         "http://a.test",
         {"Ignored extra argument \u201C"
          "b.test\u201D."}},
        {"--url replaces the positional URL",
         "curl b.test --url a.test",
         "GET",
         "http://a.test",
         {}},
        {"letter case of curl", "Curl.Exe h.test", "GET", "http://h.test", {}},
        {"quoted curl", "'CURL' h.test", "GET", "http://h.test", {}},
        {"scheme kept", "curl ftp://h.test", "GET", "ftp://h.test", {}},
        {"\"://\" anywhere counts as a scheme",
         "curl 'h.test/?u=http://x'",
         "GET",
         "h.test/?u=http://x",
         {}},
        {"scheme added with a port", "curl h.test:8080/x", "GET", "http://h.test:8080/x", {}},
        {"dash alone is a URL", "curl -", "GET", "http://-", {}},
        {"URL trimmed of spaces and tabs", "curl $'\\t h.test '", "GET", "http://h.test", {}},
        {"unknown letters and the value of b",
         "curl -abc h.test",
         "GET",
         "http://h.test",
         {"Ignored option -a.",
          "Cookies are read from file \u201C"
          "c\u201D, which isn't supported. Add a Cookie "
          "header instead. Run with --allow-files to read it."}},
        {"value letter at a group's end takes the next word",
         "curl -sX put h.test",
         "PUT",
         "http://h.test",
         {}},
        {"group at the end without a value", "curl h.test -sX", "GET", "http://h.test", {}},
        {"two-character word is never split",
         "curl h.test -\u00E9",
         "GET",
         "http://h.test",
         {"Ignored option -\u00E9."}},
        {"ill-formed UTF-8 read as U+FFFD", "curl h.test/\xFF", "GET", "http://h.test/\uFFFD", {}},
        {"a blank after a continuation", "curl h.test \\ \n  -X PUT", "PUT", "http://h.test", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each command is parsed once and its method, URL and warnings are checked together, so a
        // failing case shows at once which of the three went wrong.
        const ParsedCurl parsed = imported(c.command);
        EXPECT_EQ(parsed.draft.method, c.method);
        EXPECT_EQ(parsed.draft.url, c.url);
        EXPECT_EQ(parsed.warnings, c.warnings);
    }
}

TEST(CurlImportTest, HeaderAndCredentialOptions) {
    struct Case {
        const char* name;
        std::string_view command;
        Rows headers;
    };
    const Case cases[] = {
        {"name and value trimmed", "curl -H ' Name :  value\t' h.test", {{"Name", "value"}}},
        {"value keeps later colons", "curl -H 'a: b: c' h.test", {{"a", "b: c"}}},
        {"empty name allowed", "curl -H ': v' h.test", {{"", "v"}}},
        {"semicolon form gives an empty value", "curl -H 'X-Empty;' h.test", {{"X-Empty", ""}}},
        {"line without colon or semicolon", "curl -H 'junk' h.test", {}},
        {"value that looks like an option", "curl -H -v h.test", {}},
        {"-H rows are appended, never merged",
         "curl -H 'A: 1' -H 'a: 2' h.test",
         {{"A", "1"}, {"a", "2"}}},
        {"value letter at a group's end", "curl -LH 'Accept: x' h.test", {{"Accept", "x"}}},
        {"user and password",
         "curl -u user:pa:ss h.test",
         {{"Authorization", "Basic dXNlcjpwYTpzcw=="}}},
        {"user alone, no colon added",
         "curl --user user h.test",
         {{"Authorization", "Basic dXNlcg=="}}},
        {"user in UTF-8", "curl -u \u00E9 h.test", {{"Authorization", "Basic w6k="}}},
        {"bearer then -H",
         "curl --oauth2-bearer tok -H 'authorization: other' h.test",
         {{"Authorization", "Bearer tok"}, {"authorization", "other"}}},
        {"-H then bearer",
         "curl -H 'authorization: other' --oauth2-bearer tok h.test",
         {{"authorization", "Bearer tok"}}},
        // curl sends a -H field in place of -A's and -e's, wherever it stands.
        {"-H before -A wins", "curl -H 'User-Agent: y' -A x h.test", {{"User-Agent", "y"}}},
        {"-H after -A wins", "curl -A x -H 'User-Agent: y' h.test", {{"User-Agent", "y"}}},
        {"-H after -e wins", "curl -e http://r.test -H 'referer: y' h.test", {{"referer", "y"}}},
        {"referer", "curl -e http://r.test h.test", {{"Referer", "http://r.test"}}},
        {"cookie text", "curl -b 'a=1; b=2' h.test", {{"Cookie", "a=1; b=2"}}},
        {"cookie file", "curl -b cookies.txt h.test", {}},
        {"only the first row of a name is set",
         "curl -H 'cookie: a' -H 'Cookie: b' -b c=1 -A x -A y h.test",
         {{"cookie", "c=1"}, {"Cookie", "b"}, {"User-Agent", "y"}}},
        // Field names are ASCII tokens: only A-Z and a-z fold, so a Kelvin sign is
        // not a K, and the name is another field.
        {"only ASCII letters fold in names",
         "curl -H 'Coo\u212Aie: a' -H 'COOKIE: b' -b c=1 h.test",
         {{"Coo\u212Aie", "a"}, {"COOKIE", "c=1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rowsOf(imported(c.command).draft.headers), c.headers);
    }
    // A -b value without "=" names a file, as in curl. The table shows that it adds no row; the
    // warning checked here is what tells the user that cookies are absent.
    EXPECT_EQ(imported("curl -b cookies.txt h.test").warnings,
              Warnings{"Cookies are read from file \u201C"
                       "cookies.txt\u201D, which isn't "
                       "supported. Add a Cookie header instead. Run with --allow-files to "
                       "read it."});
}

// The fields as curl sends them: "Name:" removes a field (a disabled row with no value),
// "Name;" sends it empty, an empty -A or -e removes theirs, --compressed asks for curl's
// list unless the command writes the field.
TEST(CurlImportTest, FieldsThatRemoveOrAskAsCurlDoes) {
    using Flagged = std::vector<std::tuple<std::string, std::string, bool>>;
    struct Case {
        std::string_view command;
        Flagged headers;
    };
    // A removed field and an empty one have the same empty value and differ only in the flag. A
    // removal also counts as the command writing the field: after "Accept-Encoding:", --compressed
    // adds no list, and after "Content-Type:" no type is inferred from -d. Where -H gives a value,
    // it holds on either side of --compressed.
    const Case cases[] = {
        {"curl -H 'Expect:' -H 'X-Empty;' h.test", {{"Expect", "", false}, {"X-Empty", "", true}}},
        {"curl -H 'Host:   ' h.test", {{"Host", "", false}}},
        {"curl -A '' -e '' h.test", {{"User-Agent", "", false}, {"Referer", "", false}}},
        {"curl --compressed h.test", {{"Accept-Encoding", "deflate, gzip, br, zstd", true}}},
        {"curl --compressed -H 'accept-encoding: br' h.test", {{"accept-encoding", "br", true}}},
        {"curl -H 'Accept-Encoding:' --compressed h.test", {{"Accept-Encoding", "", false}}},
        {"curl --compressed --no-compressed h.test", {}},
        // A removed Content-Type is not inferred back.
        {"curl -H 'Content-Type:' -d a=1 h.test", {{"Content-Type", "", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Flagged headers;
        for (const KeyValue& row : imported(c.command).draft.headers) {
            // The enabled flag is collected with key and value here, since rowsOf would drop the
            // one thing that tells the first two rows of the table apart.
            headers.emplace_back(row.key, row.value, row.enabled);
        }
        EXPECT_EQ(headers, c.headers);
    }
}

// The body that is sent is the command's, byte for byte; the one shown is re-indented.
TEST(CurlImportTest, BodyAsWrittenForSending) {
    const std::string_view command =
        "curl -H 'Content-Type: application/json' -d '{\"a\":1}' h.test";
    // With default options the JSON body is laid out anew with two blanks of indentation: the 7
    // characters of {"a":1} become three lines.
    EXPECT_EQ(imported(command).draft.rawBody, "{\n  \"a\": 1\n}");
    auto sent = parseCurlCommand(command, ImportOptions{.bodyAsWritten = true});
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->draft.rawBody, "{\"a\":1}");
    // No Content-Type is given this time. The type has to be inferred from the text being JSON,
    // and that look at the body must not change how it is written: the blank after the comma
    // stays.
    auto inferred =
        parseCurlCommand("curl -d '[1, 2]' h.test", ImportOptions{.bodyAsWritten = true});
    ASSERT_TRUE(inferred.has_value());
    EXPECT_EQ(inferred->draft.rawBody, "[1, 2]");
    // Without the inference, -d would leave the form type application/x-www-form-urlencoded, as it
    // does for text that isn't JSON.
    EXPECT_EQ(declaredContentType(inferred->draft), "application/json");
}

// Everything the draft and the warnings say, without the random row ids.
std::string summaryOf(const ParsedCurl& parsed) {
    // The summary is made to compare two imports with each other, not with a fixed text, so its
    // format is free to change. A field that options can set should be added to it, or the two
    // imports could differ there unseen.
    const RequestDraft& d = parsed.draft;
    std::string out = d.method + " " + d.url + " body=" + d.rawBody +
                      " mode=" + std::string(rawValue(d.bodyMode)) +
                      " timeout=" + std::to_string(d.timeout) +
                      " redirects=" + std::to_string(d.followRedirects) +
                      " insecure=" + std::to_string(d.allowInsecure);
    for (const KeyValue& row : d.headers) {
        out += " header=" + row.key + ":" + row.value;
    }
    for (const FormField& row : d.formFields) {
        out += " form=" + row.name + ":" + row.value + (row.isFile ? "(file)" : "");
    }
    // Warnings belong to the comparison because two spellings of a command should be reported in
    // the same words, not just give the same request.
    for (const std::string& warning : parsed.warnings) {
        out += " warning=" + warning;
    }
    return out;
}

// The short options that take a value, as curl's own manual lists them, among
// those the importer knows (handled or skipped with their value).
constexpr std::string_view curlValueLetters = "AbCcDdEeFHKmoPQrTtUuwXxYyz";

// A group is walked flag by flag without building its word list; it must act
// exactly as the separate words would, for every letter, with the value attached
// or in the next word.
TEST(CurlImportTest, GroupedFlagsActAsSeparateWords) {
    // The 63 flags are the letters in both cases, the digits and "#". Letters that curl doesn't
    // know are meant to be among them, since an unknown flag has to act the same in a group too.
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789#";
    for (const char letter : letters) {
        const std::string flag(1, letter);
        SCOPED_TRACE(flag);
        // The URL comes first on purpose. An unknown flag before the URL could be refused, and a
        // flag without a value would leave "a=1" to become the URL; here it is only an extra
        // argument with a warning.
        const std::string separate = "curl h.test -v -" + flag + " a=1";
        EXPECT_EQ(summaryOf(imported("curl h.test -v" + flag + " a=1")),
                  summaryOf(imported(separate)));
        // The attached form is tried only for letters that take a value. For d, "-vda=1" must
        // equal "-v -d a=1"; after a plain flag, the same characters would be read as further
        // flags.
        if (curlValueLetters.find(letter) != std::string_view::npos) {
            EXPECT_EQ(summaryOf(imported("curl h.test -v" + flag + "a=1")),
                      summaryOf(imported(separate)));
        }
    }
}

// An unknown non-ASCII letter is warned about and the group goes on after it: the
// warning's own character count must not disturb the walk over the group.
TEST(CurlImportTest, AnUnknownNonASCIILetterKeepsTheRestOfItsGroup) {
    const std::string_view commands[] = {"curl -\u00E9d a=1 h.test",
                                         "curl -s\u00E9\u00E9d a=1 h.test"};
    for (const std::string_view command : commands) {
        SCOPED_TRACE(command);
        const ParsedCurl parsed = imported(command);
        EXPECT_EQ(parsed.draft.method, "POST");
        EXPECT_EQ(parsed.draft.url, "http://h.test");
        EXPECT_EQ(parsed.draft.rawBody, "a=1");
    }
    const ParsedCurl head = imported("curl -\u00E9I x");
    EXPECT_EQ(head.draft.method, "HEAD");
    EXPECT_EQ(head.warnings, std::vector<std::string>{"Ignored option -\u00E9."});
}

// Options of curl that the request cannot carry take their value with them, as curl
// does, so that the value never becomes the URL; a warning names each. Those that
// change where or how the request goes say what happens instead.
TEST(CurlImportTest, EveryCurlOptionTakesItsOwnValue) {
    struct Case {
        std::string_view options;
        std::string warning;
    };
    // Where the request behaves differently from what the option asks, the warning says what is
    // done instead. Options without such an effect get the plain "Ignored option" with their
    // value.
    const Case cases[] = {
        {"--tls-max 1.2", "Ignored option --tls-max \u201C1.2\u201D."},
        {"--tftp-blksize 512", "Ignored option --tftp-blksize \u201C512\u201D."},
        {"--doh-url https://d.test/q",
         "Ignored --doh-url \u201Chttps://d.test/q\u201D: host names are resolved by the "
         "system's resolver."},
        {"--cacert ca.pem",
         "Ignored --cacert \u201Cca.pem\u201D: the server's certificate is checked against the "
         "system's trusted certificates. Run with --allow-files to read it."},
        {"--retry 3", "Ignored --retry \u201C3\u201D: the request is sent once, without retries."},
        {"-C 100", "Ignored -C \u201C100\u201D: the whole response is asked for."},
        {"--no-location", "Ignored --no-location: redirects are followed."},
    };
    for (const Case& c : cases) {
        // The option stands before both the header and the URL. If it left its value behind, "1.2"
        // would become the URL; if it took a word too many, the header or the URL would be lost.
        const std::string command = "curl " + std::string(c.options) +
                                    " -H 'Authorization: Bearer t' https://api.test/v1/me";
        SCOPED_TRACE(command);
        const ParsedCurl parsed = imported(command);
        EXPECT_EQ(parsed.draft.url, "https://api.test/v1/me");
        // One header shows that the option didn't take -H or its text for its own value.
        EXPECT_EQ(parsed.draft.headers.size(), 1u);
        EXPECT_EQ(parsed.warnings, std::vector<std::string>{c.warning});
    }
    // Options that libcurl carries out are kept for it, without a word.
    for (const std::string_view options :
         {"--noproxy '*'", "--max-filesize 10", "--speed-time 5", "--proxy1.0 p.test:1",
          "-x p.test:1", "--socks5-hostname s.test:1", "--connect-to a:1:b:2",
          "--pinnedpubkey sha256//x", "--proto =https", "--local-port 1000"}) {
        const std::string command = "curl " + std::string(options) + " https://api.test/v1/me";
        SCOPED_TRACE(command);
        const ParsedCurl parsed = imported(command);
        EXPECT_EQ(parsed.draft.url, "https://api.test/v1/me");
        // An option and its value make one entry, and it is kept even where the value looks odd,
        // such as "*" or "=https". The URL check before it shows that the value was not left over
        // as a word.
        EXPECT_EQ(parsed.draft.transferOptions.size(), 1u);
        EXPECT_EQ(parsed.warnings, std::vector<std::string>{});
    }
    // Options that concern only curl's own output pass without a word.
    EXPECT_EQ(imported("curl -sSv --compressed -w '%{http_code}' h.test").warnings,
              std::vector<std::string>{});
    // "--no-" undoes a yes/no option.
    EXPECT_FALSE(imported("curl -k --no-insecure h.test").draft.allowInsecure);
    // HEAD can't be settled for good when -I is read, since a later --no-head takes it back and
    // leaves the default method.
    EXPECT_EQ(imported("curl -I --no-head h.test").draft.method, "GET");
}

TEST(CurlImportTest, QueriesAndBodiesAsCurlBuildsThem) {
    struct Case {
        const char* name;
        std::string_view command;
        std::string_view url;
        std::string_view body;
        // The default lets cases that expect no warning leave the field out; they still check that
        // there is none.
        std::vector<std::string> warnings = {};
    };
    // In 'h.test/p?a=2#f?g' the fragment starts at the "#", so the "?" behind it doesn't count as
    // a query. The data q=1 joins a=2 with "&" and goes in before the "#". For --url-query, the
    // blank in "a=b c" becomes "+", while a leading "+" is dropped and the rest is used unchanged.
    // The two --json pieces form {"a":1} with nothing in between, which is then indented for
    // display.
    const Case cases[] = {
        {"-G data goes before the fragment", "curl -G -d q=1 'h.test/p#frag'",
         "http://h.test/p?q=1#frag", ""},
        {"-G data joins a query before the fragment", "curl -G -d q=1 'h.test/p?a=2#f?g'",
         "http://h.test/p?a=2&q=1#f?g", ""},
        {"--url-query encodes like --data-urlencode, + keeps as it is",
         "curl --url-query 'a=b c' --url-query '+x=%20&y' 'h.test/p?z=1#f'",
         "http://h.test/p?z=1&a=b+c&x=%20&y#f", ""},
        {"--url-query next to a body", "curl --url-query q=1 -d a=1 h.test", "http://h.test?q=1",
         "a=1"},
        {"--json pieces join with nothing between them", "curl --json '{\"a\":' --json '1}' h.test",
         "http://h.test", "{\n  \"a\": 1\n}"},
        {"-d pieces join with &", "curl -d a=1 -d b=2 h.test", "http://h.test", "a=1&b=2"},
        {"data next to a form is named",
         "curl -F f=1 -d b=2 -d c=3 h.test",
         "http://h.test",
         "",
         {"Ignored the data \u201Cb=2&c=3\u201D: a form is sent, and a request has one body."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedCurl parsed = imported(c.command);
        EXPECT_EQ(parsed.draft.url, c.url);
        EXPECT_EQ(parsed.draft.rawBody, c.body);
        EXPECT_EQ(parsed.warnings, c.warnings);
    }
}

// A scheme that answers the server's challenge takes the "-u" credentials; the
// password is then never sent as Basic. Basic alone stays an Authorization row.
TEST(CurlImportTest, AuthenticationSchemesOtherThanBasicGoToTheClient) {
    struct Case {
        std::string_view command;
        std::optional<Credentials> credentials;
        std::vector<std::pair<std::string, std::string>> headers;
    };
    // The first colon splits user from password, so "ada:a:b" gives the password "a:b". A lone ":"
    // gives empty credentials, which are still present, unlike --digest without -u, which gives
    // none. Two schemes together become "any". When --no-digest takes the only one back, the Basic
    // row returns: "YWRhOnM=" is "ada:s" in base64.
    const Case cases[] = {
        {"curl -u ada:s3cret --digest h.test",
         Credentials{AuthScheme::digest, "ada", "s3cret"},
         {}},
        {"curl --ntlm -u 'ada:a:b' h.test", Credentials{AuthScheme::ntlm, "ada", "a:b"}, {}},
        {"curl --negotiate -u : h.test", Credentials{AuthScheme::negotiate, "", ""}, {}},
        {"curl --anyauth -u ada h.test", Credentials{AuthScheme::any, "ada", ""}, {}},
        // Curl adds the schemes up, and with more than one waits for the challenge.
        {"curl -u ada:s --digest --basic h.test", Credentials{AuthScheme::any, "ada", "s"}, {}},
        {"curl -u ada:s --digest --no-digest h.test",
         std::nullopt,
         {{"Authorization", "Basic YWRhOnM="}}},
        {"curl --digest h.test", std::nullopt, {}},
        {"curl -A x -u ada:s --digest -H 'X: 1' h.test",
         Credentials{AuthScheme::digest, "ada", "s"},
         {{"User-Agent", "x"}, {"X", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const ParsedCurl parsed = imported(c.command);
        EXPECT_EQ(parsed.draft.credentials, c.credentials);
        std::vector<std::pair<std::string, std::string>> headers;
        for (const KeyValue& row : parsed.draft.headers) {
            headers.emplace_back(row.key, row.value);
        }
        // The header list shows that no Authorization row is left beside the credentials, and that
        // the other rows keep the order in which the command gives them.
        EXPECT_EQ(headers, c.headers);
        EXPECT_EQ(parsed.warnings, std::vector<std::string>{});
    }
}

TEST(CurlImportTest, AShellPromptBeforeCurlIsDroppedWithAWarning) {
    struct Case {
        std::string_view command;
        std::string warning;
    };
    // A one-character prompt is quoted in the warning. The PowerShell prompt is not, since it
    // contains the user's current folder.
    const Case cases[] = {
        {"$ curl h.test", "Ignored the shell prompt \u201C$\u201D before curl."},
        {"% curl h.test", "Ignored the shell prompt \u201C%\u201D before curl."},
        {"> curl.exe h.test", "Ignored the shell prompt \u201C>\u201D before curl."},
        {"PS C:\\Users\\me> curl.exe h.test", "Ignored the PowerShell prompt before curl."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const ParsedCurl parsed = imported(c.command);
        EXPECT_EQ(parsed.draft.url, "http://h.test");
        EXPECT_EQ(parsed.warnings, std::vector<std::string>{c.warning});
    }
    // Anything else before curl is still not curl.
    for (const std::string_view command : {"$ wget h.test", "sudo curl h.test", "$", "PS x> ls"}) {
        SCOPED_TRACE(command);
        // A prompt is dropped only when curl follows it. "$" alone has nothing after it, and
        // "sudo" is a command and not a prompt, so both are reported as not being curl.
        EXPECT_EQ(parseCurlCommand(command).error(), CurlParseError::notCurl);
    }
}

// Several commands in one paste are imported one by one, each with its own
// options and warnings: none of them changes another.
TEST(CurlImportTest, EachCommandOfAPasteIsItsOwnRequest) {
    // The paste has four curl commands, parted by a line break, "&&" and ";", but gives five
    // requests, because --next starts another request inside the last command.
    const auto requests = parseCurlCommands(
        "curl -X DELETE a.test/items/5 --frobnicate\n"
        "curl b.test -d x=1 && curl --upload-file f c.test; curl d.test --next -d q=1 e.test");
    ASSERT_TRUE(requests.has_value());
    struct Expected {
        std::string_view method;
        std::string_view url;
        std::string_view body;
        std::size_t warnings;
    };
    // The unknown option warns in the first request only, and the -T file in the third only. The
    // -d after --next belongs to e.test, so d.test stays a GET without a body.
    const Expected expected[] = {{"DELETE", "http://a.test/items/5", "", 1},
                                 {"POST", "http://b.test", "x=1", 0},
                                 {"PUT", "http://c.test", "", 1},
                                 {"GET", "http://d.test", "", 0},
                                 {"POST", "http://e.test", "q=1", 0}};
    // The loop below indexes both lists by the same number, so the test has to stop here when the
    // counts differ.
    ASSERT_EQ(requests->size(), std::size(expected));
    for (std::size_t i = 0; i < requests->size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*requests)[i].draft.method, expected[i].method);
        EXPECT_EQ((*requests)[i].draft.url, expected[i].url);
        EXPECT_EQ((*requests)[i].draft.rawBody, expected[i].body);
        EXPECT_EQ((*requests)[i].warnings.size(), expected[i].warnings);
    }
    // The stored text is the command alone, without the "&&" or the blanks around it.
    EXPECT_EQ((*requests)[1].command, "curl b.test -d x=1");
    // The two requests that --next separates come from one curl command, and both keep its full
    // text.
    EXPECT_EQ((*requests)[3].command, (*requests)[4].command);

    // The first request alone names the others in a warning.
    EXPECT_EQ(imported("curl a.test; curl b.test").warnings,
              std::vector<std::string>{"Ignored 1 more request after the first."});
    // One command that fails fails the paste; a pipeline is not curl.
    EXPECT_EQ(parseCurlCommands("curl a.test; curl").error(), CurlParseError::missingURL);
    EXPECT_EQ(parseCurlCommands("echo x | curl a.test").error(), CurlParseError::notCurl);
}

TEST(CurlImportTest, MaxTimeReadsAWholeNumber) {
    struct Case {
        std::string_view command;
        double timeout;
    };
    // The value has to read as a number from its first to its last character: "5s", " 5" and "1,5"
    // fail, while the exponent in 1e1 and the hexadecimal 0x10 count, giving 10 and 16. Zero means
    // no limit, as in curl, and so does a value that can't be read or is missing. A negative
    // number is kept as it is, and "-3" is taken as the value though it looks like an option.
    const Case cases[] = {
        {"curl -m 2.5 h.test", 2.5},
        {"curl --max-time 1e1 h.test", 10},
        {"curl -m5 h.test", 5},
        {"curl -m -3 h.test", -3},
        {"curl -m 0 h.test", INFINITY},
        {"curl -m 0x10 h.test", 16},
        {"curl -m abc h.test", INFINITY},
        {"curl -m ' 5' h.test", INFINITY},
        {"curl -m '5 ' h.test", INFINITY},
        {"curl -m 5s h.test", INFINITY},
        {"curl -m '' h.test", INFINITY},
        {"curl -m 1,5 h.test", INFINITY},
        {"curl -m inf h.test", INFINITY},
        {"curl h.test -m", INFINITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Infinity equals itself, so the cases without a limit can be compared like the others.
        EXPECT_EQ(imported(c.command).draft.timeout, c.timeout);
    }
    // NaN is unequal even to itself, so this case can't stand in the table and needs its own
    // check.
    EXPECT_TRUE(std::isnan(imported("curl -m nan h.test").draft.timeout));
}

TEST(CurlImportTest, SwitchesAndQueryParameters) {
    const ParsedCurl plain = imported("curl h.test");
    // Redirects are followed even without -L, unlike in curl, where it has to be asked for. That
    // is also why -L passes without a warning.
    EXPECT_TRUE(plain.draft.followRedirects);
    EXPECT_FALSE(plain.draft.allowInsecure);
    EXPECT_TRUE(plain.draft.headers.empty());
    EXPECT_TRUE(plain.draft.params.empty());
    EXPECT_EQ(plain.draft.bodyMode, BodyMode::noBody);

    // The switch is given twice, as the k in the group and in its long form. Repeating it neither
    // turns it off again nor causes a warning.
    const ParsedCurl switched = imported("curl -Lk --insecure 'h.test/a?x=1&y=2'");
    EXPECT_TRUE(switched.draft.allowInsecure);
    // The parameter rows are read from the URL's query, one for each name and value, in order. The
    // URL itself keeps its query as well.
    EXPECT_EQ(rowsOf(switched.draft.params), (Rows{{"x", "1"}, {"y", "2"}}));
    EXPECT_TRUE(switched.warnings.empty());
}

TEST(CurlImportTest, FailuresAndTheirMessages) {
    struct Case {
        std::string_view command;
        CurlParseError error;
    };
    // Quotes are checked before the command's name, so "wget 'h.test" is reported for its open
    // quote and not for being wget. A URL that is empty, or empty once trimmed, counts as missing.
    // The first word must be curl or curl.exe itself: a path in front, a further ending or an
    // empty first word makes it something else.
    const Case cases[] = {
        {"curl", CurlParseError::missingURL},
        {"curl -s", CurlParseError::missingURL},
        {"curl '  '", CurlParseError::missingURL},
        {"curl --url", CurlParseError::missingURL},
        {"curl --url '' -s", CurlParseError::missingURL},
        {"wget h.test", CurlParseError::notCurl},
        {"", CurlParseError::notCurl},
        {" \n\t ", CurlParseError::notCurl},
        {"'' curl h.test", CurlParseError::notCurl},
        {"/usr/bin/curl h.test", CurlParseError::notCurl},
        {"curl.exe.bak h.test", CurlParseError::notCurl},
        {"curl 'h.test", CurlParseError::unterminatedQuote},
        {"wget 'h.test", CurlParseError::unterminatedQuote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(parseCurlCommand(c.command).error(), c.error);
    }
    // The texts are what the user reads, so they are pinned exactly, curly quotes included. The
    // case name below is a separate, short form and is not meant as a sentence.
    EXPECT_EQ(message(CurlParseError::notCurl),
              "That doesn't look like a cURL command. It should start with \u201C"
              "curl\u201D.");
    EXPECT_EQ(message(CurlParseError::unterminatedQuote),
              "The cURL command has an unclosed quote.");
    EXPECT_EQ(message(CurlParseError::missingURL), "Couldn't find a URL in the cURL command.");
    EXPECT_EQ(caseName(CurlParseError::unterminatedQuote), "unterminatedQuote");
}

// Each position of one valid command is tried, which covers a stray quote between words, inside a
// word, next to another quote and at both ends.
TEST(CurlImportTest, AStrayQuoteAnywhereIsReportedNeverMisread) {
    // Only single quotes quote here, so one quote more or less anywhere leaves one open,
    // and a double quote breaks the command exactly where it is not inside one.
    const std::string command = "curl -X POST 'h.test/a b' -H 'A: b' --data-raw 'x=\"1\"'";
    // insideSingle[i]: whether a character inserted before position i lands inside a section.
    std::vector<bool> insideSingle(command.size() + 1, false);
    // Entry i + 1 flips when character i is a single quote. The first one is character 13, so
    // entry 13 is still false, as text inserted there lands before the quote, and entry 14 is
    // true. The list needs one entry more than the command has characters, for the position at its
    // end.
    for (std::size_t i = 0; i < command.size(); ++i) {
        insideSingle[i + 1] = command[i] == '\'' ? !insideSingle[i] : insideSingle[i];
    }
    ASSERT_TRUE(parseCurlCommand(command).has_value());
    // The bound is inclusive so that a quote added after the last character is tried too.
    for (std::size_t at = 0; at <= command.size(); ++at) {
        SCOPED_TRACE(at);
        std::string withSingle = command;
        withSingle.insert(at, 1, '\'');
        // The command has six single quotes in three pairs. A seventh shifts the pairing of those
        // after it and some quote stays open to the end, so no position may give a request.
        EXPECT_EQ(parseCurlCommand(withSingle).error(), CurlParseError::unterminatedQuote);

        std::string withDouble = command;
        withDouble.insert(at, 1, '"');
        const auto parsed = parseCurlCommand(withDouble);
        // Between single quotes a double quote is plain text and changes nothing but the value.
        // Anywhere else it opens a section of its own, which either runs to the end or closes at
        // the body's first double quote and leaves the second one open.
        if (insideSingle[at]) {
            EXPECT_TRUE(parsed.has_value());
        } else {
            EXPECT_EQ(parsed.error(), CurlParseError::unterminatedQuote);
        }
        if (at < command.size() && command[at] == '\'') {
            std::string without = command;
            // Taking one of the six away leaves an odd number again, so this must fail like the
            // added quote.
            without.erase(at, 1);
            EXPECT_EQ(parseCurlCommand(without).error(), CurlParseError::unterminatedQuote);
        }
    }
}

TEST(CurlImportTest, AVariableLeftInTheCommandIsSentAsWrittenAndNamed) {
    // Builds the warning expected for one reference, so that the cases only list which references
    // are named, and how they are spelled.
    const auto asWritten = [](std::string_view reference) {
        return "Sent \u201C" + std::string(reference) +
               "\u201D as written: the shell would have put the variable's value there. Use "
               "--env to take it from the environment.";
    };
    struct Case {
        const char* name;
        std::string_view command;
        Warnings warnings;
    };
    // Both variables occur twice in the first command but are named once each, in the order of
    // first use. TOKEN is quoted as "${TOKEN}", the way it was first written, though "$TOKEN"
    // follows. The caret before the line break marks the last command as a cmd copy, where "$A" is
    // ordinary text.
    const Case cases[] = {
        {"one per name, in order, first spelling",
         "curl \"$HOST/a\" -H \"Authorization: Bearer ${TOKEN}\" -d \"$TOKEN&$HOST\"",
         {asWritten("$HOST"), asWritten("${TOKEN}")}},
        {"single quotes and escapes mean no variable", "curl 'h.test/$A' -d \\$B -d \"\\$C\"", {}},
        {"a Windows copy is not searched", "curl.exe ^\n  -d \"$A\" h.test", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imported(c.command).warnings, c.warnings);
    }
    // The text stays as written.
    const ParsedCurl parsed = imported("curl h.test -H \"Authorization: Bearer $TOKEN\"");
    // A warning alone must not change the request: the header still holds the reference, letter
    // for letter.
    EXPECT_EQ(rowsOf(parsed.draft.headers), (Rows{{"Authorization", "Bearer $TOKEN"}}));

    // Each request of a paste names its own.
    auto requests = parseCurlCommands("curl $A/x --next $A/y -d $B; curl $A/z");
    ASSERT_TRUE(requests.has_value());
    ASSERT_EQ(requests->size(), 3U);
    // The rule of naming a variable once holds for a request and not for the paste. $A is used in
    // all three and is reported in each, also for the two that --next separates.
    EXPECT_EQ((*requests)[0].warnings, Warnings{asWritten("$A")});
    EXPECT_EQ((*requests)[1].warnings, (Warnings{asWritten("$A"), asWritten("$B")}));
    EXPECT_EQ((*requests)[2].warnings, Warnings{asWritten("$A")});
}

TEST(CurlImportTest, TheEnvironmentFillsInVariablesWhenAsked) {
    // The lookup is handed in, so the test doesn't depend on the variables of the process that
    // runs it.
    const ImportOptions options{
        .expandEnvironment = true,
        .environment = [](std::string_view name) -> std::optional<std::string> {
            if (name == "TOKEN") {
                // The value has what a shell would act on if it read it again: blanks, quotes,
                // another variable and a wildcard.
                return "a b \"c\" $HOME *";
            }
            if (name == "HOST") {
                return "h.test";
            }
            if (name == "EMPTY") {
                // A variable that is set but empty is different from one that isn't set. This one
                // is replaced by nothing and reported as put in; for the unset one the reference
                // stays in the text.
                return "";
            }
            return std::nullopt;
        }};
    auto parsed = parseCurlCommand(
        "$ curl \"$HOST/p\"$EMPTY -H \"Authorization: Bearer ${TOKEN}!\" -d x=$TOKEN$MISSING "
        "-d \"$MISSING\" -d '$HOST'",
        options);
    ASSERT_TRUE(parsed.has_value());
    // HOST gives "h.test" and EMPTY adds nothing to the end of the same word, so the word is still
    // one URL.
    EXPECT_EQ(parsed->draft.url, "http://h.test/p");
    // The value is text: no splitting, no quote removal, no second expansion.
    EXPECT_EQ(rowsOf(parsed->draft.headers),
              (Rows{{"Authorization", "Bearer a b \"c\" $HOME *!"},
                    {"Content-Type", "application/x-www-form-urlencoded"}}));
    // The three -d pieces are joined with "&". The first is "x=", the value of TOKEN and the unset
    // $MISSING as written; the second is $MISSING again; the third is $HOST, which single quotes
    // protect from being replaced.
    EXPECT_EQ(parsed->draft.rawBody, "x=a b \"c\" $HOME *$MISSING&$MISSING&$HOST");
    // Each variable put in is named once, without its value.
    EXPECT_EQ(parsed->warnings,
              (Warnings{"Ignored the shell prompt \u201C$\u201D before curl.",
                        "Put the value of HOST from the environment in place of \u201C$HOST\u201D "
                        "(--env).",
                        "Put the value of EMPTY from the environment in place of "
                        "\u201C$EMPTY\u201D (--env).",
                        "Put the value of TOKEN from the environment in place of "
                        "\u201C${TOKEN}\u201D (--env).",
                        "Sent \u201C$MISSING\u201D as written: MISSING isn't set in the "
                        "environment."}));
}

// curl refuses an option it doesn't know; the importer refuses one whose next word
// would become the URL, which might be the unknown option's value (a proxy address
// that would receive the request and its token).
TEST(CurlImportTest, AnUnknownOptionNeverMakesTheNextWordTheURL) {
    // The word is what the error has to name: the option as typed, including a "=1" that a yes/no
    // option can't take. In each command it stands before the URL, with a word after it that is
    // not an option.
    const struct {
        const char* command;
        const char* word;
    } refused[] = {
        {"curl --frobnicate 127.0.0.1:3128 -H 'Authorization: Bearer S' https://h.test/me",
         "--frobnicate"},
        {"curl -s --folow h.test", "--folow"},
        {"curl --insecure=1 h.test", "--insecure=1"},
        {"curl -\u00E9 h.test", "-\u00E9"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.command);
        const auto parsed = parseCurlCommand(c.command);
        // The test stops here if the command was accepted, because the checks below read the
        // error.
        ASSERT_FALSE(parsed.has_value());
        // The error carries the option's word, and comparing it checks the word as well as the
        // kind. The case name leaves the word out and is the same for all four.
        EXPECT_EQ(parsed.error(), CurlParseError::unknownOptionWord(c.word));
        EXPECT_EQ(message(parsed.error()),
                  std::string(c.word) + " isn't a curl option; curl would refuse this command.");
        EXPECT_EQ(caseName(parsed.error()), "unknownOption");
    }
    // With the URL already given, or an option next, the word is only warned about.
    for (const char* command : {"curl h.test --frobnicate x", "curl --frobnicate -s h.test",
                                "curl --url h.test --frobnicate x", "curl --frobnicate"}) {
        SCOPED_TRACE(command);
        const auto parsed = parseCurlCommand(command);
        // Three of the commands have a URL and import with the warning first, before any about an
        // extra "x". The last has no word after the option that could be mistaken for a URL, so it
        // fails for its missing URL and not for the option.
        if (parsed) {
            EXPECT_EQ(parsed->warnings.front(), "Ignored option --frobnicate.");
        } else {
            EXPECT_EQ(parsed.error(), CurlParseError::missingURL);
        }
    }
}

}  // namespace
}  // namespace sablewick

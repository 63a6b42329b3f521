// ReadingAsCurlTest.cpp: words the importer reads as curl and bash read them. Each
// expectation was checked against curl itself on a loopback recorder (and bash for
// the quoting), except where a comment says what current curl does instead.
#include "curl_import/CommandTokenizer.h"
#include "curl_import/CurlImport.h"
#include "curl_import/OptionTable.h"
#include "curl_import/URLGlob.h"
#include "model/Text.h"

#include "support/TempDir.h"
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sablewick {
namespace {

using Strings = std::vector<std::string>;

ParsedCurl imported(std::string_view command, const ImportOptions& options = {}) {
    auto parsed = parseCurlCommand(command, options);
    EXPECT_TRUE(parsed.has_value()) << command << ": " << (parsed ? "" : message(parsed.error()));
    return parsed ? *std::move(parsed) : ParsedCurl{};
}

Strings urlsOf(std::string_view command, const ImportOptions& options = {}) {
    auto requests = parseCurlCommands(command, options);
    EXPECT_TRUE(requests.has_value())
        << command << ": " << (requests ? "" : message(requests.error()));
    Strings urls;
    for (const ParsedCurl& request : requests.value_or(std::vector<ParsedCurl>{})) {
        urls.push_back(request.draft.method + " " + request.draft.url);
    }
    return urls;
}

TEST(ReadingAsCurlTest, ANSIQuotingGivesTheBytesBashGives) {
    struct Case {
        std::string_view text;
        std::string word;
    };
    const Case cases[] = {
        {"$'\\x89PNG\\r\\n\\x1a\\n\\xff\\xd8'", "\x89PNG\r\n\x1a\n\xff\xd8"},
        {"$'\\xe9Z'", "\xe9Z"},
        {"$'\\x4142'", "A42"},
        {"$'\\x{e9}\\x{263a}\\x{41'", "\xe9:A"},
        {"$'\\e\\E\\a\\b\\f\\v\\?'", "\x1b\x1b\a\b\f\v?"},
        {"$'\\101\\1012\\351'", "AA2\xe9"},
        {"$'\\cA\\ca\\c?\\c\\\\x'", "\x01\x01\x7f\x1cx"},
        {"$'\\u00e9\\U0001F600'", "\xc3\xa9\xf0\x9f\x98\x80"},
        {"$'\\q\\-\\xg\\c'", "\\q\\-\\xg\\c"},
        // bash's strings end at a NUL byte: the rest of the section is lost.
        {"$'a\\0b'c", "ac"},
        {"$'a\\x00b'\"c\"", "ac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tokenizeCommand(c.text), (Strings{c.word}));
    }
    // The bytes reach the request as they are, ill-formed UTF-8 included.
    const ParsedCurl png = imported(
        "curl --data-binary $'\\x89PNG\\r\\n\\x1a\\n\\xff\\xd8' -H 'Content-Type: image/png' "
        "h.test");
    EXPECT_EQ(png.draft.rawBody, "\x89PNG\r\n\x1a\n\xff\xd8");
}

TEST(ReadingAsCurlTest, AWordStartingWithHashIsAComment) {
    EXPECT_EQ(tokenizeCommand("curl h.test # fetch it; 'really'\n-v"),
              (Strings{"curl", "h.test", "-v"}));
    EXPECT_EQ(tokenizeCommand("curl h.test/#frag a#b '#q'"),
              (Strings{"curl", "h.test/#frag", "a#b", "#q"}));
    // A comment's ";" and quotes split nothing.
    EXPECT_EQ(urlsOf("curl a.test # don't; curl b.test\ncurl c.test"),
              (Strings{"GET http://a.test", "GET http://c.test"}));
}

TEST(ReadingAsCurlTest, QueryAndDataEncodingsAsCurlWritesThem) {
    struct Case {
        std::string_view command;
        std::string url;
        std::string body = {};
    };
    const Case cases[] = {
        {"curl --data-urlencode \"q=a b!\\$'()*~-._:/?@\" h.test/p", "http://h.test/p",
         "q=a+b%21%24%27%28%29%2A~-._%3A%2F%3F%40"},
        {"curl --data-urlencode 'a b' --data-urlencode '=c d' h.test", "http://h.test", "a+b&c+d"},
        {"curl --url-query 'x y!' --url-query '' --url-query '+a=%41' 'h.test/p?'",
         "http://h.test/p?x+y%21&a=%41"},
        // "--json" joins the piece before it with nothing between them, whatever option
        // wrote that piece.
        {"curl -d '[1' --json '2]' -d 3 --json 4 --json 5 -d 6 h.test/p", "http://h.test/p",
         "[12]&345&6"},
        {"curl -G -d q=1 'h.test/p?'", "http://h.test/p?q=1"},
        {"curl -G -d q=1 'h.test/p?a=1&'", "http://h.test/p?a=1&q=1"},
        {"curl -G -d q=1 'h.test/p?#x'", "http://h.test/p?q=1#x"},
        {"curl --url-query a=1 'h.test/p?'", "http://h.test/p?a=1"},
        {"curl --url-query '' h.test/p", "http://h.test/p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const ParsedCurl parsed = imported(c.command);
        EXPECT_EQ(parsed.draft.url, c.url);
        EXPECT_EQ(parsed.draft.rawBody, c.body);
    }
}

TEST(ReadingAsCurlTest, DataFilesAreReadAsCurlReadsThem) {
    test::TempDir dir;
    const std::string withNul = dir.write("nul.txt", std::string("a\0b\r\nc", 6));
    const std::string value = dir.write("v.txt", "x y&");
    ImportOptions allowed;
    allowed.allowFiles = true;
    struct Case {
        std::string command;
        std::string body;
    };
    const Case cases[] = {
        {"curl -d @" + withNul + " h.test", "abc"},
        {"curl --data-binary @" + withNul + " h.test", std::string("a\0b\r\nc", 6)},
        {"curl --data-urlencode @" + value + " h.test", "x+y%26"},
        {"curl --data-urlencode n@" + value + " h.test", "n=x+y%26"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(imported(c.command, allowed).draft.rawBody, c.body);
    }
}

struct FormRow {
    std::string name;
    std::string value;
    bool isFile = false;
    std::optional<std::string> contentType = {};
    std::optional<std::string> fileName = {};
    std::vector<std::string> partHeaders = {};
    std::optional<std::string> encoder = {};
    bool joinsPrevious = false;
    friend bool operator==(const FormRow&, const FormRow&) = default;
    friend void PrintTo(const FormRow& row, std::ostream* out) {
        *out << "{" << row.name << " = " << (row.isFile ? "@" : "") << row.value << " type "
             << row.contentType.value_or("-") << " filename " << row.fileName.value_or("-")
             << " encoder " << row.encoder.value_or("-") << (row.joinsPrevious ? " joins" : "");
        for (const std::string& line : row.partHeaders) {
            *out << " [" << line << "]";
        }
        *out << "}";
    }
};

std::vector<FormRow> formRowsOf(const RequestDraft& draft) {
    std::vector<FormRow> rows;
    for (const FormField& field : draft.formFields) {
        rows.push_back({field.name, field.value, field.isFile, field.contentType, field.fileName,
                        field.partHeaders, field.encoder, field.joinsPrevious});
    }
    return rows;
}

TEST(ReadingAsCurlTest, FormArgumentsAsCurlsFormParserReadsThem) {
    struct Case {
        std::string_view argument;
        std::vector<FormRow> rows;
        std::size_t warnings = 0;
    };
    const Case cases[] = {
        {"a=b;type=text/html;charset=utf-8", {{"a", "b", false, "text/html;charset=utf-8"}}},
        {"a=b;type=text/html; charset=utf-8 ;foo=bar",
         {{"a", "b", false, "text/html; charset=utf-8 ;foo=bar"}}},
        {"a=b;type=text/html;charset=\"a;b\";filename=x.txt",
         {{"a", "b", false, "text/html;charset=\"a;b\"", "x.txt"}}},
        {"f=@x.txt;type=text/plain;charset=utf-8",
         {{"f", "x.txt", true, "text/plain;charset=utf-8"}}},
        {"a=b;", {{"a", "b"}}},
        {"a=@f.txt; type=t/x", {{"a", "f.txt", true, "t/x"}}},
        {"a=@f.txt;foo=bar", {{"a", "f.txt", true}}, 1},
        {"a=b;format=x", {{"a", "b"}}, 1},
        {"=@x;", {{"", "x", true}}},
        {"name=a;filename=a.pdf", {{"name", "a", false, std::nullopt, "a.pdf"}}},
        {"f=@\"a\\\".txt\"", {{"f", "a\".txt", true}}},
        {"f=@\"x.txt\";type=mo/foo;filename=\"f\\\\a\\\"b\"",
         {{"f", "x.txt", true, "mo/foo", "f\\a\"b"}}},
        {"a=@ f.txt", {{"a", "f.txt", true}}},
        {"a= b ", {{"a", "b"}}},
        {"a=\" b \"", {{"a", " b "}}},
        {"a=\"q\"tail", {{"a", "q"}}, 1},
        {"a=b ;Type= t/x ;FILENAME= f.txt ", {{"a", "b", false, "t/x", "f.txt"}}},
        {"a=b;headers=\"X-A: 1\";encoder=base64",
         {{"a", "b", false, std::nullopt, std::nullopt, {"X-A: 1"}, "base64"}}},
        {"a=b;type=t/x;headers=X-A: 1;HEADERS= X-B: 2 ;encoder=Quoted-Printable;headers=",
         {{"a", "b", false, "t/x", std::nullopt, {"X-A: 1", "X-B: 2"}, "quoted-printable"}}},
        {"f=@x.txt;encoder=7bit;headers=\"X: a;b\"",
         {{"f", "x.txt", true, std::nullopt, std::nullopt, {"X: a;b"}, "7bit"}}},
        // Several files: a row each, with their own settings, sent nested in one part.
        {"a=@x.txt,y.txt;type=t/y,\"z,1\";filename=n",
         {{"a", "x.txt", true},
          {"a", "y.txt", true, "t/y", std::nullopt, {}, std::nullopt, true},
          {"a", "z,1", true, std::nullopt, "n", {}, std::nullopt, true}}},
        {"=@x,y", {{"", "x", true}, {"", "y", true, std::nullopt, std::nullopt, {}, {}, true}}},
        {"a=x,y", {{"a", "x,y"}}},
        {"\"n\\\"a\"=b", {{"\"n\\\"a\"", "b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        std::string command = "curl h.test -F '";
        for (const char ch : c.argument) {
            command += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
        }
        command += "'";
        ImportOptions allowed;
        allowed.allowFiles = true;
        const ParsedCurl parsed = imported(command, allowed);
        EXPECT_EQ(formRowsOf(parsed.draft), c.rows);
        EXPECT_EQ(parsed.warnings.size(), c.warnings) << testing::PrintToString(parsed.warnings);
    }
}

TEST(ReadingAsCurlTest, FormTextFromAFileIsAFieldNotAnUpload) {
    test::TempDir dir;
    const std::string path = dir.write("f.txt", "hello\n");
    ImportOptions allowed;
    allowed.allowFiles = true;
    const ParsedCurl read =
        imported("curl -F 'name=<" + path + ";type=t/x;filename=q.txt' h.test", allowed);
    EXPECT_EQ(formRowsOf(read.draft), (std::vector<FormRow>{{"name", "hello\n", false, "t/x"}}));
    ASSERT_EQ(read.warnings.size(), 1u);
    EXPECT_NE(read.warnings[0].find("q.txt"), std::string::npos);

    const ParsedCurl asWritten = imported("curl -F 'name=<" + path + "' h.test");
    EXPECT_EQ(formRowsOf(asWritten.draft), (std::vector<FormRow>{{"name", "<" + path}}));
    ASSERT_EQ(asWritten.warnings.size(), 1u);
    EXPECT_NE(asWritten.warnings[0].find("--allow-files"), std::string::npos);
}

TEST(ReadingAsCurlTest, APartsHeaderFileIsReadOnlyWithFilesAllowed) {
    test::TempDir dir;
    const std::string path =
        dir.write("h.txt", "# mine\r\nX-A: 1\r\n  folded \n \t\n\nX-B: 2\n#X-C: 3");
    const std::string command = "curl -F 'a=b;headers=@" + path + ";headers=X-D: 4' h.test";
    ImportOptions allowed;
    allowed.allowFiles = true;
    const ParsedCurl read = imported(command, allowed);
    EXPECT_EQ(formRowsOf(read.draft),
              (std::vector<FormRow>{{"a",
                                     "b",
                                     false,
                                     std::nullopt,
                                     std::nullopt,
                                     {"X-A: 1  folded", "X-B: 2", "X-D: 4"}}}));
    EXPECT_EQ(read.warnings, std::vector<std::string>{});

    const ParsedCurl unread = imported(command);
    EXPECT_EQ(formRowsOf(unread.draft),
              (std::vector<FormRow>{{"a", "b", false, std::nullopt, std::nullopt, {"X-D: 4"}}}));
    ASSERT_EQ(unread.warnings.size(), 1u);
    EXPECT_NE(unread.warnings[0].find("--allow-files"), std::string::npos);
}

TEST(ReadingAsCurlTest, URLsAsCurlsParserTakesThem) {
    test::TempDir dir;
    const std::string list = dir.write("urls.txt", "# mine\nh.test/a\n\n  h.test/b?  \n");
    ImportOptions allowed;
    allowed.allowFiles = true;
    struct Case {
        std::string command;
        Strings urls;
        const ImportOptions* options = nullptr;
    };
    const Case cases[] = {
        {"curl 'h.test/x?'", {"GET http://h.test/x?"}},
        {"curl http:/h.test/x", {"GET http://h.test/x"}},
        {"curl HTTPS:/h.test", {"GET HTTPS://h.test"}},
        {"curl --header='X-A: 1' --url=h.test", {"GET http://h.test"}},
        {"curl --url @" + list, {"GET http://h.test/a", "GET http://h.test/b?"}, &allowed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(urlsOf(c.command, c.options ? *c.options : ImportOptions{}), c.urls);
    }
    EXPECT_EQ(imported("curl --header='X-A: 1' h.test").draft.headers.at(0).value, "1");
    const ParsedCurl unread = imported("curl --url @" + list);
    ASSERT_EQ(unread.warnings.size(), 1u);
    EXPECT_NE(unread.warnings[0].find("--allow-files"), std::string::npos);
}

TEST(ReadingAsCurlTest, EveryCommandOfAPasteRuns) {
    struct Case {
        std::string_view paste;
        Strings urls;
    };
    const Case cases[] = {
        {"curl a.test -: b.test", {"GET http://a.test", "GET http://b.test"}},
        {"curl a.test;", {"GET http://a.test"}},
        {"curl a.test --next", {"GET http://a.test"}},
        {"$ curl a.test\n$ curl b.test", {"GET http://a.test", "GET http://b.test"}},
        {"curl a.test\n'curl' b.test", {"GET http://a.test", "GET http://b.test"}},
        {"curl a.test; wget b.test; curl c.test", {"GET http://a.test", "GET http://c.test"}},
        {"cd /tmp && curl a.test", {"GET http://a.test"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paste);
        EXPECT_EQ(urlsOf(c.paste), c.urls);
    }
    // The skipped command is named on the request after it, or the last one.
    auto requests = parseCurlCommands("curl a.test; wget b.test; curl c.test");
    ASSERT_TRUE(requests.has_value());
    EXPECT_EQ(
        requests->at(1).warnings,
        (Strings{"Skipped the command \u201Cwget b.test\u201D: \u201Cwget\u201D isn't curl."}));
    EXPECT_EQ(requests->at(1).warnings.size() + requests->at(0).warnings.size(), 1u);
    auto last = parseCurlCommands("curl a.test; ls -l");
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->at(0).warnings,
              (Strings{"Skipped the command \u201Cls -l\u201D: \u201Cls\u201D isn't curl."}));
    EXPECT_EQ(parseCurlCommands("wget a; ls").error(), CurlParseError::notCurl);
}

TEST(ReadingAsCurlTest, GlobsMakeOneRequestPerExpansionInCurlsOrder) {
    struct Case {
        std::string_view command;
        Strings urls;
    };
    const Case cases[] = {
        {"curl 'h.test/[1-2]/{a,b}'",
         {"GET http://h.test/1/a", "GET http://h.test/1/b", "GET http://h.test/2/a",
          "GET http://h.test/2/b"}},
        {"curl 'h.test/[01-10:4]x[a-b]'",
         {"GET http://h.test/01xa", "GET http://h.test/01xb", "GET http://h.test/05xa",
          "GET http://h.test/05xb", "GET http://h.test/09xa", "GET http://h.test/09xb"}},
        {"curl 'h.test/{a,,b}'",
         {"GET http://h.test/a", "GET http://h.test/", "GET http://h.test/b"}},
        {"curl 'h.test/\\{a,b\\}'", {"GET http://h.test/{a,b}"}},
        {"curl 'http://[::1]:8080/[]'", {"GET http://[::1]:8080/[]"}},
        {"curl -g 'h.test/{a,b}[1-2]'", {"GET http://h.test/{a,b}[1-2]"}},
        {"curl --globoff --no-globoff 'h.test/{a,b}'",
         {"GET http://h.test/a", "GET http://h.test/b"}},
        // Upload paths are globbed too: each path, and for each, every URL.
        {"curl -T '{x,y}.txt' 'h.test/{p,q}/'",
         {"PUT http://h.test/p/", "PUT http://h.test/q/", "PUT http://h.test/p/",
          "PUT http://h.test/q/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(urlsOf(c.command), c.urls);
    }
    // Brackets that are no glob go as written, with a word on what curl would do.
    const ParsedCurl filter = imported("curl 'h.test/items?filter[name]=x'");
    EXPECT_EQ(filter.draft.url, "http://h.test/items?filter[name]=x");
    ASSERT_EQ(filter.warnings.size(), 1u);
    EXPECT_NE(filter.warnings[0].find("-g"), std::string::npos);
    // A flood is refused, naming its size and the way out.
    for (const std::string_view flood :
         {"curl 'h.test/[1-101]'", "curl 'h.test/[1-20]{a,b,c,d,e,f}'",
          "curl 'h.test/[0-18446744073709551615]'"}) {
        SCOPED_TRACE(flood);
        auto refused = parseCurlCommands(flood);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), CurlParseError::refused);
        EXPECT_NE(message(refused.error()).find("-g"), std::string::npos);
    }
    EXPECT_NE(message(parseCurlCommands("curl 'h.test/[1-101]'").error())
                  .find("makes 101 requests, more than the 100 Sablewick sends from one command. "
                        "Run with --max-requests 101"),
              std::string::npos);
    // Asked for, more are sent.
    ImportOptions more;
    more.maximumRequests = 101;
    EXPECT_EQ(urlsOf("curl 'h.test/[1-101]'", more).size(), 101u);
}

TEST(ReadingAsCurlTest, GlobExpansionCountsBeforeItMakes) {
    const GlobExpansion many = expandGlob("[1-1000000000]{a,b}", 100);
    EXPECT_EQ(many.outcome, GlobExpansion::Outcome::tooMany);
    EXPECT_EQ(many.count, 2000000000u);
    EXPECT_TRUE(many.texts.empty());
    struct Case {
        std::string_view text;
        std::string problem;
    };
    const Case invalid[] = {{"{a,{b}}", "nested brace"}, {"{}", "empty string within braces"},
                            {"{a", "unmatched brace"},   {"[a-9]", "bad range"},
                            {"[3-1]", "bad range"},      {"[1-3:0]", "bad range"},
                            {"[1-", "unmatched bracket"}};
    for (const Case& c : invalid) {
        SCOPED_TRACE(c.text);
        const GlobExpansion expansion = expandGlob(c.text, 100);
        EXPECT_EQ(expansion.outcome, GlobExpansion::Outcome::invalid);
        EXPECT_EQ(expansion.problem, c.problem);
        EXPECT_EQ(expansion.texts, (Strings{std::string(c.text)}));
    }
}

TEST(ReadingAsCurlTest, WhatCurlRefusesIsRefusedWithItsReason) {
    struct Case {
        std::string_view command;
        std::string_view reason;
    };
    const Case cases[] = {
        {"curl --fail-with-body --fail h.test", "--fail or --fail-with-body"},
        {"curl -f --fail-with-body h.test", "--fail or --fail-with-body"},
        {"curl -Ji -O h.test", "--remote-header-name cannot be combined"},
        {"curl --include --remote-header-name h.test", "--remote-header-name cannot be combined"},
        {"curl -I -d a h.test", "POST (-d, --data) and HEAD"},
        {"curl -I -F a=b h.test", "multipart formpost (-F, --form) and HEAD"},
        {"curl --url-query '+a b' h.test", "URL using bad/illegal format"},
        {"curl -F 'a=b;type=texthtml' h.test", "Illegally formatted content-type field"},
        {"curl -F 'a=b;encoder=rot13' h.test", "encoder \u201Crot13\u201D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        auto parsed = parseCurlCommands(c.command);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error(), CurlParseError::refused);
        EXPECT_EQ(caseName(parsed.error()), "refused");
        EXPECT_NE(message(parsed.error()).find(c.reason), std::string::npos)
            << message(parsed.error());
    }
    // What curl takes, and earlier decisions that differ from curl, stay.
    for (const std::string_view taken :
         {"curl --fail-with-body --no-fail h.test", "curl -J -O h.test", "curl -G -I -d a h.test",
          "curl --no-include -J h.test", "curl -F a=b -d c h.test"}) {
        SCOPED_TRACE(taken);
        EXPECT_TRUE(parseCurlCommands(taken).has_value());
    }
}

TEST(ReadingAsCurlTest, LongAndShortSpellingsFollowOneRule) {
    const std::pair<std::string_view, std::string_view> pairs[] = {
        {"-Y", "--speed-limit"}, {"-y", "--speed-time"},    {"-P", "--ftp-port"},
        {"-Q", "--quote"},       {"-t", "--telnet-option"}, {"-q", "--disable"},
        {"-:", "--next"},        {"-g", "--globoff"},       {"-x", "--proxy"},
        {"-E", "--cert"},        {"-o", "--output"},        {"-X", "--request"},
    };
    for (const auto& [letter, name] : pairs) {
        SCOPED_TRACE(name);
        const OptionInfo* shortForm = findOption(letter);
        const OptionInfo* longForm = findOption(name);
        ASSERT_NE(shortForm, nullptr);
        ASSERT_NE(longForm, nullptr);
        EXPECT_EQ(shortForm->kind, longForm->kind);
        EXPECT_EQ(shortForm->takesValue, longForm->takesValue);
        EXPECT_EQ(shortForm->instead, longForm->instead);
    }
    // Both spellings pass over a transfer detail without a word.
    for (const std::string_view command :
         {"curl -Y 5 h.test", "curl --speed-limit 5 h.test", "curl --speed-time 5 h.test",
          "curl --no-disable h.test", "curl -Q x --quote y h.test"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(imported(command).warnings, Strings{});
    }
}

// A skipped command whose words hold bytes that are no UTF-8 is still named in a
// warning that is text (found by CurlImportFuzzer).
TEST(ReadingAsCurlTest, ASkippedCommandOfAnyBytesIsNamedInText) {
    const auto parsed = parseCurlCommands("curl -H -v h.t\xff\xff;root\xff;est", {});
    ASSERT_TRUE(parsed.has_value());
    std::size_t warnings = 0;
    for (const ParsedCurl& request : *parsed) {
        for (const std::string& warning : request.warnings) {
            EXPECT_TRUE(text::isValidUTF8(warning)) << warning;
            ++warnings;
        }
    }
    EXPECT_GE(warnings, 2u);
}

}  // namespace
}  // namespace sablewick

// DataOptionsTest.cpp: data and form options and the body, content type and method they imply.
#include "curl_import/CurlImport.h"
#include "curl_import/DataOptions.h"
#include "json/JSONFormatter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sablewick {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;
using Warnings = std::vector<std::string>;

// Runs whole curl command lines through parseCurlCommand and checks the draft request that comes
// back: its body, headers, method, URL, query parameters and form fields. The tests are mostly
// tables: a loop parses each command and compares the draft with the expected values beside it.
// rowsOf and formRowsOf first copy the draft's headers, parameters and form fields into simple
// rows that compare with == in order. The cases cover data sent as a raw body, data moved into the
// query, and form options that build a multipart body.
struct FormRow {
    std::string name;
    std::string value;
    // For a file row the value holds the path without its leading @, so "file=@/tmp/a.png" is
    // expected as value "/tmp/a.png" with this set. Rows that leave it out are text.
    bool isFile = false;
    // Unset means the command gave no type for the part, which compares unequal to a type given as
    // an empty string.
    std::optional<std::string> contentType = {};
    std::optional<std::string> fileName = {};
    // Compares all five members, so a row that differs only in its type or sent file name still
    // fails. EXPECT_EQ on a FormRows vector needs this operator.
    friend bool operator==(const FormRow&, const FormRow&) = default;
    // GoogleTest finds this by argument-dependent lookup when it reports a mismatch; without it a
    // failing row would be shown as raw bytes. An unset optional prints as "-".
    friend void PrintTo(const FormRow& row, std::ostream* out) {
        *out << "{" << row.name << " = " << (row.isFile ? "@" : "") << row.value << " type "
             << row.contentType.value_or("-") << " filename " << row.fileName.value_or("-") << "}";
    }
};
using FormRows = std::vector<FormRow>;

// Keeps order and duplicates, so the comparisons built on it also check the position of each
// header or parameter, and names must match in letter case.
Rows rowsOf(const std::vector<KeyValue>& rows) {
    Rows out;
    for (const KeyValue& row : rows) {
        out.emplace_back(row.key, row.value);
    }
    return out;
}

FormRows formRowsOf(const std::vector<FormField>& rows) {
    FormRows out;
    for (const FormField& row : rows) {
        // The values are matched to FormRow's members by position. Name and value are both
        // strings, so swapping them would still compile; keep this list in step with the member
        // order.
        out.push_back({row.name, row.value, row.isFile, row.contentType, row.fileName});
    }
    return out;
}

// The type expected for data that is neither taken as JSON nor given a declared Content-Type.
const char* const formType = "application/x-www-form-urlencoded";
// The expected layout for {"a":1}: two spaces per level, one space after the colon and no line
// break at the end.
const char* const prettyA = "{\n  \"a\": 1\n}";

TEST(DataOptionsTest, RawBodiesAndTheirHeaders) {
    struct Case {
        const char* name;
        std::string_view command;
        std::string_view body;
        Rows headers;
        // The default is an empty list and is compared too, so a case that names no warnings
        // asserts that there are none.
        Warnings warnings = {};
        std::string_view method = "POST";
    };
    // With no declared type, the data itself decides: an object or array that parses is
    // re-indented and typed as JSON, while "{bad" and the scalar "\"s\"" stay as written with the
    // form type. A declared Content-Type takes over that choice. Headers from -H come first and
    // implied ones follow, even when -H is written after --json, and an implied header is left out
    // if one of that name exists in any letter case. For --data-urlencode only the content is
    // encoded: "q=hello world&more" gives "q=hello+world%26more".
    const Case cases[] = {
        {"data parts joined", "curl -d a=1 -d b=2 h.test", "a=1&b=2", {{"Content-Type", formType}}},
        {"JSON data re-indented",
         "curl -d '{\"a\":1}' h.test",
         prettyA,
         {{"Content-Type", "application/json"}}},
        {"JSON test trims line breaks",
         "curl -d $' {\"a\":1}\\n' h.test",
         prettyA,
         {{"Content-Type", "application/json"}}},
        {"top-level scalar is not taken as JSON",
         "curl -d '\"s\"' h.test",
         "\"s\"",
         {{"Content-Type", formType}}},
        {"invalid object", "curl -d '{bad' h.test", "{bad", {{"Content-Type", formType}}},
        {"invalid array", "curl -d '[1,' h.test", "[1,", {{"Content-Type", formType}}},
        {"--json",
         "curl --json '{\"a\":1}' h.test",
         prettyA,
         {{"Content-Type", "application/json"}, {"Accept", "application/json"}}},
        {"--json with text",
         "curl --json x h.test",
         "x",
         {{"Content-Type", "application/json"}, {"Accept", "application/json"}}},
        {"Accept before --json",
         "curl -H 'Accept: text/plain' --json '{}' h.test",
         "{}",
         {{"Accept", "text/plain"}, {"Content-Type", "application/json"}}},
        {"Accept after --json",
         "curl --json '{}' -H 'accept: */*' h.test",
         "{}",
         {{"accept", "*/*"}, {"Content-Type", "application/json"}}},
        {"declared text type wins, no re-indenting",
         "curl -H 'Content-Type: text/plain' -d '{\"a\":1}' h.test",
         "{\"a\":1}",
         {{"Content-Type", "text/plain"}}},
        {"declared JSON-like type re-indents",
         "curl -H 'Content-Type: application/vnd.api+json' -d '{\"a\":1}' h.test",
         prettyA,
         {{"Content-Type", "application/vnd.api+json"}}},
        {"disabled-free declared type with JSON in other case",
         "curl -H 'content-type: Application/JSON' -d '[1]' h.test",
         "[\n  1\n]",
         {{"content-type", "Application/JSON"}}},
        {"body read from a file",
         "curl -d @body.json h.test",
         "@body.json",
         {{"Content-Type", formType}},
         {"Body is read from file \u201C"
          "body.json\u201D \u2014 paste the file's content into the "
          "Body tab. Run with --allow-files to read it."}},
        {"--data-raw @ is plain", "curl --data-raw @x h.test", "@x", {{"Content-Type", formType}}},
        {"value that looks like an option",
         "curl -d -x h.test",
         "-x",
         {{"Content-Type", formType}}},
        {"empty data", "curl -d '' h.test", "", {{"Content-Type", formType}}},
        {"data option at the end", "curl h.test -d", "", {{"Content-Type", formType}}},
        {"--json at the end",
         "curl h.test --json",
         "",
         {{"Content-Type", "application/json"}, {"Accept", "application/json"}}},
        {"empty part kept between others",
         "curl -d a -d '' -d b h.test",
         "a&&b",
         {{"Content-Type", formType}}},
        {"explicit method wins",
         "curl -X GET -d a h.test",
         "a",
         {{"Content-Type", formType}},
         {},
         "GET"},
        {"urlencode name and content",
         "curl --data-urlencode 'q=hello world&more' h.test",
         "q=hello+world%26more",
         {{"Content-Type", formType}}},
        {"urlencode empty name",
         "curl --data-urlencode '=a b' h.test",
         "a+b",
         {{"Content-Type", formType}}},
        {"urlencode without =",
         "curl --data-urlencode 'a b' h.test",
         "a+b",
         {{"Content-Type", formType}}},
        {"urlencode keeps only the unreserved characters, as curl",
         "curl --data-urlencode 'a=x/y?z:@!*+~._-' h.test",
         "a=x%2Fy%3Fz%3A%40%21%2A%2B~._-",
         {{"Content-Type", formType}}},
        {"urlencode UTF-8",
         "curl --data-urlencode 'n=\u00E9' h.test",
         "n=%C3%A9",
         {{"Content-Type", formType}}},
        {"urlencode leaves the name as written",
         "curl --data-urlencode 'sp ace=x y' h.test",
         "sp ace=x+y",
         {{"Content-Type", formType}}},
        {"urlencode sends a file name as written, and says so",
         "curl --data-urlencode '@f ile' h.test",
         "%40f+ile",
         {{"Content-Type", formType}},
         {"Sent \u201C@f ile\u201D as written: --data-urlencode reads the file after "
          "\u201C@\u201D. Run with --allow-files to read it."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parseCurlCommand(c.command);
        // ASSERT leaves the whole test at once, which keeps the dereferences below from touching
        // an empty result; later cases then do not run.
        ASSERT_TRUE(parsed.has_value());
        // Tells an empty body from no body: "-d ''" must still give raw mode and POST, though its
        // text is "".
        EXPECT_EQ(parsed->draft.bodyMode, BodyMode::raw);
        EXPECT_EQ(parsed->draft.rawBody, c.body);
        EXPECT_EQ(rowsOf(parsed->draft.headers), c.headers);
        EXPECT_EQ(parsed->warnings, c.warnings);
        EXPECT_EQ(parsed->draft.method, c.method);
    }
}

// Indentation grows with depth, so re-indenting deep nesting would grow the body
// quadratically (here to about 50 MB); such a body stays as written.
TEST(DataOptionsTest, DeeplyNestedJSONIsNotReindented) {
    const std::string body = std::string(5000, '[') + std::string(5000, ']');
    // Declaring a JSON type means the body would otherwise qualify for re-indenting, so only its
    // depth can explain why it comes back unchanged.
    auto parsed =
        parseCurlCommand("curl -H 'Content-Type: application/json' -d '" + body + "' h.test");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->draft.rawBody, body);

    // 101 brackets on each side of the 1, deep but still within what gets re-indented. No type is
    // declared here, so the JSON header checked below also shows that the text was recognised.
    const std::string shallow = "[" + std::string(100, '[') + "1" + std::string(100, ']') + "]";
    auto reindented = parseCurlCommand("curl -d '" + shallow + "' h.test");
    ASSERT_TRUE(reindented.has_value());
    EXPECT_EQ(rowsOf(reindented->draft.headers), (Rows{{"Content-Type", "application/json"}}));
    // Checks only that the text changed, not its exact layout.
    EXPECT_NE(reindented->draft.rawBody, shallow);
}

TEST(DataOptionsTest, GetModePutsDataInTheQuery) {
    struct Case {
        std::string_view command;
        std::string_view url;
        // Holds the full query of the resulting URL, including parameters the command's URL
        // already had, which come first.
        Rows params;
    };
    // Data is joined to the URL with "?" or, when a query is already there, with "&":
    // "h.test/s?a=1" plus "q=a" gives "?a=1&q=a". The "{}" from --json is appended unescaped and,
    // having no "=", becomes a parameter named "{}" with an empty value.
    const Case cases[] = {
        {"curl -G -d q=a -d n=1 h.test/s", "http://h.test/s?q=a&n=1", {{"q", "a"}, {"n", "1"}}},
        {"curl -G -d q=a 'h.test/s?a=1'", "http://h.test/s?a=1&q=a", {{"a", "1"}, {"q", "a"}}},
        {"curl --get --json '{}' h.test", "http://h.test?{}", {{"{}", ""}}},
    };
    // --json's fields stay with the query, as curl sends them.
    const Rows json{{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        auto parsed = parseCurlCommand(c.command);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->draft.url, c.url);
        EXPECT_EQ(parsed->draft.method, "GET");
        EXPECT_EQ(parsed->draft.bodyMode, BodyMode::noBody);
        // Without --json the list must be empty: data moved to the query leaves no body, so no
        // form Content-Type is implied.
        EXPECT_EQ(rowsOf(parsed->draft.headers),
                  c.command.find("--json") != std::string_view::npos ? json : Rows{});
        EXPECT_EQ(rowsOf(parsed->draft.params), c.params);
    }
}

TEST(DataOptionsTest, FormOptionsGiveAMultipartBody) {
    struct Case {
        const char* name;
        std::string_view command;
        FormRows rows;
        // Empty by default, so most cases assert that the draft gets no Content-Type of its own
        // for a multipart body.
        Rows headers = {};
        std::string_view method = "POST";
    };
    // The shell's single quotes pass everything inside through, so the double quotes and
    // backslashes reach the form parser. Outside double quotes a ";" ends the content and starts a
    // setting: "f=@a;b.txt" gives path "a", and "b.txt" is skipped as unknown. Inside them it is
    // content, so "a;b.txt" in quotes stays one path.
    const Case cases[] = {
        {"text and file rows",
         "curl -F name=value -F 'file=@/tmp/a.png;type=image/png' h.test",
         {{"name", "value", false}, {"file", "/tmp/a.png", true, "image/png"}}},
        {"< without --allow-files is text as written",
         "curl -F 'doc=<notes.txt' h.test",
         {{"doc", "<notes.txt", false}}},
        {"--form-string is literal",
         "curl --form-string 'x=@literal' h.test",
         {{"x", "@literal", false}}},
        {"name alone", "curl --form flag h.test", {{"flag", "", false}}},
        // The part settings curl reads after the content, for text and files.
        {"text with a part type",
         "curl -F 'meta={\"a\":1};type=application/json' h.test",
         {{"meta", "{\"a\":1}", false, "application/json"}}},
        {"file with a type and a name sent",
         "curl -F 'f=@/tmp/a.bin;filename=report.pdf;type=application/pdf' h.test",
         {{"f", "/tmp/a.bin", true, "application/pdf", "report.pdf"}}},
        {"setting names in any letter case",
         "curl -F 'f=@a;TYPE=x/y' h.test",
         {{"f", "a", true, "x/y"}}},
        {"an unknown setting is skipped", "curl -F 'a=b;c=d' h.test", {{"a", "b"}}},
        {"a path ends at ;", "curl -F 'f=@a;b.txt' h.test", {{"f", "a", true}}},
        // Double quotes around content: removed, with \" and \\ inside unescaped.
        {"quoted text", "curl -F 'token=\"abc\"' h.test", {{"token", "abc"}}},
        {"quoted text with escapes and ;",
         "curl -F 'q=\"a\\\"b\\\\c;d\"' h.test",
         {{"q", "a\"b\\c;d"}}},
        {"quoted path with spaces",
         "curl -F 'file=@\"/path/my file.txt\"' h.test",
         {{"file", "/path/my file.txt", true}}},
        {"quoted path then quoted settings",
         "curl -F 'f=@\"a;b.txt\";filename=\"x;y\";type=text/plain' h.test",
         {{"f", "a;b.txt", true, "text/plain", "x;y"}}},
        {"quotes that do not close stay", "curl -F 'a=\"b' h.test", {{"a", "\"b"}}},
        {"text after a closing quote is dropped", "curl -F 'a=\"b\"c' h.test", {{"a", "b"}}},
        {"--form-string takes settings as text",
         "curl --form-string 'a=\"b\";type=x/y' h.test",
         {{"a", "\"b\";type=x/y"}}},
        {"empty name and path", "curl -F '=@' h.test", {{"", "", true}}},
        {"data is dropped, with a warning", "curl -F a=1 -d b=2 h.test", {{"a", "1", false}}},
        {"GET mode keeps the form and its POST, as curl sends them",
         "curl -G -F a=1 h.test",
         {{"a", "1", false}},
         {},
         "POST"},
        {"a pasted multipart type stays for the builder to complete",
         "curl -H 'Content-Type: multipart/form-data; charset=utf-8' -H 'X: 1' -F a=1 h.test",
         {{"a", "1", false}},
         {{"Content-Type", "multipart/form-data; charset=utf-8"}, {"X", "1"}}},
        {"other type kept",
         "curl -H 'Content-Type: text/plain' -F a=1 h.test",
         {{"a", "1", false}},
         {{"Content-Type", "text/plain"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parseCurlCommand(c.command);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->draft.bodyMode, BodyMode::multipart);
        EXPECT_EQ(formRowsOf(parsed->draft.formFields), c.rows);
        // Also covers -F together with -d: the data must not survive in the raw body next to the
        // form rows.
        EXPECT_TRUE(parsed->draft.rawBody.empty());
        EXPECT_EQ(rowsOf(parsed->draft.headers), c.headers);
        EXPECT_EQ(parsed->draft.method, c.method);
    }
    // A form option at the end adds no row and implies no body.
    auto bare = parseCurlCommand("curl h.test -F");
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->draft.bodyMode, BodyMode::noBody);
    // Differs from a bare -d at the end, which the first test expects to give an empty raw body
    // and POST.
    EXPECT_EQ(bare->draft.method, "GET");
}

}  // namespace
}  // namespace sablewick

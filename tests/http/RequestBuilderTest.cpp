// RequestBuilderTest.cpp: URL repair, headers, bodies and multipart bytes of buildRequest.
#include "http/RequestBuilder.h"

#include "support/TempDir.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace sablewick {
namespace {

using test::TempDir;

// Sets nothing but the URL, so whatever else a test depends on is either a default or visible in
// the test itself.
RequestDraft draftFor(std::string url) {
    RequestDraft draft;
    draft.url = std::move(url);
    return draft;
}

/// Sets HOME for one test and puts the old value back.
class ScopedHome {
  public:
    // The old value is copied before `setenv` runs, because the pointer from `getenv` may not stay
    // valid after the variable changes. HOME belongs to the whole process, so two of these must
    // not overlap on different threads.
    explicit ScopedHome(const std::string& home) {
        if (const char* old = std::getenv("HOME")) {
            m_old = old;
        }
        ::setenv("HOME", home.c_str(), 1);
    }
    // Runs on early returns too, so a failed ASSERT does not leave a temporary directory as HOME
    // for the tests that follow.
    ~ScopedHome() {
        if (m_old) {
            ::setenv("HOME", m_old->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }

  private:
    // Empty when HOME was not set at all, which is different from set to "": the first is undone
    // with `unsetenv`, the second by setting "" again.
    std::optional<std::string> m_old;
};

// Text without a scheme gets http, and a colon before a port is not taken for a scheme. The "query
// holding a URL" row pins that such text is refused, not repaired. Percent-encoding made by the
// builder uses lower-case hex digits, as in p%c3%a5th.
TEST(RequestBuilderTest, URLTextIsTrimmedPrefixedAndParsed) {
    struct Case {
        const char* name;
        // A `std::string` and not a `const char*`, since the NUL row needs an explicit length: 20
        // bytes up to and including "/a", the NUL, and "/b" make 23.
        std::string url;
        std::optional<std::string> built;  // absent: invalidURL carrying `url` unchanged
    } cases[] = {
        {"host and path get http", "example.com/api/items", "http://example.com/api/items"},
        {"own scheme kept, trimmed", "  https://example.com/a?b=1\n", "https://example.com/a?b=1"},
        {"host:port has no ://", "localhost:8080/api", "http://localhost:8080/api"},
        {"other schemes pass the builder", "ftp://files.example.com/x",
         "ftp://files.example.com/x"},
        {"spaces are encoded", "http://example.com/a b", "http://example.com/a%20b"},
        {"international host as punycode, path encoded", "http://bücher.example/påth",
         "http://xn--bcher-kva.example/p%c3%a5th"},
        {"international host mapped to lower case", "BÜCHER.example",
         "http://xn--bcher-kva.example/"},
        {"symbols only the transitional mapping takes", "http://☃.net/", "http://xn--n3h.net/"},
        {"query holding a URL", "example.com/api?next=http://other.org", std::nullopt},
        {"empty", "", std::nullopt},
        {"blank", " \t\n", std::nullopt},
        {"scheme without host", "http://", std::nullopt},
        {"port out of range", "http://example.com:99999/", std::nullopt},
        // libcurl would stop reading at the NUL and send "http://example.com/a".
        {"NUL byte", std::string("http://example.com/a\0/b", 23), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = buildRequest(draftFor(c.url));
        if (c.built) {
            ASSERT_TRUE(request.has_value());
            EXPECT_EQ(request->url, *c.built);
        } else {
            ASSERT_FALSE(request.has_value());
            // The error holds the text exactly as it was given, so the blank row expects its
            // space, tab and line feed back.
            EXPECT_EQ(request.error(), (HTTPClientError{HTTPClientError::Case::invalidURL, c.url}));
        }
    }
}

// The draft holds a parameter that the URL lacks. The built URL still has just "q=1", so parameter
// rows are neither appended nor put in place of the query.
TEST(RequestBuilderTest, QueryComesFromTheURLNotFromParams) {
    RequestDraft draft = draftFor("https://example.com/s?q=1");
    draft.params = {KeyValue{.key = "other", .value = "2"}};
    EXPECT_EQ(buildRequest(draft)->url, "https://example.com/s?q=1");
}

// Values under one second are raised to 1, so 0.25 becomes 1, while 120 passes unchanged. NaN has
// to become 1 as well, which depends on how the limit is written: each ordered comparison with NaN
// is false, so `std::max(1.0, x)` gives 1 but `std::max(x, 1.0)` gives NaN.
TEST(RequestBuilderTest, TimeoutIsAtLeastOneSecondAndFinite) {
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double timeout;
        double expected;
    } cases[] = {{0, 1}, {-5, 1}, {0.25, 1}, {120, 120}, {std::nan(""), 1}, {-infinity, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeout);
        RequestDraft draft = draftFor("example.com");
        draft.timeout = c.timeout;
        EXPECT_EQ(buildRequest(draft)->timeout, c.expected);
    }
    RequestDraft draft = draftFor("example.com");
    draft.timeout = infinity;
    // Positive infinity is checked only for being finite afterwards, so the upper bound can change
    // without touching this test.
    EXPECT_TRUE(std::isfinite(buildRequest(draft)->timeout));
}

// The method is the first word of the request line, so a space or line break in it could start a
// different target or extra header lines. An empty method is accepted and stays empty.
TEST(RequestBuilderTest, MethodIsUpperCasedAndMustBeAToken) {
    struct Case {
        std::string method;
        std::optional<std::string> sent;  // absent: invalidMethod
    } cases[] = {
        {"get", "GET"},
        {"OPTIONS", "OPTIONS"},
        {"patch", "PATCH"},
        {"", ""},
        {"GET /x HTTP/1.1\r\nX:", std::nullopt},
        {"BAD METHOD", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        RequestDraft draft = draftFor("example.com");
        draft.method = c.method;
        auto request = buildRequest(draft);
        if (c.sent) {
            EXPECT_EQ(request->method, *c.sent);
        } else {
            EXPECT_EQ(request.error(),
                      (HTTPClientError{HTTPClientError::Case::invalidMethod, c.method}));
        }
    }
}

// Each row is its own field, as curl sends repeated -H options: joined Cookie or
// Authorization fields would be invalid. A disabled row with no value removes its field.
TEST(RequestBuilderTest, HeaderRowsAreFilteredTrimmedAndKeptApart) {
    RequestDraft draft = draftFor("example.com");
    // Nine rows become four fields in their original order. Names lose spaces and tabs at both
    // ends, values keep theirs, and rows without a name are dropped. "Accept" and "accept" stay
    // two fields, each in its own spelling. A disabled row that has a value, such as X-Off, is
    // simply left out and removes nothing.
    draft.headers = {
        KeyValue{.key = "X-Off", .value = "1", .enabled = false},
        KeyValue{.key = "", .value = "no name"},
        KeyValue{.key = " \t ", .value = "blank name"},
        KeyValue{.key = "  X-Spaced\t", .value = "  kept  "},
        KeyValue{.key = "Accept", .value = "a/b"},
        KeyValue{.key = "X-Empty", .value = ""},
        KeyValue{.key = "accept", .value = "c/d"},
        KeyValue{.key = " User-Agent ", .value = "", .enabled = false},
        KeyValue{.key = "X-Empty", .value = "", .enabled = false},
    };
    const auto request = buildRequest(draft);
    EXPECT_EQ(request->headers, (std::vector<HeaderField>{
                                    {"X-Spaced", "  kept  "},
                                    {"Accept", "a/b"},
                                    {"X-Empty", ""},
                                    {"accept", "c/d"},
                                }));
    // A field that is sent is not also removed.
    EXPECT_EQ(request->removedFields, std::vector<std::string>{"User-Agent"});
}

// A line break ends a header line, so the value "1\nInjected: yes" would otherwise arrive as two
// fields. The NUL row gives its length of 2 because a plain literal would be cut before the NUL.
TEST(RequestBuilderTest, LineBreaksOrNULInAHeaderAreRefused) {
    struct Case {
        const char* name;
        std::string key;
        std::string value;
    } cases[] = {
        {"LF in value", "X-A", "1\nInjected: yes"},
        {"CR in value", "X-A", "1\r"},
        {"NUL in value", "X-A", std::string("1\0", 2)},
        {"LF in name", "X-\nA", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RequestDraft draft = draftFor("example.com");
        draft.headers = {KeyValue{.key = c.key, .value = c.value}};
        // The error names the field and leaves out the value. In the last row the name itself
        // holds the line feed and is reported as it is.
        EXPECT_EQ(buildRequest(draft).error(),
                  (HTTPClientError{HTTPClientError::Case::invalidHeader, c.key}));
    }
    // A disabled row is never sent, so it cannot break the request.
    RequestDraft draft = draftFor("example.com");
    draft.headers = {KeyValue{.key = "X-A", .value = "1\n2", .enabled = false}};
    EXPECT_TRUE(buildRequest(draft).has_value());
}

// Raw text and form rows are both filled in at first, yet no body is built: the mode alone
// decides, so a draft can keep the contents of the modes not in use.
TEST(RequestBuilderTest, BodyFollowsTheBodyMode) {
    RequestDraft draft = draftFor("example.com");
    draft.rawBody = "ignored";
    draft.formFields = {FormField{.name = "a", .value = "1"}};
    EXPECT_EQ(buildRequest(draft)->body, std::nullopt);

    draft.bodyMode = BodyMode::raw;
    draft.rawBody = "";
    auto empty = buildRequest(draft);
    // An empty raw body is still a body, distinct from the absent one above.
    EXPECT_EQ(empty->body, std::optional<std::string>(""));
    // The raw mode adds no Content-Type of its own.
    EXPECT_TRUE(empty->headers.empty());

    draft.rawBody = "{\"é\":1}";
    EXPECT_EQ(buildRequest(draft)->body, std::optional<std::string>("{\"é\":1}"));
}

// Both Content-Type rows go, whatever their letter case, because a type without the generated
// boundary would make the body unreadable for the server. The new field comes first and X-A after
// it, hence two headers.
TEST(RequestBuilderTest, MultipartContentTypeReplacesTheRowsAndHasAFreshBoundary) {
    RequestDraft draft = draftFor("example.com");
    draft.bodyMode = BodyMode::multipart;
    draft.headers = {KeyValue{.key = "content-type", .value = "application/json"},
                     KeyValue{.key = "X-A", .value = "1"},
                     KeyValue{.key = "Content-Type", .value = "text/plain"}};
    // Three rows, one part: the first is disabled, the second has a value but no name, and the
    // third is completely blank.
    draft.formFields = {FormField{.name = "off", .value = "1", .enabled = false},
                        FormField{.name = "", .value = "nameless"}, FormField{}};
    // The same draft is built twice so that the two bodies can be compared: the boundary is what
    // has to differ between them.
    auto first = buildRequest(draft);
    auto second = buildRequest(draft);
    ASSERT_EQ(first->headers.size(), 2u);
    EXPECT_EQ(first->headers[1], (HeaderField{"X-A", "1"}));
    const std::string& contentType = first->headers[0].value;
    std::smatch match;
    // The match keeps iterators into `contentType`, which therefore must stay alive and unchanged
    // until the boundary has been copied out below.
    ASSERT_TRUE(std::regex_match(
        contentType, match,
        std::regex("multipart/form-data; boundary=(Mirelet-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
                   "[0-9A-F]{4}-[0-9A-F]{12})")))
        << contentType;
    // The disabled and the blank row left out; the nameless one a part without a name, as
    // curl sends it.
    const std::string boundary = match[1].str();
    EXPECT_EQ(first->body, "--" + boundary + "\r\nContent-Disposition: form-data\r\n\r\n" +
                               "nameless\r\n--" + boundary + "--\r\n");
    EXPECT_NE(first->body, second->body);
    // Without a quoted-printable part the length is announced as usual.
    EXPECT_FALSE(first->lengthUnannounced);
}

// Three rows named "f" become one form part of type multipart/mixed with a boundary of its own.
// The field name stands on the outer part only; each file inside is an attachment with its file
// name and type. The third row shows that a joined file can still bring its own type, name and
// header lines.
TEST(RequestBuilderTest, FilesOfOneFieldAreNestedInOneMixedPart) {
    TempDir home;
    home.write("a.txt", "A");
    home.write("b.png", "B");
    const std::string a = home.path() + "/a.txt";
    const std::string b = home.path() + "/b.png";
    std::vector<FormField> fields = {
        FormField{.name = "f", .value = a, .isFile = true},
        FormField{.name = "f", .value = b, .isFile = true, .joinsPrevious = true},
        FormField{.name = "f",
                  .value = a,
                  .isFile = true,
                  .contentType = "x/y",
                  .fileName = "n\"1",
                  .partHeaders = {"X-A: 1"},
                  .joinsPrevious = true},
        // Joins nothing: another name, then a text row.
        FormField{.name = "g", .value = b, .isFile = true, .joinsPrevious = true},
        FormField{.name = "g", .value = "t", .joinsPrevious = true},
        FormField{.name = "", .value = b, .isFile = true},
    };
    auto body = buildMultipartBody(fields, "B");
    ASSERT_TRUE(body);
    // The inner boundary is generated, so it is read from the result before the expected text can
    // be put together. "boundary=" has 9 characters, which is the offset added to the start and
    // taken off the length; the value ends at the next line break.
    const std::size_t at = body->find("boundary=Mirelet-");
    ASSERT_NE(at, std::string::npos);
    const std::string inner = body->substr(at + 9, body->find("\r\n", at) - at - 9);
    // A double quote in a file name is written as %22. The inner closing line is followed by two
    // line breaks: one ends that line, the other belongs to the outer boundary that comes next.
    EXPECT_EQ(*body,
              "--B\r\n"
              "Content-Disposition: form-data; name=\"f\"\r\n"
              "Content-Type: multipart/mixed; boundary=" +
                  inner +
                  "\r\n\r\n"
                  "--" +
                  inner +
                  "\r\n"
                  "Content-Disposition: attachment; filename=\"a.txt\"\r\n"
                  "Content-Type: text/plain\r\n\r\nA\r\n"
                  "--" +
                  inner +
                  "\r\n"
                  "Content-Disposition: attachment; filename=\"b.png\"\r\n"
                  "Content-Type: image/png\r\n\r\nB\r\n"
                  "--" +
                  inner +
                  "\r\n"
                  "Content-Disposition: attachment; filename=\"n%221\"\r\n"
                  "Content-Type: x/y\r\nX-A: 1\r\n\r\nA\r\n"
                  "--" +
                  inner +
                  "--\r\n\r\n"
                  "--B\r\n"
                  "Content-Disposition: form-data; name=\"g\"; filename=\"b.png\"\r\n"
                  "Content-Type: image/png\r\n\r\nB\r\n"
                  "--B\r\n"
                  "Content-Disposition: form-data; name=\"g\"\r\n\r\nt\r\n"
                  "--B\r\n"
                  "Content-Disposition: form-data; filename=\"b.png\"\r\n"
                  "Content-Type: image/png\r\n\r\nB\r\n"
                  "--B--\r\n");
    // A nested file that can't be read fails the whole form.
    fields[1].value = home.path() + "/missing";
    // The unreadable file is the second of the joined three, so the error comes back even though
    // the file before it could be read.
    EXPECT_EQ(buildMultipartBody(fields, "B").error(),
              (HTTPClientError{HTTPClientError::Case::unreadableFile, fields[1].value}));
}

TEST(RequestBuilderTest, AFormWithAQuotedPrintablePartGoesWithoutALength) {
    RequestDraft draft = draftFor("example.com");
    draft.bodyMode = BodyMode::multipart;
    // Quoted-printable has to stay the last case, because the check after the loop reuses the form
    // row that this case leaves behind.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, false}, {"base64", false}, {"8bit", false}, {"quoted-printable", true}};
    for (const auto& [encoder, unannounced] : cases) {
        draft.formFields = {FormField{.name = "a", .value = "b"},
                            FormField{.name = "c", .value = "d", .encoder = encoder}};
        // The first row has no encoder, so one quoted-printable part is enough to leave the length
        // of the whole form unannounced.
        EXPECT_EQ(buildRequest(draft)->lengthUnannounced, unannounced) << encoder.value_or("none");
    }
    // A disabled row counts for nothing.
    draft.formFields[1].enabled = false;
    EXPECT_FALSE(buildRequest(draft)->lengthUnannounced);
}

TEST(RequestBuilderTest, MultipartBodyBytesAreExact) {
    TempDir home;
    home.write("r.json", "{}");
    home.write("README", "plain");
    // Two bytes that no text handling would let through intact: a NUL, which needs the explicit
    // length, and 0xff, which is not valid UTF-8.
    home.write("blob.unknownext", std::string("\0\xff", 2));
    // Declared after `home`, so HOME is put back before the temporary directory object is
    // destroyed.
    ScopedHome scopedHome(home.path());
    // Covers a "~/" path and an absolute one, a known extension, no extension and an unknown one;
    // the last two are both sent as application/octet-stream. A text row gets no Content-Type, and
    // its quotes and UTF-8 bytes go out unescaped because only header values need escaping.
    std::vector<FormField> fields = {
        FormField{.name = "a", .value = "1"},
        FormField{.name = "doc", .value = "~/r.json", .isFile = true},
        FormField{.name = "text", .value = "ü \"quoted\""},
        FormField{.name = "n", .value = home.path() + "/README", .isFile = true},
        FormField{.name = "b", .value = "~/blob.unknownext", .isFile = true},
    };
    // The file's two bytes are added as a separate string with a length, since a literal holding
    // the NUL would end there and lose the closing boundary.
    EXPECT_EQ(buildMultipartBody(fields, "B"),
              std::string("--B\r\n"
                          "Content-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
                          "--B\r\n"
                          "Content-Disposition: form-data; name=\"doc\"; filename=\"r.json\"\r\n"
                          "Content-Type: application/json\r\n\r\n{}\r\n"
                          "--B\r\n"
                          "Content-Disposition: form-data; name=\"text\"\r\n\r\n"
                          "\xc3\xbc \"quoted\"\r\n"
                          "--B\r\n"
                          "Content-Disposition: form-data; name=\"n\"; filename=\"README\"\r\n"
                          "Content-Type: application/octet-stream\r\n\r\nplain\r\n"
                          "--B\r\n"
                          "Content-Disposition: form-data; name=\"b\"; "
                          "filename=\"blob.unknownext\"\r\n"
                          "Content-Type: application/octet-stream\r\n\r\n") +
                  std::string("\0\xff", 2) + "\r\n--B--\r\n");
}

TEST(RequestBuilderTest, APartsOwnTypeAndFileNameAreSent) {
    TempDir home;
    home.write("a.bin", "xy");
    // A text row gets a Content-Type line only because it names one. For the file, the given type
    // and name replace what the path a.bin would yield.
    std::vector<FormField> fields = {
        FormField{.name = "meta", .value = "{}", .contentType = "application/json"},
        FormField{.name = "f",
                  .value = home.path() + "/a.bin",
                  .isFile = true,
                  .contentType = "application/pdf",
                  .fileName = "report.pdf"},
    };
    EXPECT_EQ(buildMultipartBody(fields, "B"),
              "--B\r\n"
              "Content-Disposition: form-data; name=\"meta\"\r\n"
              "Content-Type: application/json\r\n\r\n{}\r\n"
              "--B\r\n"
              "Content-Disposition: form-data; name=\"f\"; filename=\"report.pdf\"\r\n"
              "Content-Type: application/pdf\r\n\r\nxy\r\n"
              "--B--\r\n");
    // Neither may break the part's header lines.
    RequestDraft draft;
    draft.url = "http://h.test";
    draft.bodyMode = BodyMode::multipart;
    draft.formFields = {FormField{.name = "a", .value = "1", .contentType = "text/plain\r\nX: y"}};
    // The error says which part of the row was refused: "Content-Type" for the type, "filename"
    // for the file name.
    EXPECT_EQ(buildRequest(draft).error(),
              (HTTPClientError{HTTPClientError::Case::invalidHeader, "Content-Type"}));
    // It is the line feed that gets this name refused. A quote alone is allowed and escaped, as
    // the nested files above show.
    draft.formFields = {FormField{
        .name = "f", .value = home.path() + "/a.bin", .isFile = true, .fileName = "a\"\nb"}};
    EXPECT_EQ(buildRequest(draft).error(),
              (HTTPClientError{HTTPClientError::Case::invalidHeader, "filename"}));
}

TEST(RequestBuilderTest, APartsEncodingAndHeaderLinesAreWritten) {
    TempDir home;
    // Ends in a bare line feed, which quoted-printable has to write as =0A: only CR and LF
    // together count as a line break there.
    home.write("a.txt", "hello form\n");
    std::vector<FormField> fields = {
        FormField{.name = "a", .value = "hello", .partHeaders = {"X-A: 1"}, .encoder = "base64"},
        FormField{.name = "f",
                  .value = home.path() + "/a.txt",
                  .isFile = true,
                  .partHeaders = {"X-B: 2", "X-C: 3"},
                  .encoder = "quoted-printable"},
    };
    // The order of a part's lines is fixed: disposition, type, transfer encoding, then the row's
    // own header lines in the order given.
    EXPECT_EQ(buildMultipartBody(fields, "B"),
              "--B\r\n"
              "Content-Disposition: form-data; name=\"a\"\r\n"
              "Content-Transfer-Encoding: base64\r\nX-A: 1\r\n\r\naGVsbG8=\r\n"
              "--B\r\n"
              "Content-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n"
              "Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n"
              "X-B: 2\r\nX-C: 3\r\n\r\nhello form=0A\r\n"
              "--B--\r\n");

    // The content alone, as each encoding writes it.
    const auto content = [](std::string value, std::string encoder) {
        // Builds a form of one part and cuts out the content. It starts after the first blank
        // line, which ends the part's headers, and stops before the 9 bytes of "\r\n--B--\r\n".
        // Blank lines inside the content do no harm, as only the first is searched for.
        std::vector<FormField> one = {
            FormField{.name = "n", .value = std::move(value), .encoder = std::move(encoder)}};
        auto body = buildMultipartBody(one, "B");
        if (!body) {
            return std::string("error");
        }
        const std::size_t start = body->find("\r\n\r\n") + 4;
        return body->substr(start, body->size() - start - std::string("\r\n--B--\r\n").size());
    };
    // Used twice for a line of 120 characters. A quoted-printable line holds at most 76, including
    // the "=" that marks a soft break, so the first line takes 75 and the second the remaining 45.
    const std::string sixty(60, 'x');
    struct Case {
        std::string value;
        std::string encoder;
        // "error" stands for a form that could not be built; no row uses that word as real
        // content.
        std::string sent;
    };
    // Base64 turns 3 bytes into 4 characters, so 57 bytes fill one line of 76 with no break after
    // it, and the 58th starts a second line. In quoted-printable a space or tab is escaped only at
    // the end of a line or of the content. An escape is not split: after 74 characters "=20" would
    // reach 77, so the soft break comes first. 7bit refuses bytes above 0x7f, while 8bit and
    // binary pass them on.
    const Case cases[] = {
        {"", "base64", ""},
        {"ab", "base64", "YWI="},
        {std::string(57, '\xff'), "base64", std::string(76, '/')},
        {std::string(58, '\xff'), "base64", std::string(76, '/') + "\r\n/w=="},
        {"a = b \t\r\nc \r\n", "quoted-printable", "a =3D b =09\r\nc=20\r\n"},
        {"x \ry\n\x80 ", "quoted-printable", "x =0Dy=0A=80=20"},
        {sixty + sixty, "quoted-printable",
         sixty + std::string(15, 'x') + "=\r\n" + std::string(45, 'x')},
        {std::string(75, 'x') + "\r\ny", "quoted-printable", std::string(75, 'x') + "\r\ny"},
        {std::string(74, 'x') + " \r\ny", "quoted-printable",
         std::string(74, 'x') + "=\r\n=20\r\ny"},
        {std::string(74, 'x') + "==", "quoted-printable", std::string(74, 'x') + "=\r\n=3D=3D"},
        {"caf\xc3\xa9\r\n", "8bit", "caf\xc3\xa9\r\n"},
        {"caf\xc3\xa9", "binary", "caf\xc3\xa9"},
        {"plain", "7bit", "plain"},
        {"caf\xc3\xa9", "7bit", "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value + " " + c.encoder);
        EXPECT_EQ(content(c.value, c.encoder), c.sent);
    }

    // A header line may not break the part's others.
    RequestDraft draft;
    draft.url = "http://h.test";
    draft.bodyMode = BodyMode::multipart;
    draft.formFields = {FormField{.name = "a", .value = "1", .partHeaders = {"X-A: 1\r\nX: y"}}};
    // The error carries the name before the colon, not the whole header line.
    EXPECT_EQ(buildRequest(draft).error(),
              (HTTPClientError{HTTPClientError::Case::invalidHeader, "X-A"}));
}

// The third host is split into two literals on purpose. A \x escape takes all the hex digits that
// follow, so "\xae" directly before "abc" would be read as one oversized escape.
TEST(RequestBuilderTest, HostsWithoutAnASCIIFormAreNamed) {
    // Ill-formed UTF-8, a character IDNA disallows (U+FFFD), a right-to-left override.
    for (const char* host : {"a\xff.example", "\xef\xbf\xbd.example",
                             "\xe2\x80\xae"
                             "abc.example"}) {
        SCOPED_TRACE(host);
        // The error holds the host alone, without scheme or path, and has a case of its own, so
        // the message can point at the name and not at the whole URL.
        EXPECT_EQ(buildRequest(draftFor(std::string("http://") + host + "/x")).error(),
                  (HTTPClientError{HTTPClientError::Case::invalidHostName, host}));
    }
}

TEST(RequestBuilderTest, UnreadableFileFailsWithTheExpandedPath) {
    TempDir home;
    ScopedHome scopedHome(home.path());
    RequestDraft draft = draftFor("example.com");
    draft.bodyMode = BodyMode::multipart;
    // The first row is valid, so the error must come from the file row. It reports the path with
    // the home directory filled in, which shows where the file was looked for.
    draft.formFields = {FormField{.name = "a", .value = "1"},
                        FormField{.name = "f", .value = "~/missing.json", .isFile = true}};
    EXPECT_EQ(buildRequest(draft).error(), (HTTPClientError{HTTPClientError::Case::unreadableFile,
                                                            home.path() + "/missing.json"}));
    // Only a regular file is read: a device or a pipe may never end (and opening a pipe
    // must not wait for a writer), a directory has no bytes.
    const std::string fifo = home.path() + "/fifo";
    // Nothing opens this pipe for writing, so a plain blocking open for reading would hang the
    // test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {home.path(), std::string("/dev/zero"), fifo}) {
        SCOPED_TRACE(path);
        std::vector<FormField> special = {FormField{.name = "d", .value = path, .isFile = true}};
        EXPECT_EQ(buildMultipartBody(special, "B").error(),
                  (HTTPClientError{HTTPClientError::Case::notRegularFile, path}));
    }
    // A file over the limit is refused before a byte of it is read.
    const std::string huge = home.path() + "/huge.bin";
    // Creates the file empty, because `truncate` can only resize one that exists.
    std::ofstream(huge).close();
    // The cast comes before the shift, since 64 << 30 does not fit in a 32-bit `int`. The size is
    // 64 GiB, far above the 1 GiB named in the error message.
    ASSERT_EQ(::truncate(huge.c_str(), off_t(64) << 30), 0);  // sparse: no disk used
    draft.formFields = {FormField{.name = "f", .value = huge, .isFile = true}};
    EXPECT_EQ(buildRequest(draft).error(),
              (HTTPClientError{HTTPClientError::Case::fileTooLarge, huge}));
    // The system would stop at the NUL and read the file "present" instead.
    std::ofstream(home.path() + "/present") << "x";
    // The length 13 covers "/present", the NUL and ".png". The file "present" exists, so a path
    // cut at the NUL would open it and the form would be built without an error.
    std::vector<FormField> cutShort = {FormField{
        .name = "n", .value = home.path() + std::string("/present\0.png", 13), .isFile = true}};
    EXPECT_EQ(buildMultipartBody(cutShort, "B").error().kind,
              HTTPClientError::Case::unreadableFile);
}

TEST(RequestBuilderTest, TildeExpansion) {
    TempDir home;
    ScopedHome scopedHome(home.path());
    // The expected home of root comes from the function under test, as it differs between systems.
    // The check further down that it is not "~root" keeps this honest: with no expansion at all,
    // the comparison for "~root/x" would still pass.
    const std::string rootHome = expandTilde("~root");
    EXPECT_EQ(expandTilde("~"), home.path());
    EXPECT_EQ(expandTilde("~/a/b.txt"), home.path() + "/a/b.txt");
    EXPECT_EQ(expandTilde("~root/x"), rootHome + "/x");
    EXPECT_NE(rootHome, "~root");
    // An unknown user leaves the text as it was, and so does a tilde that is not at the start of
    // the path.
    EXPECT_EQ(expandTilde("~no-such-user-here/x"), "~no-such-user-here/x");
    EXPECT_EQ(expandTilde("a/~/b"), "a/~/b");
    EXPECT_EQ(expandTilde("relative.txt"), "relative.txt");
}

// Extensions are given without their dot and match in either letter case. An empty or unknown one
// falls back to application/octet-stream, the type the README file gets above.
TEST(RequestBuilderTest, MIMETypeByExtension) {
    EXPECT_EQ(mimeTypeForExtension("json"), "application/json");
    EXPECT_EQ(mimeTypeForExtension("PNG"), "image/png");
    EXPECT_EQ(mimeTypeForExtension("txt"), "text/plain");
    EXPECT_EQ(mimeTypeForExtension(""), "application/octet-stream");
    EXPECT_EQ(mimeTypeForExtension("no-such-extension"), "application/octet-stream");
}

TEST(RequestBuilderTest, ErrorMessages) {
    using Case = HTTPClientError::Case;
    // The offending text is quoted as it was entered, here two spaces, so that blank input is
    // visible in the message.
    EXPECT_EQ(message({Case::invalidURL, "  "}), "“  ” isn't a valid URL.");
    EXPECT_EQ(message({Case::unreadableFile, "/home/me/a.json"}),
              "Couldn't read the file at /home/me/a.json.");
    EXPECT_EQ(message({Case::notHTTP, ""}), "The server's response wasn't HTTP.");
    EXPECT_EQ(message({Case::invalidHeader, "X-A"}),
              "The header “X-A” contains a line break or NUL character, which HTTP doesn't allow.");
    EXPECT_EQ(message({Case::invalidMethod, "A B"}), "“A B” isn't a valid HTTP method.");
    EXPECT_EQ(message({Case::notRegularFile, "/dev/zero"}),
              "Couldn't send the file at /dev/zero: it isn't a regular file (a directory, a "
              "device or a pipe).");
    EXPECT_EQ(message({Case::fileTooLarge, "/tmp/big"}),
              "Couldn't send the file at /tmp/big: it is larger than 1 GiB.");
    // The host's invalid UTF-8 byte is put into the message unchanged, so code that shows the text
    // must cope with it.
    EXPECT_EQ(message({Case::invalidHostName, "a\xff.example"}),
              "The host name “a\xff.example” isn't a valid international domain name.");
    EXPECT_EQ(caseName(Case::unreadableFile), "unreadableFile");
    // Scripts keep the names they knew before these cases were told apart.
    EXPECT_EQ(caseName(Case::notRegularFile), "unreadableFile");
    EXPECT_EQ(caseName(Case::fileTooLarge), "unreadableFile");
    // An unusable host name likewise shares the older name for a bad URL, although its message is
    // a separate one.
    EXPECT_EQ(caseName(Case::invalidHostName), "invalidURL");
}

}  // namespace
}  // namespace sablewick

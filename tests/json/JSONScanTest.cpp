// JSONScanTest.cpp: the one-pass JSON scan follows the grammar, agrees with
// simdjson's parser, counts top-level arrays and reads nothing past the text.
#include "json/JSONScan.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace sablewick {
namespace {

// The text is a std::string rather than a C string so that a row can hold a NUL byte. An empty
// count stands both for refused text and for valid text whose top value is not an array, so only
// the valid field tells those two apart.
struct Case {
    const char* name;
    std::string text;
    bool valid;
    std::optional<std::int64_t> count;
};

TEST(JSONScanTest, ValidityAndCountFollowTheGrammar) {
    // This is 6000 bytes of nested arrays. The outermost array holds just one element, hence the
    // count of 1 below, and cutting the text to 5999 bytes drops only the last closer.
    const std::string deep = std::string(3000, '[') + std::string(3000, ']');
    // Rows in raw literals hand their backslashes to the scan as JSON escapes, while in ordinary
    // literals \x01 or \t becomes the raw byte itself. The NUL row gives its length, 7, because a
    // plain literal would end at the NUL and leave "[1,", which is refused for another reason.
    const Case cases[] = {
        {"empty", "", false, std::nullopt},
        {"only white space", " \n\t\r ", false, std::nullopt},
        {"empty array", "[]", true, 0},
        {"empty array with space", "[ \n ]", true, 0},
        {"three numbers", "[1,2,3]", true, 3},
        {"nested elements count once", "[[1,2],{\"a\":[3,4]},[]]", true, 3},
        {"object has no count", "{\"a\":1}", true, std::nullopt},
        {"empty object", "{}", true, std::nullopt},
        {"top-level scalar", "42", true, std::nullopt},
        {"top-level string", "\"x\"", true, std::nullopt},
        {"top-level literal", "null", true, std::nullopt},
        {"surrounding JSON space", " \r\n[1] \t", true, 1},
        {"no-break space around", "\u00a0[1]", false, std::nullopt},
        {"trailing comma", "[1,2,]", false, std::nullopt},
        {"leading comma", "[,1]", false, std::nullopt},
        {"missing comma", "[1 2]", false, std::nullopt},
        {"missing colon", "{\"a\" 1}", false, std::nullopt},
        {"unquoted key", "{a:1}", false, std::nullopt},
        {"number key", "{1:1}", false, std::nullopt},
        {"mismatched closer", "[1}", false, std::nullopt},
        {"object closed by bracket", "{\"a\":1]", false, std::nullopt},
        {"unclosed array", "[1,2", false, std::nullopt},
        {"two values", "[1] [2]", false, std::nullopt},
        {"trailing garbage", "{} x", false, std::nullopt},
        {"value after string", "[\"a\"b]", false, std::nullopt},
        {"big integer", "[123456789012345678901234567890]", true, 1},
        {"huge exponent", "[1e999999, -1E-999999]", true, 2},
        {"negative zero and fractions", "[-0, 0.5, 1.25e+3, 2E-2]", true, 4},
        {"leading zero", "[01]", false, std::nullopt},
        {"bare minus", "[-]", false, std::nullopt},
        {"dot without digits", "[1.]", false, std::nullopt},
        {"exponent without digits", "[1e+]", false, std::nullopt},
        {"plus sign", "[+1]", false, std::nullopt},
        {"leading dot", "[.5]", false, std::nullopt},
        {"hex number", "[0x10]", false, std::nullopt},
        {"NaN", "[NaN]", false, std::nullopt},
        {"literal with suffix", "[truex]", false, std::nullopt},
        {"short literal", "[nul]", false, std::nullopt},
        {"capital literal", "[True]", false, std::nullopt},
        {"literal then string", "[true\"x\"]", false, std::nullopt},
        {"number then string", "[1\"x\"]", false, std::nullopt},
        {"all simple escapes", R"(["\" \\ \/ \b \f \n \r \t"])", true, 1},
        {"unicode escape", R"(["\u00e9\uD83D\uDE00"])", true, 1},
        {"unpaired surrogate escapes", R"(["\uD800", "\uDC00x"])", true, 2},
        {"bad escape", R"(["\x"])", false, std::nullopt},
        {"short unicode escape", R"(["\u12"])", false, std::nullopt},
        {"non-hex unicode escape", R"(["\u12G4"])", false, std::nullopt},
        {"escaped quote then backslash", R"(["a\\", "\\\""])", true, 2},
        {"escape in key", R"({"k\n": 1, "k\q": 2})", false, std::nullopt},
        {"raw control character in string", "[\"a\x01\"]", false, std::nullopt},
        {"raw tab in string", "[\"a\tb\"]", false, std::nullopt},
        {"raw line feed in string", "[\"a\nb\"]", false, std::nullopt},
        {"unclosed string", "[\"abc]", false, std::nullopt},
        {"non-ASCII string", "[\"Reykjavík 😀\"]", true, 1},
        {"ill-formed UTF-8 in string", "[\"\xC3\x28\"]", false, std::nullopt},
        {"overlong UTF-8", "[\"\xC0\xAF\"]", false, std::nullopt},
        {"byte order mark", "\xEF\xBB\xBF[1]", false, std::nullopt},
        {"vertical tab as space", "[1,\v2]", false, std::nullopt},
        {"NUL outside strings", std::string("[1,\0 2]", 7), false, std::nullopt},
        {"deep nesting", deep, true, 1},
        {"deep nesting unclosed", deep.substr(0, 5999), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JSONScan scan = scanJSON(c.text);
        EXPECT_EQ(scan.isValid, c.valid);
        // The count is compared for refused rows too, so elements seen before the error, as in
        // "[1,2,]", must not leak out as a count.
        EXPECT_EQ(scan.arrayCount, c.count);
    }
}

// Every small change of a varied document must get simdjson's verdict: what its
// parser accepts is valid, with its element count; what it refuses for the
// grammar's sake (not for limits of its own: big numbers, lone surrogates,
// depth) is invalid. Long strings with escapes cross the walk's bulk copies.
TEST(JSONScanTest, AgreesWithSimdjsonOnMutatedDocuments) {
    // Each of the 40 records ends with a comma, so the closing "0]" supplies the element that the
    // last comma needs. That makes 41 elements.
    std::string document = "[";
    for (int i = 0; i < 40; ++i) {
        // The ids run from 0 to 308841, so their lengths differ and the records do not all repeat
        // at one fixed stride.
        document += R"({"id":)" + std::to_string(i * 7919) +
                    R"(,"name":"Nguyễn \"Q\" \\ \u00e9\n","ok":true,"none":null,"f":false,)"
                    R"("n":-12.5e-3,"tags":["a","b\/c",[],{}],"geo":{"lat":-15.58,"lng":2E5}},)";
    }
    document += "0]";
    // The unchanged document has to pass first, or the mutants would say little. The extra
    // parentheses keep the comma inside the braces from splitting the macro's arguments.
    ASSERT_EQ(scanJSON(document), (JSONScan{true, 41}));

    // The last two bytes form one two-byte character but are picked singly, so edits often leave
    // half a character behind.
    static const char alphabetBytes[] = "{}[]:,\"\\ \t\n\r0123456789-+.eEtrufalsn/ux\x01\xC3\xA9";
    // The size is given so that the bytes are taken by count, less the literal's terminating NUL.
    const std::string alphabet(alphabetBytes, sizeof alphabetBytes - 1);
    // The seed is fixed and the values are reduced with % instead of a library distribution, so a
    // failing round number names the same mutant on every run.
    std::mt19937 random(20261216);
    simdjson::dom::parser parser;
    // An error code outside this set meets neither branch below, so that round asserts nothing.
    const std::set<simdjson::error_code> grammarErrors = {
        simdjson::TAPE_ERROR,   simdjson::UNCLOSED_STRING, simdjson::UNESCAPED_CHARS,
        simdjson::UTF8_ERROR,   simdjson::T_ATOM_ERROR,    simdjson::F_ATOM_ERROR,
        simdjson::N_ATOM_ERROR, simdjson::EMPTY,
    };
    int accepted = 0;
    int refused = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string mutant = document;
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits; ++e) {
            // The document is thousands of bytes long and loses at most three, so the modulus
            // cannot be zero. Later edits work on the result of earlier ones.
            const std::size_t at = random() % mutant.size();
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
                case 0:
                    // The drawn byte may equal the one it replaces, so a mutant can still be the
                    // original document.
                    mutant[at] = c;
                    break;
                case 1:
                    mutant.insert(at, 1, c);
                    break;
                default:
                    mutant.erase(at, 1);
            }
        }
        const JSONScan scan = scanJSON(mutant);
        simdjson::dom::element root;
        // A parse error passes through get() into the verdict, and root is set only on success. It
        // points into the parser's memory, so it must be read before the next round parses again.
        const simdjson::error_code verdict = parser.parse(mutant).get(root);
        if (grammarErrors.contains(verdict)) {
            ASSERT_FALSE(scan.isValid) << "mutant " << round << ": " << mutant;
            ++refused;
        }
        if (verdict == simdjson::SUCCESS) {
            ++accepted;
            ASSERT_TRUE(scan.isValid) << mutant;
            // The expected count comes from the parsed mutant and not from the fixed 41, since an
            // edit can add or join top-level elements.
            const std::optional<std::int64_t> expected =
                root.is_array() ? std::optional<std::int64_t>(root.get_array().size())
                                : std::nullopt;
            ASSERT_EQ(scan.arrayCount, expected) << mutant;
        }
    }
    // Both verdicts must have been put to the test.
    EXPECT_GT(accepted, 100);
    EXPECT_GT(refused, 1000);
}

// The scan reads the text in place, without padding: a text that ends right
// before an unreadable page must not be read past its end.
TEST(JSONScanTest, ReadsNothingPastTheEnd) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* mapped =
        ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    // Protection works on whole pages, hence the two-page mapping. A read in the second page kills
    // the process with a signal instead of failing an expectation.
    ASSERT_EQ(::mprotect(static_cast<char*>(mapped) + page, page, PROT_NONE), 0);
    char* const guard = static_cast<char*>(mapped) + page;
    // The longest text below has three such runs and three other characters, 603 bytes, and must
    // fit in the one readable page.
    const std::string padding(200, ' ');
    // Several texts stop in the middle of a token: a literal, an exponent, an escape, a two-byte
    // character. There a scan is most tempted to look at the next byte.
    const std::string texts[] = {
        "[1,2,\"abc\",true]",
        "123",
        "-1.5e3",
        "true",
        "null",
        "\"str\"",
        "\"a\\u00e9\"",
        "{\"a\":[{}]}",
        "[\"unclosed",
        "[1,2",
        "tru",
        "1e",
        "\"\\",
        "[\"caf\xC3",
        padding + "[" + padding + "0" + padding + "]",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // The copy is aligned to the right, so the last byte of the text lies at guard[-1]. No
        // terminating NUL is copied, as it would land in the protected page.
        std::memcpy(guard - text.size(), text.data(), text.size());
        const std::string_view inPlace(guard - text.size(), text.size());
        // The right-hand scan reads an ordinary string, so this compares the same text in two
        // places and does not judge whether the verdict itself is correct.
        EXPECT_EQ(scanJSON(inPlace), scanJSON(text));
    }
    ::munmap(mapped, 2 * page);
}

}  // namespace
}  // namespace sablewick

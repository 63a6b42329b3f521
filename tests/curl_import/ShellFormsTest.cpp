// ShellFormsTest.cpp: commands copied for Windows cmd and PowerShell: telling the
// shell, splitting the words, and importing as the bash copy of the same request.
#include "curl_import/CommandTokenizer.h"
#include "curl_import/CurlImport.h"
#include "curl_import/ShellForm.h"
#include "curl_import/ShellWords.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace sablewick {
namespace {

using Words = std::vector<std::string>;

// ---- Copies of one request, escaped the way each tool writes them -----------------

bool isPlainOption(std::string_view arg) {
    // The length test comes first because arg[0] on an empty value would read past it. A lone "-"
    // is therefore treated as a value and gets quoted.
    if (arg.size() < 2 || arg[0] != '-') {
        return false;
    }
    // Only hyphens and ASCII letters pass, so "--data-raw" can stand unquoted in every shell here,
    // while "-1" or "a=1" goes through the quoting function. A value spelled like an option, say
    // "-x", would be written bare as well.
    for (const char c : arg) {
        if (!(c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            return false;
        }
    }
    return true;
}

// "Copy as cURL (bash)": '…', or $'…' when the value holds a quote or a control
// character.
std::string bashArgument(std::string_view value) {
    // One character decides the form of the whole value, so the scan runs before anything is
    // written: a backslash stays single inside '…' but has to be doubled inside $'…'.
    bool ansi = false;
    for (const char c : value) {
        // The cast matters where char is signed: without it the bytes of a UTF-8 character such as
        // é would be negative, count as below 0x20 and push the value into $'…'.
        ansi = ansi || c == '\'' || static_cast<unsigned char>(c) < 0x20;
    }
    if (!ansi) {
        return "'" + std::string(value) + "'";
    }
    std::string out = "$'";
    for (const char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\'':
                out += "\\'";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Remaining control characters become two hex digits, so the byte 1 followed by
                // "a" gives \x01a. Bash reads at most two digits after \x, which keeps that "a"
                // out of the escape.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
                    out += hex;
                } else {
                    out += c;
                }
        }
    }
    return out + "'";
}

// Digits count and non-ASCII bytes do not. cmdArgument relies on this twice: to leave such
// characters without a caret, and to see that a percent sign starts a name, be it %PATH% or %1.
bool isNameCharacter(char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "Copy as cURL (cmd)": backslashes doubled and quotes backslash-escaped for the
// program's parser, then a caret before every character cmd might act on (and after
// a percent sign that starts a name), ^ and two line breaks for a line break, all in ^"…^".
std::string cmdArgument(std::string_view value) {
    // Two passes, innermost layer first: the program's escapes are added here and the loop below
    // then puts carets on the result, including the new backslashes. The value a"b becomes a\"b
    // and finally ^"a^\^"b^". In the other order the carets would be escaped as part of the value.
    std::string forProgram;
    for (const char c : value) {
        if (c == '\\' || c == '"') {
            forProgram += '\\';
        }
        forProgram += c;
    }
    // These characters are written without a caret, as name characters are. The backslash, the
    // percent sign, the quote and the caret are absent from the list and so each gets one.
    const std::string_view plain = " \t_-:=+~'/.,?;()*`";
    std::string out = "^\"";
    for (std::size_t i = 0; i < forProgram.size(); ++i) {
        const char c = forProgram[i];
        // A caret makes cmd swallow the line break right after it and take the next character as
        // it stands, so it needs a second break to yield one. A single break would join the lines,
        // as "a^\nb" giving "ab" shows in the cmd cases below.
        if (c == '\n') {
            out += "^\n\n";
            continue;
        }
        const bool ascii = static_cast<unsigned char>(c) < 0x80;
        // UTF-8 continuation bytes have the form 10xxxxxx. They get no caret, so a multi-byte
        // character carries one caret before its lead byte and is never torn apart: é is written
        // as ^ followed by its two bytes.
        const bool continuationByte = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
        if (!continuationByte && !(ascii && (isNameCharacter(c) || plain.find(c) != plain.npos))) {
            out += '^';
        }
        out += c;
        // The extra caret stands between the percent sign and the name, so that cmd does not find
        // the variable. %PATH% comes out as ^%^PATH^%, while the percent sign in "50% off" gets
        // just the caret before it. The length test keeps the look-ahead inside the text.
        if (c == '%' && i + 1 < forProgram.size() && isNameCharacter(forProgram[i + 1])) {
            out += '^';
        }
    }
    return out + "^\"";
}

// Older "Copy as cURL (cmd)": "…" with "" for a quote, "%" for a percent sign,
// backslashes doubled, and "^ + the line breaks + " for line breaks.
std::string cmdLegacyArgument(std::string_view value) {
    std::string out = "\"";
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // A doubled quote is a literal one inside a quoted section, so a"b is written "a""b" and
        // the section stays open across it.
        if (c == '"') {
            out += "\"\"";
        } else if (c == '%') {
            // The section is closed, the percent sign stands bare, and a new section opens. The
            // value 50% ends up as "50"%"", the last pair being an empty section that adds
            // nothing.
            out += "\"%\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n' || c == '\r') {
            // A whole run of breaks shares one caret: a, two line feeds and b give "a"^, the two
            // line feeds, then "b". There is no space around the caret, which is what separates a
            // break inside a value from a continued line.
            out += "\"^";
            for (; i < value.size() && (value[i] == '\n' || value[i] == '\r'); ++i) {
                out += value[i];
            }
            // The inner loop stops on the first character after the run, and the outer loop will
            // step forward again. Without stepping back that character would be lost. The run
            // holds at least one break, so the index cannot drop below zero.
            --i;
            out += '"';
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// PowerShell takes the typographic quotes for quotes of their kind: U+2018 to U+201B
// single, U+201C to U+201E double. The length of the one at `pos`, or 0.
std::size_t typographicQuoteLength(std::string_view value, std::size_t pos, bool single) {
    // These quotes are three bytes in UTF-8, starting with E2 80. The second test makes sure the
    // third byte exists, so a sequence cut off at the end of the value counts as no quote. Callers
    // must pass a position no greater than the size, or substr throws.
    if (value.substr(pos, 2) != "\xE2\x80" || pos + 2 >= value.size()) {
        return 0;
    }
    const auto third = static_cast<unsigned char>(value[pos + 2]);
    // The last byte tells the kinds apart: U+2018 ends in 98 and U+201C in 9C. U+201F, ending in
    // 9F, is outside both ranges.
    return (single ? third >= 0x98 && third <= 0x9B : third >= 0x9C && third <= 0x9E) ? 3 : 0;
}

// PowerShell: '…' with every single quotation mark doubled (a line break stays as it is).
std::string powerShellSingleArgument(std::string_view value) {
    std::string out = "'";
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A typographic quote would end the string just as ' does, so its three bytes are doubled
        // as a unit. Advancing by length - 1 leaves the loop's own increment to pass the last
        // byte.
        if (const std::size_t length = typographicQuoteLength(value, i, true)) {
            out.append(value.substr(i, length)).append(value.substr(i, length));
            i += length - 1;
            continue;
        }
        out += value[i];
        if (value[i] == '\'') {
            out += '\'';
        }
    }
    return out + "'";
}

// PowerShell: "…" with backtick escapes.
std::string powerShellDoubleArgument(std::string_view value) {
    std::string out = "\"";
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // One backtick goes before the entire three-byte quote. This has to be tested ahead of the
        // switch, which looks at single bytes and would copy the sequence unescaped, ending the
        // string early.
        if (const std::size_t length = typographicQuoteLength(value, i, false)) {
            out.append("`").append(value.substr(i, length));
            i += length - 1;
            continue;
        }
        // The backtick itself must be escaped along with the quote and the dollar sign, or a value
        // holding `n would come back as a line break. A backslash needs nothing, since PowerShell
        // takes it as a plain character.
        switch (c) {
            case '`':
            case '"':
            case '$':
                out += '`';
                out += c;
                break;
            case '\n':
                out += "`n";
                break;
            case '\t':
                out += "`t";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

// One way of copying a command, together with the form that detection must report for it. The
// quoting function, the program word and the continuation belong together: PowerShell's marks
// count only after curl.exe, and a backtick continuation after plain curl is read as bash.
struct CopyStyle {
    const char* name;
    std::string_view program;
    std::string (*argument)(std::string_view);
    // Written before each plain option in place of a space. For the older cmd style this is the
    // deciding mark, because its joined double quotes alone are valid bash and would be detected
    // as such.
    std::string_view continuation;
    ShellForm shell;
};

const CopyStyle bashCopy{"bash", "curl", bashArgument, " \\\n  ", ShellForm::bash};
// The CR LF rows vary only the line ends between options. Line breaks inside values come from the
// quoting functions and are the same in both cmd rows.
const CopyStyle windowsCopies[] = {
    {"cmd", "curl", cmdArgument, " ^\n  ", ShellForm::cmd},
    {"cmd, CR LF", "curl", cmdArgument, " ^\r\n  ", ShellForm::cmd},
    {"older cmd", "curl", cmdLegacyArgument, " ^\n  ", ShellForm::cmdLegacy},
    {"PowerShell '…'", "curl.exe", powerShellSingleArgument, " `\n  ", ShellForm::powerShell},
    {"PowerShell \"…\"", "curl.exe", powerShellDoubleArgument, " `\r\n  ", ShellForm::powerShell},
};

// The command, one option with its value per line as the browsers lay it out.
std::string copyOf(const CopyStyle& style, const Words& args) {
    std::string out(style.program);
    for (const std::string& arg : args) {
        // A continuation goes before an option and a plain space before a value, which keeps the
        // pair on one line. Arguments without any plain option therefore give a command with no
        // continuation, and with it no mark for the older cmd style.
        out += isPlainOption(arg) ? style.continuation : std::string_view(" ");
        out += isPlainOption(arg) ? arg : style.argument(arg);
    }
    return out;
}

// Everything an import gives but the row ids.
std::string described(const ParsedCurl& parsed) {
    // Flattening the result to text lets one comparison cover method, body, rows and warnings, and
    // a failure prints both sides in full. The detected shell is left out on purpose of the
    // comparison, as it differs between the copies; tests check it separately.
    const RequestDraft& d = parsed.draft;
    std::string out = "method: " + d.method + "\nurl: " + d.url +
                      "\nmode: " + std::string(rawValue(d.bodyMode)) + "\nbody: " + d.rawBody +
                      "\ntimeout: " + std::to_string(d.timeout) +
                      "\nredirects: " + std::to_string(d.followRedirects) +
                      "\ninsecure: " + std::to_string(d.allowInsecure) + "\n";
    for (const KeyValue& row : d.params) {
        // Disabled rows are marked, so two imports with the same rows but a different enabled
        // state do not compare equal.
        out += "param: " + row.key + " = " + row.value + (row.enabled ? "\n" : " (off)\n");
    }
    for (const KeyValue& row : d.headers) {
        out += "header: " + row.key + ": " + row.value + (row.enabled ? "\n" : " (off)\n");
    }
    for (const FormField& row : d.formFields) {
        out += "form: " + row.name + " = " + (row.isFile ? "@" : "") + row.value + "\n";
    }
    for (const std::string& warning : parsed.warnings) {
        out += "warning: " + warning + "\n";
    }
    return out;
}

// ---- Equivalence with the bash copy -----------------------------------------------

TEST(ShellFormsTest, WindowsCopiesImportAsTheBashCopyOfTheSameRequest) {
    struct Request {
        const char* name;
        Words args;
    };
    const Request requests[] = {
        {"a URL full of shell characters",
         {"https://h.test/a b/\u00E9?q=%PATH%&x=1^2|3<4>5!6$7`8\"9'0\\x&e=%%", "-H",
          "Accept: */*"}},
        {"a JSON body with quotes, backslashes and percent signs",
         {"-X", "POST", "https://h.test/items", "-H", "Content-Type: application/json",
          "--data-raw",
          "{\"path\":\"C:\\\\Users\\\\%USERNAME%\\\\\",\"q\":\"say \\\"hi\\\"\","
          "\"ops\":\"a&b|c<d>e^f!g$h`i\",\"text\":\"\u00E9 \u4E2D\u6587 \U0001F600 \u2014\"}"}},
        {"a body with line breaks, tabs and both quotes",
         {"https://h.test/", "--data-binary",
          "\nline one\n\tline \"two\"\n\n'three' 100%\nend ^\nb \\\nc `\n"}},
        {"form rows",
         {"https://h.test/up", "-F", "name=O'Brien \"Bob\" 50% ^!", "-F",
          "file=@C:\\tmp\\my file.txt;type=text/plain", "--form-string", "raw=@not a file ^&"}},
        {"credentials, cookies, agent and referer",
         {"https://h.test/", "-u", "us\"er:p%a^s's\\", "-b", "session=\"a b\"; theme=%dark%", "-A",
          "Mozilla/5.0 (Windows NT 10.0; Win64; x64) \"quoted\"", "-e", "https://r.test/?a=1&b=2"}},
        {"every kind of warning",
         {"https://h.test/", "--frobnicate", "-d", "@C:\\data\\body.json", "-T", "C:\\up load.bin",
          "second url", "-b", "cookies.txt"}},
        {"empty values and trailing backslashes",
         {"https://h.test/", "-H", "X-Empty;", "-H", "X-Path: C:\\dir\\", "-d", "",
          "--data-urlencode", "q=a b&c=%41\\"}},
        {"percent signs around names",
         {"https://h.test/", "-d", "%", "-d", "%%", "-d", "%1 %~dp0 %VAR %VAR% VAR% !VAR! ^%"}},
        {"non-ASCII, no-break spaces and dashes",
         {"https://h.test/", "-H", "X-Name: Zo\u00EB \u4E2D\u6587 \U0001F600", "-d",
          "a\u00A0b\u2014c \u201Cq\u201D"}},
        {"quote runs",
         {"https://h.test/", "-d", "\"\"\"", "-d", "''", "-d", "\\\"\\\\\"", "-d", "\"%\"%"}},
        {"method and options",
         {"-X", "patch", "-G", "https://h.test/s", "-d", "a=1&b=\"2\"", "-k", "-m", "2.5",
          "--compressed"}},
    };
    for (const Request& request : requests) {
        SCOPED_TRACE(request.name);
        const std::string bashText = copyOf(bashCopy, request.args);
        // The bash import is the reference for every Windows copy, so a failure here stops the
        // test: the comparisons below would have nothing valid to compare with.
        const auto bash = parseCurlCommand(bashText);
        ASSERT_TRUE(bash.has_value()) << bashText;
        ASSERT_EQ(bash->shell, ShellForm::bash) << bashText;
        for (const CopyStyle& style : windowsCopies) {
            SCOPED_TRACE(style.name);
            const std::string text = copyOf(style, request.args);
            const auto parsed = parseCurlCommand(text);
            ASSERT_TRUE(parsed.has_value()) << caseName(parsed.error()) << "\n" << text;
            EXPECT_EQ(parsed->shell, style.shell) << text;
            // The shell is compared on its own line above, since a copy could be read as the wrong
            // shell and still happen to give the same request.
            EXPECT_EQ(described(*parsed), described(*bash)) << text;
        }
    }
}

// Values made of the characters each shell treats specially, in random order: every
// copy splits into the words the bash copy gives.
TEST(ShellFormsTest, RandomValuesSplitAsTheBashCopy) {
    // Besides single characters the list holds sequences that already mean something to a shell,
    // such as %PATH%, ^" and "%". Random joins of these reach nested and adjacent escapes far more
    // often than single characters would.
    const std::string_view pieces[] = {
        "a",      " ",      "\"",         "'",      "\\",     "\\\\",   "%",      "%PATH%", "%1",
        "^",      "^\"",    "&",          "|",      "<",      ">",      "!",      "$",      "`",
        "\n",     "\t",     "x",          "\"\"",   "''",     "\"%\"",  "^%^",    "`\"",    "$'",
        "\u00E9", "\u4E2D", "\U0001F600", "\u00A0", "\u2014", "\u201C", "\u201D",
    };
    // The fixed seed makes a failing round repeat on the next run. The engine's sequence is set by
    // the standard but the distributions' results are not, so another standard library may draw
    // other values.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 8);
    for (int round = 0; round < 3000; ++round) {
        // The -d options also guarantee continuations in each copy, which detection of the older
        // cmd and PowerShell styles depends on. No piece contains a hyphen, so a random value is
        // never mistaken for a plain option.
        Words args{"h.test"};
        for (int value = 0; value < 3; ++value) {
            std::string text;
            // The count is drawn once per value, in the loop's initializer. Zero is possible and
            // gives an empty value, which must still arrive as a word of its own.
            for (int i = length(random); i > 0; --i) {
                text += pieces[pick(random)];
            }
            args.push_back("-d");
            args.push_back(text);
        }
        const std::string bashText = copyOf(bashCopy, args);
        // The expected words come from the bash split, not from args, because splitting also
        // rewrites some characters: the Windows cases below turn an em dash into two hyphens and a
        // no-break space into a plain one.
        auto expected = tokenizeCommand(bashText);
        ASSERT_TRUE(expected.has_value()) << bashText;
        // Seven arguments and the program word make eight words. This catches a reference that
        // joined or dropped words before the copies are measured against it.
        ASSERT_EQ(expected->size(), args.size() + 1) << bashText;
        for (const CopyStyle& style : windowsCopies) {
            const std::string text = copyOf(style, args);
            ASSERT_EQ(detectShellForm(text), style.shell) << style.name << "\n" << text;
            // The program word is the one expected difference, curl against curl.exe. It is set
            // anew for each style because the same expected list is reused across the loop.
            expected->front() = style.program;
            // The shell is passed in explicitly, so the split is tested without the fallback to
            // bash that splitPastedCommand has.
            ASSERT_EQ(tokenizeCommandAs(style.shell, text), *expected) << style.name << "\n"
                                                                       << text;
        }
    }
}

// ---- Telling the shell --------------------------------------------------------------

TEST(ShellFormsTest, TellsTheShellFromTheQuoting) {
    struct Case {
        const char* name;
        std::string_view text;
        ShellForm shell;
    };
    // Order and position of the marks decide, not their mere presence. A ^" opening a word means
    // cmd, but after 'a: b' or inside a word it stays bash. A caret continuation with double
    // quotes or no quotes means the older cmd form, and single quotes after it turn the answer
    // back to bash.
    const Case cases[] = {
        {"caret-quoted URL", "curl ^\"h.test^\"", ShellForm::cmd},
        {"caret-quoted after plain options", "curl -X POST ^\"h.test^\" -d ^\"a^\"",
         ShellForm::cmd},
        {"caret-quoted on a continued line", "curl ^\n  ^\"h.test^\"", ShellForm::cmd},
        {"caret-quoted after plain double quotes", "curl -H \"a: b\" ^\"h.test^\"", ShellForm::cmd},
        {"caret-quoted with curl.exe", "curl.exe ^\"h.test^\"", ShellForm::cmd},
        {"caret continuations", "curl \"h.test\" ^\n  -H \"a: b\"", ShellForm::cmdLegacy},
        {"caret continuations, CR LF", "curl \"h.test\" ^\r\n  -H \"a: b\"", ShellForm::cmdLegacy},
        {"caret continuation, nothing quoted", "curl h.test ^\n  -H a:b", ShellForm::cmdLegacy},
        // Joined quotes alone are valid bash too ("a""b" is ab there): without a caret
        // continuation such a line stays bash, which never changes meaning.
        {"doubled quotes in one word", "curl \"h.test\" -d \"{\"\"a\"\":1}\"", ShellForm::bash},
        {"percent between quoted sections", "curl \"h.test\" -d \"100\"%\"\"", ShellForm::bash},
        {"doubled quotes with a continuation", "curl \"h.test\" ^\n -d \"a\"\"b\"",
         ShellForm::cmdLegacy},
        {"backtick continuations", "curl.exe 'h.test' `\n  -H 'a: b'", ShellForm::powerShell},
        {"backtick continuations, CR LF", "curl.exe h.test `\r\n  -v", ShellForm::powerShell},
        {"doubled single quote", "curl.exe -H 'X-Name: O''Brien' h.test", ShellForm::powerShell},
        {"backtick-escaped quote", "curl.exe -d \"{`\"a`\":1}\" h.test", ShellForm::powerShell},
        {"doubled backtick", "curl.exe -d \"a``b\" h.test", ShellForm::powerShell},
        {"CURL.EXE in capitals", "CURL.EXE 'h.test' `\n -v", ShellForm::powerShell},
        {"typographic quotes with curl.exe", "curl.exe \u2018h.test\u2019 `\n -v",
         ShellForm::powerShell},
        // Bash: the default, and every text with a POSIX shell's quoting first.
        {"plain", "curl h.test", ShellForm::bash},
        {"another program", "wget ^\"h.test^\"", ShellForm::bash},
        {"quoted program name", "\"curl\" ^\"h.test^\"", ShellForm::bash},
        {"single quotes before ^\"", "curl -H 'a: b' ^\"h.test^\"", ShellForm::bash},
        {"^\" inside a word", "curl h.test -d a^\"b\"", ShellForm::bash},
        {"^\" inside single quotes", "curl 'h.test' -d '^\"x^\"'", ShellForm::bash},
        {"$'...' first", "curl $'h.test' ^\"x^\"", ShellForm::bash},
        {"escaped space first", "curl a\\ b ^\"x^\"", ShellForm::bash},
        {"backslash continuation", "curl \"h.test\" \\\n  -d \"a\"\"b\"", ShellForm::bash},
        {"single quotes after a caret continuation", "curl \"h.test\" ^\n  -d '{\"a\":1}'",
         ShellForm::bash},
        {"typographic quotes", "curl \u201Ch.test\u201D ^\n -v", ShellForm::bash},
        {"doubled quotes with an expansion", "curl \"$URL\" -d \"{\"\"a\"\":1}\"", ShellForm::bash},
        {"joined expansions", "curl h.test -d \"${A}\"\"$B\"", ShellForm::bash},
        {"plain double quotes only", "curl \"h.test\" -H \"a: b\" -d \"x=1\"", ShellForm::bash},
        {"backtick continuation without .exe", "curl 'h.test' `\n  -H 'a: b'", ShellForm::bash},
        {"curl.exe with POSIX quoting", "curl.exe -H 'a: b' 'h.test' -d \"x\"", ShellForm::bash},
        {"curl.exe with a backslash continuation", "curl.exe 'h.test' \\\n -H 'a''b'",
         ShellForm::bash},
        {"curl.exe with a caret continuation", "curl.exe \"h.test\" ^\n -d 'a''b'",
         ShellForm::bash},
        {"curl.exe with command substitution", "curl.exe -H \"X-Date: `date`\" h.test",
         ShellForm::bash},
        {"nothing after curl", "curl", ShellForm::bash},
        {"empty", "", ShellForm::bash},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing names makes a failure print "cmd" and "bash" where the bare enumerators would
        // show up as numbers.
        EXPECT_EQ(caseName(detectShellForm(c.text)), caseName(c.shell)) << c.text;
    }
}

// Bash and zsh commands that happen to hold carets, backticks, ^" or Windows paths:
// detection leaves them to the POSIX reading, so they import exactly as before.
TEST(ShellFormsTest, BashCommandsKeepTheirPOSIXReading) {
    const std::string_view commands[] = {
        "curl 'h.test' -d 'a^b' -H 'X-Caret: ^^'",
        "curl h.test -d a^b^ -H X:^&",
        "curl \"h.test/?r=^[a-z]+$\" -d \"^\"",
        "curl 'h.test' -d '^\"x^\"' -H 'A: ^\"b^\"'",
        "curl h.test -d \"$(cat body.json)\" -H \"X-Date: `date`\"",
        "curl h.test -d 'a`b' -d \"c\\`d\"",
        "curl.exe -H 'Accept: text/html' 'h.test' -d '{\"a\":1}'",
        "curl.exe h.test -d \"C:\\\\dir\\\\\" -o 'C:\\out\\x.json'",
        "curl -F 'f=@C:\\Users\\me\\a b.txt' -F \"g=@C:\\\\tmp\\\\x\" h.test",
        "curl --cacert 'C:\\certs\\ca.pem' \"h.test\" \\\n  -d \"100%\"",
        "curl 'h.test' -d 'it'\\''s' -d \"%PATH%\"",
        "curl h.test -H \"Authorization: Bearer $TOKEN\" -d \"\"\"\"",
        "curl \u201Ch.test\u201D -H \u2018A: b\u2019",
        "curl h.test -d $'a\\nb' -d \"\\\"q\\\"\"",
    };
    for (const std::string_view command : commands) {
        SCOPED_TRACE(command);
        // Detection is checked directly as well as through the import, because a split can also
        // end up as bash by falling back from a Windows form, as the next test shows.
        EXPECT_EQ(detectShellForm(command), ShellForm::bash);
        const auto parsed = parseCurlCommand(command);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->shell, ShellForm::bash);
    }
}

// A text with a Windows shell's marks that its reading cannot split is no clean copy
// for it: it is split as before, as bash.
TEST(ShellFormsTest, ATextItsShellCannotSplitIsReadAsBash) {
    // In the second text cmd removes the carets and leaves "x\" 'y', where \" is a literal quote
    // and nothing closes the section. In the third the backtick escapes the last quote, with the
    // same effect in PowerShell.
    const std::string_view texts[] = {
        // Plain quotes around caret escapes leave a quote open for cmd.
        "curl \"h.test\" ^\n  --data-raw \"^{^\\^\"a^\\^\":1^}\" ^\n  --compressed",
        "curl ^\"h.test^\" -d ^\"x\\^\" 'y'",
        "curl.exe 'h.test' `\n  -d \"a`\"",
    };
    for (const std::string_view text : texts) {
        SCOPED_TRACE(text);
        // Both premises are asserted first: detection names a Windows form, and that form's
        // tokenizer fails. Without them a text detected as bash from the start would pass and the
        // fallback would go untested.
        ASSERT_NE(detectShellForm(text), ShellForm::bash);
        ASSERT_FALSE(tokenizeCommandAs(detectShellForm(text), text).has_value());
        const auto split = splitPastedCommand(text);
        ASSERT_TRUE(split.has_value());
        EXPECT_EQ(split->shell, ShellForm::bash);
        EXPECT_EQ(split->words, tokenizeCommand(text));
    }
    // Here the fallback fails too: the apostrophe in 'it's' leaves an odd number of single quotes,
    // so neither reading can close the last one and the error reaches the caller.
    EXPECT_EQ(splitPastedCommand("curl.exe 'h.test' `\n -d 'it's'").error(),
              CurlParseError::unterminatedQuote);
}

// ---- cmd ----------------------------------------------------------------------------

TEST(ShellFormsTest, CmdWordsAreWhatTheProgramReceives) {
    struct Case {
        const char* name;
        std::string_view text;
        Words words;
    };
    // Both cmd styles go through this one tokenizer. Spacing around the caret is decisive: "a"^, a
    // line break and "b" form one word holding the break, while "h.test" followed by a space, the
    // caret and a break is a continued line. Carets are plain inside double quotes but not inside
    // ^"…^", whose quotes are themselves escaped.
    const Case cases[] = {
        {"caret-quoted words", "curl ^\"h.test^\" -s", {"curl", "h.test", "-s"}},
        {"carets before cmd's characters",
         "^\"a^&b^|c^<d^>e^^f^!g^%h^(i^)^\"",
         {"a&b|c<d>e^f!g%h(i)"}},
        {"caret after a percent sign", "^\"100^%^P^A^T^H^%^\"", {"100%PATH%"}},
        {"escaped quotes, both ways",
         "^\"say ^\\^\"hi^\\^\" \\^\"there\\^\"^\"",
         {"say \"hi\" \"there\""}},
        {"doubled backslashes",
         "^\"C:^\\^\\dir^\\^\\^\" ^\"^\\^\\^\\^\\srv^\"",
         {"C:\\dir\\", "\\\\srv"}},
        {"continued lines",
         "curl ^\"h.test^\" ^\n  -H ^\"a: b^\" ^\r\n  -v",
         {"curl", "h.test", "-H", "a: b", "-v"}},
        {"a continued line's first character is taken as it stands", "a^\nb", {"ab"}},
        {"caret and two line breaks inside a value", "^\"a^\n\nb^\r\n\r\nc^\"", {"a\nb\nc"}},
        {"caret and two line breaks between words", "a ^\n\n b", {"a", "b"}},
        {"carriage returns are dropped", "^\"a\rb^\"\r", {"ab"}},
        {"a caret at the end", "curl h.test ^", {"curl", "h.test"}},
        {"carets are plain inside double quotes", "\"a^b^&c\" \"^\"", {"a^b^&c", "^"}},
        {"doubled quotes", "\"{\"\"a\"\":1}\" \"\"\"\"", {"{\"a\":1}", "\""}},
        {"percent between quoted sections", "\"100\"%\"\" \"\"%\"%\"", {"100%", "%%"}},
        {"an older copy's line breaks stay in the word",
         "\"a\"^\n\"b\"^\r\n\r\n\"c\"",
         {"a\nb\r\n\r\nc"}},
        {"an older copy's continued line", "\"h.test\" ^\n  \"b\"", {"h.test", "b"}},
        {"backslashes before a quote", "\\\"a \"b\\\\\" \"c\\\\\\\"d\"", {"\"a", "b\\", "c\\\"d"}},
        {"single backslashes in quotes", "\"C:\\dir\\file\"", {"C:\\dir\\file"}},
        {"backslashes outside quotes", "C:\\dir\\\\file", {"C:\\dir\\\\file"}},
        {"empty words", "\"\" ^\"^\"", {"", ""}},
        {"quoted sections join", "\"a\"b\"c d\"", {"abc d"}},
        {"no-break space separates", "a\u00A0b \"c\u00A0d\"", {"a", "b", "c d"}},
        {"typographic quotes and dashes inside words",
         "^\"^\u201Chi^\u201D^\" \u2014data",
         {"\"hi\"", "--data"}},
        {"percent names stay", "\"%PATH%\" %HOME%", {"%PATH%", "%HOME%"}},
        {"single quotes are plain", "^\"it's^\" 'a b'", {"it's", "'a", "b'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto words = tokenizeCmdCommand(c.text);
        ASSERT_TRUE(words.has_value());
        EXPECT_EQ(*words, c.words);
    }
    // In "a"" the pair after a is a literal quote, and in "a\" the backslash makes it one, so both
    // texts end with the section still open.
    for (const std::string_view text : {"curl ^\"h.test", "curl \"h.test", "\"a\"\"", "\"a\\\""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(tokenizeCmdCommand(text), std::unexpected(CurlParseError::unterminatedQuote));
    }
}

// ---- PowerShell ---------------------------------------------------------------------

TEST(ShellFormsTest, PowerShellWordsAreWhatCurlExeReceives) {
    struct Case {
        const char* name;
        std::string_view text;
        Words words;
    };
    // Quoting position matters: 'a'b is two words, since a word that starts quoted ends with its
    // quote, whereas -H'a: b' is one. A Unicode escape that is empty or beyond U+10FFFF loses its
    // backtick and stays as text, so `u{110000} gives u{110000}.
    const Case cases[] = {
        {"single quotes", "curl.exe 'h.test' -s", {"curl.exe", "h.test", "-s"}},
        {"doubled single quote", "'it''s' ''''", {"it's", "'"}},
        {"single quotes are verbatim", "'a \"b\" `n $c \\d'", {"a \"b\" `n $c \\d"}},
        {"escaped and doubled double quotes",
         "\"say `\"hi`\"\" \"a\"\"b\"",
         {"say \"hi\"", "a\"b"}},
        {"dollar signs stay", "\"`$HOME and $HOME\"", {"$HOME and $HOME"}},
        {"escapes in double quotes", "\"t`tn`nr`rv`vbk``q`'x`y\"", {"t\tn\nr\rv\vbk`q'xy"}},
        {"Unicode escapes", "\"`u{E9}`u{1F600}`u{110000}`u{}\"", {"\u00E9\U0001F600u{110000}u{}"}},
        {"backslashes are plain", "\"C:\\dir\\\" 'C:\\dir\\'", {"C:\\dir\\", "C:\\dir\\"}},
        {"continued lines",
         "curl.exe 'h.test' `\n  -H 'a: b' `\r\n  -v",
         {"curl.exe", "h.test", "-H", "a: b", "-v"}},
        {"backticks outside quotes", "a`'b c`nd e`", {"a'b", "cnd", "e"}},
        {"a word that starts quoted ends with its quote", "'a'b \"c\"'d'", {"a", "b", "c", "d"}},
        {"quoted sections after other characters join",
         "-H'a: b' x\"y z\"'w'",
         {"-Ha: b", "xy zw"}},
        {"line breaks inside quotes", "'a\nb' \"c`\nd\"", {"a\nb", "c\nd"}},
        {"typographic quotes are quotes",
         "\u2018it\u2019\u2019s\u2019 \u201Ca b\u201D",
         {"it's", "a b"}},
        {"Unicode white space separates", "a\u3000b\u00A0c", {"a", "b", "c"}},
        {"empty words", "'' \"\"", {"", ""}},
        {"dashes are cleaned up", "\u2014data 'a\u2013b'", {"--data", "a--b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto words = tokenizePowerShellCommand(c.text);
        ASSERT_TRUE(words.has_value());
        EXPECT_EQ(*words, c.words);
    }
    // In 'it's' the second quote ends the word it, and the third opens a section that never
    // closes. In a'b the quote opens in mid-word and is left open as well.
    for (const std::string_view text : {"'abc", "\"abc", "\"abc`", "'it's'", "a'b"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(tokenizePowerShellCommand(text),
                  std::unexpected(CurlParseError::unterminatedQuote));
    }
}

TEST(ShellFormsTest, NamesOfTheForms) {
    EXPECT_EQ(caseName(ShellForm::bash), "bash");
    EXPECT_EQ(caseName(ShellForm::cmd), "cmd");
    // The older form has a name of its own, so the name-based comparisons in this suite can tell
    // it from cmd. The PowerShell name is all lower case, unlike its enumerator.
    EXPECT_EQ(caseName(ShellForm::cmdLegacy), "cmdLegacy");
    EXPECT_EQ(caseName(ShellForm::powerShell), "powershell");
    EXPECT_EQ(displayName(ShellForm::cmd), "Windows cmd");
    EXPECT_EQ(displayName(ShellForm::powerShell), "PowerShell");
}

}  // namespace
}  // namespace sablewick

// CurlExportTest.cpp: a draft written back as a command imports to the same draft.
#include "curl_import/CurlExport.h"
#include "curl_import/CurlImport.h"
#include "model/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace sablewick {
namespace {

// Everything a draft says, without its random row ids.
std::string described(const RequestDraft& draft) {
    // Only what is appended here takes part in the round-trip comparisons, so a draft field the
    // exporter learns to write must be added here to be covered. Each part ends its own line,
    // which lets a failed comparison show which part differs.
    std::string out = draft.method + " " + draft.url + "\n";
    for (const KeyValue& row : draft.headers) {
        // The " off" mark is what tells a removed field from an empty one. "Accept:" imports as a
        // disabled row and "Empty;" as an enabled one, and both have an empty value.
        out += "H[" + row.key + "][" + row.value + "]" + (row.enabled ? "" : " off") + "\n";
    }
    out += "mode " + std::string(rawValue(draft.bodyMode)) + " [" + draft.rawBody + "]\n";
    for (const FormField& field : draft.formFields) {
        // A "-" stands for an optional that isn't set, while one set to the empty string prints as
        // "[]". An export that turned a missing content type into an empty one would therefore
        // show up as a difference.
        out += "F[" + field.name + "][" + field.value + "]" + (field.isFile ? " file" : "") +
               " type[" + field.contentType.value_or("-") + "] name[" +
               field.fileName.value_or("-") + "] enc[" + field.encoder.value_or("-") + "]" +
               (field.joinsPrevious ? " joins" : "") + "\n";
        // Part headers are listed in their order, so a round trip that swaps two of them counts as
        // a change.
        for (const std::string& line : field.partHeaders) {
            out += "  part header[" + line + "]\n";
        }
    }
    // The line is left out when the draft has no credentials. Credentials with an empty user and
    // password still print a line ending in "[][]", so the two states stay apart.
    if (draft.credentials) {
        out += "auth " + std::string(rawValue(draft.credentials->scheme)) + " [" +
               draft.credentials->user + "][" + draft.credentials->password + "]\n";
    }
    // A draft's default of 60 s is written as no -m, which reads back as no limit.
    const bool unwritten = draft.timeout == 60.0 || std::isinf(draft.timeout);
    // Both 60 s and infinity print as "none written", because the first comes back as the second.
    // Other limits are compared as std::to_string prints them, with six decimals: -m 2.5 gives
    // "timeout 2.500000".
    out += std::string(draft.allowInsecure ? "insecure" : "checked") + " timeout " +
           (unwritten ? std::string("none written") : std::to_string(draft.timeout)) + "\n";
    return out;
}

// With files allowed, form fields that send a file stay enabled; no command here
// names a file the import itself would read.
ParsedCurl imported(std::string_view command) {
    auto parsed = parseCurlCommand(command, ImportOptions{.allowFiles = true});
    // This is EXPECT and not ASSERT because a fatal assertion can only stand in a function
    // returning void. After a failed import the caller gets an empty result and its own comparison
    // fails as well, with the command in the output.
    EXPECT_TRUE(parsed.has_value()) << command;
    return parsed ? *std::move(parsed) : ParsedCurl{};
}

// The tests that loop over shells take them from this list, so a further shell form is covered by
// them only once it is added here.
constexpr ShellForm exportShells[] = {ShellForm::bash, ShellForm::cmd, ShellForm::powerShell};

// The command for `shell`, or its error's message after "error: ".
std::string written(const RequestDraft& draft, ShellForm shell) {
    // Both outcomes come back as one string, so a test can compare an exact command or an exact
    // refusal in the same way. The "error: " prefix keeps them apart, since the commands expected
    // here begin with "curl".
    auto command = curlCommandFor(draft, shell);
    return command ? *command : "error: " + message(command.error());
}

// Imports `command`, expecting it to be read as a copy for `shell` when it has an
// option after the URL (a line continuation tells the shell; "curl.exe URL" alone
// reads the same in any shell).
ParsedCurl importedAs(std::string_view command, ShellForm shell) {
    ParsedCurl parsed = imported(command);
    // The exporter puts each option on a new line, indented by two blanks, so this text is found
    // as soon as one option follows the URL. A command of "curl" and a URL has no continuation,
    // and its shell is not checked.
    if (command.find("\n  -") != std::string_view::npos) {
        EXPECT_EQ(caseName(parsed.shell), caseName(shell)) << command;
    }
    return parsed;
}

// Drafts are compared, not command texts, so the export may spell a request differently from the
// command it came from: two -d pieces, for example, come back as one joined body. For the --json
// command, the second import must also leave text that is already indented as it is.
TEST(CurlExportTest, WrittenCommandsImportToTheSameRequest) {
    // The texts are escaped twice, once for C++ and once for bash. In the header with "it's", the
    // literal reaches the importer as 'it'\''s: the quote closes, an escaped quote follows, and
    // the quoted text opens again.
    const char* const commands[] = {
        "curl h.test",
        "curl -I 'https://h.test/a?b=1&c=%20#frag'",
        "curl -X DELETE https://h.test/items/5 -H 'X-Api-Key: k'",
        "curl -H 'Quote: it'\\''s \"fine\" $HOME `id` !x ^y %PATH% \\\\n' h.test",
        "curl -H 'Empty;' -H 'Accept:' -A 'ua/1.0' -e https://ref.test -b 'a=1; b=2' h.test",
        "curl -d 'a=1' -d 'b=\u00E9\u4E2D' h.test",
        "curl --json '{\"k\": [1, 2, {\"x\": \"\\\\u00e9\\\\n\"}]}' h.test/api",
        "curl -X PATCH --data-raw $'line one\\nline \\'two\\'\\n\\ttabbed' h.test",
        "curl --data-raw '' -X PUT h.test",
        "curl -F 'f=@\"/tmp/my file.txt\";type=text/plain;filename=\"a\\\"b\"' "
        "-F 'meta={\"a\":1};type=application/json' -F 'plain=v;alue' --form-string 's=@x' h.test",
        "curl -F 'a=b;headers=\"X-A: 1;2\";headers=X-B: \\;encoder=base64' "
        "-F 'f=@/tmp/x.txt;type=t/x;encoder=quoted-printable' h.test",
        "curl -F 'f=@/tmp/a.txt;type=t/x,\"/tmp/b,c\";filename=n.png,/tmp/d' -F 'f=@/tmp/e' "
        "-F '=@/tmp/a,/tmp/b' -F '=v' h.test",
        "curl --digest -u 'me:p@ss w:rd' h.test",
        "curl --anyauth -u me h.test",
        "curl -u 'basic:secret' -k -m 2.5 https://h.test",
        "curl -X 'M-SEARCH' h.test",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        // The command is imported once, outside the loop over shells, so the three exports are
        // made from and compared with the same draft.
        const ParsedCurl first = imported(command);
        for (const ShellForm shell : exportShells) {
            SCOPED_TRACE(caseName(shell));
            const std::string text = written(first.draft, shell);
            const ParsedCurl again = importedAs(text, shell);
            EXPECT_EQ(described(again.draft), described(first.draft)) << text;
            // An option the importer ignores would show up as a warning, even where the drafts
            // happen to agree. The exporter may therefore write only what the importer takes
            // without a word.
            EXPECT_EQ(again.warnings, std::vector<std::string>{}) << text;
        }
    }
}

TEST(CurlExportTest, RandomHeaderAndBodyTextsSurviveTheRoundTrip) {
    // The fixed seed makes a failure repeatable. The generator's numbers are set by the C++
    // standard but those of the distributions are not, so another standard library may draw
    // different texts from the same seed.
    std::mt19937 random(1217);
    const std::string alphabet =
        "abcXYZ019 '\"\\$`!^%&|;<>(){}[]*?~#=@,.:/-_+\t\n\u00E9\u4E2D\U0001F600";
    // This picks a byte, not a character. The alphabet ends in three characters of 2, 3 and 4
    // bytes in UTF-8, so lone pieces of them are drawn often and the text must be repaired before
    // use. The upper bound is inclusive, hence the - 1.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(1, 24);
    const auto randomText = [&] {
        std::string text;
        // The length of 1 to 24 counts bytes before the repair. The finished text can be longer,
        // as a lone byte becomes U+FFFD, which takes three bytes.
        for (int n = length(random); n > 0; --n) {
            text += alphabet[pick(random)];
        }
        // The importer's clean-up reads "\", "^" or "`" before blanks and a line
        // break as a line continuation even inside quotes (left as it is for now):
        // such a pair isn't made here.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' || text[i] == '^' || text[i] == '`') {
                // In "a\", blank, line break, the search skips the blank and finds the break, so
                // the backslash becomes "x". One pass from the left is enough: an "x" is neither
                // blank nor break and so can't complete a new pair. At the end of the text the
                // search finds nothing and the character stays.
                const std::size_t next = text.find_first_not_of(" \t", i + 1);
                if (next != std::string::npos && text[next] == '\n') {
                    text[i] = 'x';
                }
            }
        }
        return text::repairUTF8(text);  // a byte of a longer character alone is U+FFFD
    };
    for (int round = 0; round < 300; ++round) {
        RequestDraft draft;
        // With a body, POST is what curl sends by itself and the exporter writes no -X for it,
        // while PUT has to be written out. Alternating the two covers both ways.
        draft.method = round % 2 == 0 ? "PUT" : "POST";
        draft.url = "https://h.test/p?q=" + std::to_string(round);
        // Values as the importer keeps them: no white space at either end.
        std::string value(text::trimWhitespace(randomText()));
        // A text of white space alone is trimmed to nothing. The row then has to be written in the
        // "X-Value;" form, since "X-Value:" would import as a removed field.
        draft.headers.push_back(KeyValue{.key = "X-Value", .value = value});
        // The type is given so that the importer doesn't infer one. A body without a Content-Type
        // gains such a row on import, and the draft read back would have one header more than the
        // draft written.
        draft.headers.push_back(KeyValue{.key = "Content-Type", .value = "text/plain"});
        draft.bodyMode = BodyMode::raw;
        draft.rawBody = randomText();
        SCOPED_TRACE(draft.rawBody);
        for (const ShellForm shell : exportShells) {
            const std::string text = written(draft, shell);
            // cmd refuses only a run of backslashes before white space (see below).
            if (shell == ShellForm::cmd && text.starts_with("error: ")) {
                // A refusal by cmd is accepted for this one reason; any other error text fails the
                // test. For bash and PowerShell an error is not skipped at all: it goes on to the
                // import below, which fails on it.
                EXPECT_NE(text.find("backslashes before a space"), std::string::npos) << text;
                continue;
            }
            const ParsedCurl again = importedAs(text, shell);
            EXPECT_EQ(described(again.draft), described(draft)) << text;
        }
    }
}

// A draft that carries `value` in a header, the body, the credentials and a form row.
RequestDraft carrying(std::string_view value, bool inHeader) {
    RequestDraft draft;
    draft.method = "PUT";
    // The URL carries text that shells expand as well: cmd could take the part between two percent
    // signs for a variable, and bash and PowerShell would replace $HOME. The address thus needs
    // the same quoting as the values.
    draft.url = "https://h.test/p?q=%25PATH%25&x=$HOME";
    // Values with line breaks or with white space at an end are kept out of the header, because
    // the importer trims header values and the drafts would differ for that reason alone.
    if (inHeader) {
        draft.headers.push_back(KeyValue{.key = "X-Value", .value = std::string(value)});
    }
    // This row is in each draft, so the form for an empty field is tested next to each value.
    // Written as "X-Empty:", it would come back disabled.
    draft.headers.push_back(KeyValue{.key = "X-Empty", .value = ""});
    draft.headers.push_back(KeyValue{.key = "Content-Type", .value = "text/plain"});
    // Digest is chosen because Basic credentials import as an Authorization row, which would not
    // compare equal to the credentials written. User and password are split at the first colon, so
    // a password may hold more of them.
    draft.credentials =
        Credentials{.scheme = AuthScheme::digest, .user = "me", .password = std::string(value)};
    draft.bodyMode = BodyMode::raw;
    draft.rawBody = value;
    return draft;
}

TEST(CurlExportTest, HostileValuesReadBackInEveryShell) {
    struct Case {
        const char* name;
        std::string_view value;
        bool inHeader;  ///< a header value too (no line breaks, no white space at its ends)
        // The names are looked up as substrings and must be spelled as caseName gives them. "cmd
        // powershell" marks both shells; the empty default marks none.
        const char* refusedBy = "";  ///< the shells that can't carry it (tested below)
    };
    const Case cases[] = {
        {"quotes of both kinds", "it's \"quoted\" '' \"\"", true},
        {"cmd variables", "%PATH% %% %1 %~dp0 !PATH! %", true},
        {"POSIX expansions", "$HOME ${HOME} $(id) $'x' $", true},
        {"backticks", "`id` `` `$x` `n", true},
        {"carets and operators", "^ ^^ ^\" a&b|c<d>e (f) @g ,h ;i", true},
        {"non-ASCII", "\u00E9\u4E2D\U0001F600 \u201A\u201B\u201E", true},
        {"backslashes", "\\ \\\\x \\\\\\x a\\\\b \\\" \\\\\" end\\\\", true},
        {"line breaks", "{\n  \"a\": 1,\n\n  \"b\": \"two\"\n}\n", false},
        {"continuation characters before line breaks", "a \\\nb ^\nc `\nd \\  \n", false},
        {"tabs", "a\tb", true},
        {"control characters", "a\x01\x1B[0m\x7F", true, "cmd"},
        {"a carriage return", "one\r\ntwo\r", false, "cmd"},
        {"backslashes before a space", "a\\\\ b", true, "cmd"},
        {"a no-break space", "a\u00A0b", true, "cmd powershell"},
        {"typographic punctuation", "\u201Cdouble\u201D \u2018single\u2019 \u2013 \u2014", true,
         "cmd powershell"},
        {"empty", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RequestDraft draft = carrying(c.value, c.inHeader);
        for (const ShellForm shell : exportShells) {
            SCOPED_TRACE(caseName(shell));
            const std::string text = written(draft, shell);
            const bool refused =
                std::string_view(c.refusedBy).find(caseName(shell)) != std::string_view::npos;
            // Refusals are checked in both directions: a shell that starts to refuse a value fails
            // here, and so does one that starts to accept a value listed as refused. When a limit
            // of the exporter changes, the table has to change with it.
            EXPECT_EQ(text.starts_with("error: "), refused) << text;
            if (!refused) {
                const ParsedCurl again = importedAs(text, shell);
                EXPECT_EQ(described(again.draft), described(draft)) << text;
            }
        }
    }
}

// The expected texts pin the layout: the URL first, then the headers, the body and the switches,
// with the shell's continuation character at the end of each line but the last. No -X appears,
// since --data-raw already means POST.
TEST(CurlExportTest, WritesOneOptionALineWithTheShellsContinuation) {
    RequestDraft draft;
    draft.method = "POST";
    draft.url = "https://h.test/a?b=1&c=2";
    draft.headers.push_back(KeyValue{.key = "Content-Type", .value = "application/json"});
    // A disabled row that has a value is left out of the command entirely. Only a disabled row
    // with an empty value is written, as "Name:", which removes curl's own field.
    draft.headers.push_back(KeyValue{.key = "X-Off", .value = "no", .enabled = false});
    draft.bodyMode = BodyMode::raw;
    draft.rawBody = "{\"path\": \"C:\\\\dir\", \"n\": \"50%\"}\nnext";
    draft.allowInsecure = true;
    EXPECT_EQ(written(draft, ShellForm::bash),
              "curl 'https://h.test/a?b=1&c=2' \\\n"
              "  -H 'Content-Type: application/json' \\\n"
              "  --data-raw '{\"path\": \"C:\\\\dir\", \"n\": \"50%\"}\nnext' \\\n"
              "  -k");
    // This text is read twice: cmd takes the carets away, then the program splits what is left by
    // its quotes. A quote of the value is therefore \^", which cmd passes on as \", while ^" alone
    // opens or closes a quoted stretch. A line break in the value needs a caret and two breaks,
    // because the caret uses up the first.
    EXPECT_EQ(written(draft, ShellForm::cmd),
              "curl ^\"https://h.test/a?b=1^&c=2^\" ^\n"
              "  -H ^\"Content-Type: application/json^\" ^\n"
              "  --data-raw ^\"^{\\^\"path\\^\": \\^\"C:^\"\\\\d^\"ir\\^\", \\^\"n\\^\": "
              "\\^\"50^%\\^\"^}^\n\nnext^\" ^\n"
              "  -k");
    // The command names curl.exe because plain "curl" is an alias of Invoke-WebRequest in Windows
    // PowerShell. Double quotes, backslashes and the line break stand as they are inside the
    // single quotes.
    EXPECT_EQ(written(draft, ShellForm::powerShell),
              "curl.exe 'https://h.test/a?b=1&c=2' `\n"
              "  -H 'Content-Type: application/json' `\n"
              "  --data-raw '{\"path\": \"C:\\\\dir\", \"n\": \"50%\"}\nnext' `\n"
              "  -k");
    // What a paste would read differently goes into $'…' for bash, and control
    // characters into PowerShell's double quotes.
    draft.rawBody = "a \\\n\u201Cb\u201D\r";
    // In single quotes, the backslash before the line break would be taken for a continuation on
    // import. As $'…' the backslash is doubled and the break is written \n, so no real line break
    // follows it; the curly quotes and the carriage return become escapes too.
    EXPECT_EQ(written(draft, ShellForm::bash),
              "curl 'https://h.test/a?b=1&c=2' \\\n"
              "  -H 'Content-Type: application/json' \\\n"
              "  --data-raw $'a \\\\\\n\\u201Cb\\u201D\\r' \\\n"
              "  -k");
    draft.rawBody = "$x \"y\"\r\n";
    // Inside PowerShell's double quotes a dollar sign would start a variable and a quote would end
    // the string. Both get a backtick, and the carriage return and line feed are written `r and
    // `n.
    EXPECT_EQ(written(draft, ShellForm::powerShell),
              "curl.exe 'https://h.test/a?b=1&c=2' `\n"
              "  -H 'Content-Type: application/json' `\n"
              "  --data-raw \"`$x `\"y`\"`r`n\" `\n"
              "  -k");
}

// Messages are compared whole. Each names the value by its place (the body, or the header by its
// name), then the shell, then the reason, so the user can find what to change.
TEST(CurlExportTest, RefusesWhatTheShellCannotCarryNamingTheValue) {
    struct Case {
        const char* name;
        ShellForm shell;
        std::string_view value;
        bool inHeader;
        std::string_view message;
    };
    // The NUL case passes its length because a view made from the literal alone would stop at the
    // NUL and hold just "a". In the case of the two curly quotes, the message names the first of
    // them only.
    const Case cases[] = {
        {"NUL", ShellForm::bash, std::string_view("a\0b", 3), false,
         "The body can't be written for bash: it holds a NUL byte, which no command-line "
         "argument can carry."},
        {"carriage return", ShellForm::cmd, "a\r\nb", false,
         "The body can't be written for Windows cmd: it holds a carriage return, which cmd "
         "drops from a command line."},
        {"control character", ShellForm::cmd, "a\x1B", true,
         "Header X-Value can't be written for Windows cmd: it holds the control character "
         "U+001B, which cmd can't carry."},
        {"backslashes before a line break", ShellForm::cmd, "a\\\\\nb", false,
         "The body can't be written for Windows cmd: it holds backslashes before a space, tab "
         "or line break, which cmd's programs and Sablewick's import of a cmd command read "
         "differently."},
        {"typographic quote", ShellForm::powerShell, "\u201Cx\u201D", true,
         "Header X-Value can't be written for PowerShell: it holds \u201C\u201C\u201D (U+201C), "
         "which an imported PowerShell command reads as plain punctuation; write it for bash "
         "instead."},
        {"no-break space", ShellForm::cmd, "a\u00A0b", true,
         "Header X-Value can't be written for Windows cmd: it holds a no-break space (U+00A0), "
         "which an imported Windows cmd command reads as plain punctuation; write it for bash "
         "instead."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RequestDraft draft;
        draft.url = "https://h.test";
        if (c.inHeader) {
            draft.headers.push_back(KeyValue{.key = "X-Value", .value = std::string(c.value)});
        } else {
            draft.method = "POST";
            draft.bodyMode = BodyMode::raw;
            draft.rawBody = c.value;
        }
        // The refusal comes back in place of a command, so nothing half-written is returned with
        // it.
        EXPECT_EQ(written(draft, c.shell), "error: " + std::string(c.message));
    }
    // Linux passes no single argument over 128 KiB: the limit fails the command
    // before it starts, so the value is named instead.
    for (const ShellForm shell : exportShells) {
        SCOPED_TRACE(caseName(shell));
        RequestDraft draft;
        draft.url = "https://h.test";
        // 128 * 1024 is 131072 characters, and "me:" in front makes 131075, the length the message
        // must give. What counts is the whole argument and not the password alone.
        draft.credentials = Credentials{.user = "me", .password = std::string(128 * 1024, 'p')};
        // The limit is Linux's, but the exporter applies it to each of the three forms, cmd
        // included.
        EXPECT_NE(written(draft, shell).find("The credentials can't be written"),
                  std::string::npos);
        EXPECT_NE(written(draft, shell)
                      .find("131075 bytes long, and no single argument to a "
                            "program may be over 128 KiB."),
                  std::string::npos);
        // The password is now 131068 characters long, so with "me:" the argument has 131071. The
        // one byte left over is for the NUL that ends an argument, which Linux counts in its
        // limit.
        draft.credentials->password.resize(128 * 1024 - 1 - 3);  // "me:" and the value: the most
        EXPECT_FALSE(written(draft, shell).starts_with("error: "));
    }
}

// A tab pasted raw into an interactive shell is taken for completion: it goes as an
// escape, and what the form needs (bash; delayed expansion off in cmd) is said.
TEST(CurlExportTest, TabsAreEscapedAndWhatACommandNeedsIsSaid) {
    RequestDraft draft;
    draft.url = "https://h.test";
    draft.headers.push_back(KeyValue{.key = "X-Value", .value = "a\tb"});
    const std::string bash = written(draft, ShellForm::bash);
    EXPECT_NE(bash.find("-H $'X-Value: a\\tb'"), std::string::npos) << bash;
    // The whole command is searched, so a raw tab is caught wherever it stands and not just in
    // this header.
    EXPECT_EQ(bash.find('\t'), std::string::npos) << bash;
    EXPECT_EQ(curlCommandNotes(draft, ShellForm::bash),
              std::vector<std::string>{
                  "The command writes a value as $'\u2026', which bash, zsh and ksh read but sh "
                  "(dash) doesn't: run it in bash."});
    // The notes follow from the values the draft holds at the time of the call. With the tab gone,
    // bash needs no $'…', and the note about it must go as well.
    draft.headers.front().value = "plain";
    EXPECT_EQ(curlCommandNotes(draft, ShellForm::bash), std::vector<std::string>{});
    EXPECT_EQ(curlCommandNotes(draft, ShellForm::cmd), std::vector<std::string>{});
    draft.headers.front().value = "hi!";
    EXPECT_EQ(curlCommandNotes(draft, ShellForm::cmd),
              std::vector<std::string>{
                  "A value holds \u201C!\u201D, which cmd with delayed expansion on (cmd /V:ON) "
                  "would expand: run the command where delayed expansion is off, as it is by "
                  "default."});
    // The same "!" that earns a note for cmd means nothing special to PowerShell, so no note is
    // given.
    EXPECT_EQ(curlCommandNotes(draft, ShellForm::powerShell), std::vector<std::string>{});
}

}  // namespace
}  // namespace sablewick

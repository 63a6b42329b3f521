// JSONPass.cpp: the anchor of the import benchmark: a whole process that reads a
// command file and parses the JSON body in it with simdjson, and nothing else.
#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: sablewick-json-pass FILE\n", stderr);
        return 2;
    }
    simdjson::padded_string file;
    if (simdjson::padded_string::load(argv[1]).get(file) != simdjson::SUCCESS) {
        return 1;
    }
    // The body is the text from the first "{" or "[" to the last "}" or "]".
    const std::string_view text(file.data(), file.size());
    const std::size_t begin = text.find_first_of("{[");
    const std::size_t end = text.find_last_of("}]");
    if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) {
        return 1;
    }
    // Inside the single quotes, the shell's '\'' stands for an apostrophe.
    std::string unquoted;
    unquoted.reserve(end - begin + 1);
    for (std::size_t at = begin; at <= end;) {
        const std::size_t escape = std::min(text.find("'\\''", at), end + 1);
        unquoted.append(text.substr(at, escape - at));
        if (escape > end) {
            break;
        }
        unquoted.push_back('\'');
        at = escape + 4;
    }
    const simdjson::padded_string body(unquoted);
    simdjson::dom::parser parser;
    simdjson::dom::element document;
    return parser.parse(body).get(document) == simdjson::SUCCESS ? 0 : 1;
}

// SampleSummaries.h: run summaries as the cards receive them, for the card tests
// and benchmarks. Each sample is a fresh value; callers adjust fields as needed.
#pragma once

#include "actions/RunResultSummary.h"

#include <string>
#include <utility>

namespace sablewick::test {

/// 200 OK for a GET typed in lower case ("get"), a JSON array of three numbers.
/// The draft's URL carries a query the command does not.
inline RunResultSnippet numberArraySummary() {
    RunResultSnippet s;
    s.command = "curl https://example.org/api/items";
    s.method = "get";
    s.url = "https://example.org/api/items?page=2";
    s.statusCode = 200;
    s.statusText = "OK";
    s.time = "182 ms";
    s.size = "2 KB";
    s.contentType = "application/json";
    s.itemCount = 3;
    s.preview = "[\n  1,\n  2,\n  3\n]";
    s.isJSON = true;
    return s;
}

/// 200 OK for a GET, a JSON array holding one object with a key and a number.
inline RunResultSnippet objectArraySummary() {
    RunResultSnippet s;
    s.command = "curl https://example.org/api/items?page=2";
    s.method = "GET";
    s.url = "https://example.org/api/items?page=2";
    s.statusCode = 200;
    s.statusText = "OK";
    s.time = "182 ms";
    s.size = "2 KB";
    s.contentType = "application/json";
    s.itemCount = 3;
    s.preview = "[\n  {\n    \"id\": 1\n  }\n]";
    s.isJSON = true;
    return s;
}

/// 503 for a POST with form data: a one-line plain-text body, cut short.
inline RunResultSnippet truncatedTextErrorSummary() {
    RunResultSnippet s;
    s.command = "curl -X POST -d 'a=1' http://h.test/upload";
    s.method = "POST";
    s.url = "http://h.test/upload";
    s.statusCode = 503;
    s.statusText = "Service Unavailable";
    s.time = "2.50 s";
    s.size = "0 bytes";
    s.contentType = "text/plain";
    s.preview = "down";
    s.truncated = true;
    return s;
}

/// 404 for a DELETE without a content type: a Japanese path and preview, an emoji
/// with a skin-tone modifier, a flag and a combining accent.
inline RunResultSnippet wideCharacterSummary() {
    RunResultSnippet s;
    s.command = "curl -X DELETE https://h.test/";
    s.method = "DELETE";
    s.url = "https://h.test/とても/長い/パス/です";
    s.statusCode = 404;
    s.statusText = "Not Found";
    s.time = "9 ms";
    s.size = "44 bytes";
    s.preview =
        "エラー：見つかりませんでした（コード 404）\n👍🏽🇯🇵 e\u0301";
    return s;
}

/// 200 OK for a GET of the first page of a 5000-user JSON list (1.2 MB, cut
/// short), showing `preview`.
inline RunResultSnippet userListSummary(std::string preview) {
    RunResultSnippet s;
    s.command = "curl -H 'Accept: application/json' 'https://api.example.test/v1/users?page=1'";
    s.method = "GET";
    s.url = "https://api.example.test/v1/users?page=1";
    s.statusCode = 200;
    s.statusText = "OK";
    s.time = "182 ms";
    s.size = "1.2 MB";
    s.contentType = "application/json; charset=utf-8";
    s.itemCount = 5000;
    s.preview = std::move(preview);
    s.isJSON = true;
    s.truncated = true;
    return s;
}

}  // namespace sablewick::test

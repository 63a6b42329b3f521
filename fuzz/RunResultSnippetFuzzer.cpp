// RunResultSnippetFuzzer.cpp: makeRunResultSnippet on an arbitrary response. The
// input holds the status code (8 bytes), the duration (8 bytes, any double), a
// MIME type length byte (255: no MIME type), the MIME type, then the body. The
// summary must match a plain model of its contract: a binary body (`classifyBody`)
// is announced; other text is first decoded from its charset, without its byte
// order mark, and then gets the JSON test, the item count, and a preview of the
// first 14 lines of the text or of its re-indented form, each cut to 43
// user-perceived characters and "…" when it has 45 or more.
#include "actions/BodyKind.h"
#include "actions/RunResultSummary.h"
#include "http/HTTPResult.h"
#include "json/JSONFormatter.h"
#include "json/JSONScan.h"
#include "model/Charsets.h"
#include "model/RequestDraft.h"
#include "model/Text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace sablewick;

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "RunResultSnippetFuzzer: %s\n", what);
        std::abort();
    }
}

// Takes `n` bytes off the front of the input, zero-padded when it runs short.
template <typename T>
T take(const std::uint8_t*& data, std::size_t& size) {
    unsigned char bytes[sizeof(T)] = {};
    const std::size_t n = std::min(size, sizeof(T));
    std::memcpy(bytes, data, n);
    data += n;
    size -= n;
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

// The ends of the first `limit` grapheme clusters of well-formed UTF-8 `line`.
std::vector<std::size_t> clusterEnds(std::string_view line, std::size_t limit) {
    static const std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        check(U_SUCCESS(status), "no ICU character breaks");
        return made;
    }();
    std::vector<std::size_t> ends;
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, line.data(), static_cast<int64_t>(line.size()), &status);
    breaks->setText(utext, status);
    check(U_SUCCESS(status), "ICU refused the line");
    breaks->first();
    while (ends.size() < limit) {
        const std::int32_t end = breaks->next();
        if (end == icu::BreakIterator::DONE) {
            break;
        }
        ends.push_back(static_cast<std::size_t>(end));
    }
    utext_close(utext);
    return ends;
}

// The preview by its definition: lines split at line feeds not preceded by a
// carriage return, the first 14 kept, each clipped; truncated from 15 lines on.
struct ModelPreview {
    std::string text;
    bool truncated = false;
};

ModelPreview previewModel(std::string_view source) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '\n' && (i == 0 || source[i - 1] != '\r')) {
            lines.push_back(source.substr(start, i - start));
            start = i + 1;
        }
    }
    lines.push_back(source.substr(start));
    ModelPreview preview;
    preview.truncated = lines.size() >= 15;
    for (std::size_t i = 0; i < lines.size() && i < 14; ++i) {
        if (i > 0) {
            preview.text += '\n';
        }
        const std::vector<std::size_t> ends = clusterEnds(lines[i], 45);
        if (ends.size() == 45) {
            preview.text += lines[i].substr(0, ends[42]);
            preview.text += "\u2026";
        } else {
            preview.text += lines[i];
        }
    }
    return preview;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    HTTPResult result;
    result.statusCode = take<std::int64_t>(data, size);
    result.duration = take<double>(data, size);
    const auto mimeLength = take<std::uint8_t>(data, size);
    if (mimeLength != 255) {
        const std::size_t n = std::min<std::size_t>(mimeLength, size);
        // The response's Content-Type field, parameters and all: the summary reads the
        // last one that isn't empty.
        result.fieldsInOrder.emplace_back("Content-Type",
                                          std::string(reinterpret_cast<const char*>(data), n));
        data += n;
        size -= n;
    }
    result.body.assign(reinterpret_cast<const char*>(data), size);
    RequestDraft draft;
    draft.method = "PATCH";
    draft.url = "http://127.0.0.1/items?page=2";
    const std::string_view command = "curl -X PATCH http://127.0.0.1/items?page=2";

    const RunResultSnippet snippet = makeRunResultSnippet(command, draft, result);
    check(snippet.command == command && snippet.method == draft.method && snippet.url == draft.url,
          "command, method or URL changed");
    check(snippet.statusCode == result.statusCode && !snippet.statusText.empty() &&
              snippet.statusText == reasonPhrase(result.statusCode),
          "wrong status");
    check(snippet.time == timeText(result.duration) && !snippet.time.empty(), "wrong time");
    check(snippet.size == sizeText(result.body.size()), "wrong size");
    // Format characters from the server are shown visibly (model/Text.h has its own tests).
    const std::optional<std::string> contentType = contentTypeField(result.fieldsInOrder);
    const std::optional<std::string> mediaType = mediaTypeOfField(contentType);
    check(snippet.contentType ==
              (mediaType ? std::optional<std::string>(text::withVisibleFormatCharacters(*mediaType))
                         : std::nullopt),
          "wrong content type");

    // What the summary reads: the body's text in UTF-8, or nothing when it is binary.
    const BodyKind kind = classifyBody(contentType, result.body);
    check(snippet.isBinary == kind.binary, "wrong binary test");
    if (kind.binary) {
        check(snippet.preview == binaryAnnouncement(mediaType, result.body.size()) &&
                  !snippet.isJSON && !snippet.itemCount && !snippet.truncated,
              "wrong announcement of a binary body");
        return 0;
    }
    std::string source = result.body.substr(kind.byteOrderMark);
    if (kind.charset) {
        if (std::optional<std::string> decoded = decodedText(source, *kind.charset)) {
            source = *std::move(decoded);
        }
    }

    const std::string bodyText = text::repairUTF8(source);
    const std::string_view trimmed = text::trimWhitespaceAndNewlines(bodyText);
    const bool typeSaysJSON = mediaType && mediaType->find("json") != std::string::npos;
    const bool validJSON = isValidJSON(trimmed);
    const bool isJSON =
        typeSaysJSON || ((trimmed.starts_with('{') || trimmed.starts_with('[')) && validJSON);
    check(snippet.isJSON == isJSON, "wrong JSON test");
    if (kind == BodyKind{}) {
        // looksLikeJSON reads the raw bytes as UTF-8: the same text only without a charset.
        check(looksLikeJSON(result) == isJSON, "looksLikeJSON disagrees");
    }

    const JSONScan scan = scanJSON(source);
    const std::optional<std::int64_t> count =
        scan.isValid && isJSON ? scan.arrayCount : std::nullopt;
    check(snippet.itemCount == count, "wrong item count");

    ModelPreview expected;
    if (isJSON && validJSON) {
        // The first 15 re-indented lines tell all the preview needs (the whole text
        // can be gigabytes for a deeply nested body); prettyJSONHead is checked
        // against prettyJSON by the JSON formatter's fuzzer.
        const PrettyJSONHead head = prettyJSONHead(trimmed, 2, 15);
        expected = previewModel(head.text);
        expected.truncated = expected.truncated || head.hasMore;
    } else {
        expected = previewModel(bodyText);
    }
    check(text::isValidUTF8(snippet.preview), "ill-formed preview");
    check(snippet.preview == text::withVisibleFormatCharacters(expected.text), "wrong preview");
    check(snippet.truncated == expected.truncated, "wrong truncation flag");
    return 0;
}

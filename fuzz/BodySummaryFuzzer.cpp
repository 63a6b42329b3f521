// BodySummaryFuzzer.cpp: a body summed up as it arrives, in pieces of any size and
// keeping only its first bytes, must give the card the JSON test, the item count and
// the kind that the one-shot summary of the whole body gives (and the same preview
// whenever all of its text was kept).
#include "actions/RunResultSummary.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::array<const char*, 9> contentTypes{
    nullptr,
    "application/json",
    "text/plain",
    "text/plain; charset=iso-8859-1",
    "application/json; charset=utf-16",
    "application/problem+json; charset=\"UTF-8\"",
    "text/html; charset=Shift_JIS",
    "image/png",
    "application/json; charset=no-such-charset",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sablewick;
    if (size < 3) {
        return 0;
    }
    const char* type = contentTypes[data[0] % contentTypes.size()];
    const std::size_t kept = 16 + std::size_t(data[1]) * 4;
    const std::size_t piece = 1 + data[2] % 97;
    const std::string body(reinterpret_cast<const char*>(data) + 3, size - 3);
    const std::optional<std::string> contentType =
        type != nullptr ? std::optional<std::string>(type) : std::nullopt;

    HTTPResult result;
    result.statusCode = 200;
    if (contentType) {
        result.mimeType = contentType->substr(0, contentType->find(';'));
        result.fieldsInOrder.emplace_back("Content-Type", *contentType);
    }
    result.body = body;
    const RunResultSnippet whole = makeRunResultSnippet("curl x", RequestDraft{}, result);

    BodySummary summary(kept);
    summary.begin(ResponseHead{.statusCode = 200, .contentType = contentType});
    for (std::size_t at = 0; at < body.size(); at += piece) {
        summary.write(std::string_view(body).substr(at, piece));
    }
    result.body.clear();
    const RunResultSnippet streamed =
        makeRunResultSnippet("curl x", RequestDraft{}, result, summary);

    if (streamed.isJSON != whole.isJSON || streamed.itemCount != whole.itemCount ||
        streamed.isBinary != whole.isBinary || streamed.size != whole.size ||
        streamed.contentType != whole.contentType) {
        std::abort();
    }
    // Everything fits what is kept (the decoded text can't outgrow four bytes a byte):
    // the stream's preview is the whole body's.
    if (body.size() * 4 <= kept && streamed != whole) {
        std::abort();
    }
    return 0;
}

// JSONWriterTest.cpp: the streaming writer against nlohmann's dump of the same value.
#include "json/JSONWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace sablewick {
namespace {

std::string dumped(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Strings with every kind of byte the escaper treats differently, at random
// places relative to its eight-byte words.
std::string randomText(std::mt19937& random) {
    static const std::string pieces[] = {
        "a",    "plain text ", "\"",   "\\",        "\n",     "\r\n",   "\t",         "\b",
        "\f",   "\x01",        "\x1f", "\x7f",      "\u00e9", "\u4e2d", "\U0001F600", "\xff",
        "\xc3", "\xe2\x82",    " ",    "{\"k\":1}", "/",      "\u2028"};
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::string text;
    for (int n = length(random); n > 0; --n) {
        text += pieces[pick(random)];
    }
    return text;
}

TEST(JSONWriterTest, DraftsAreWrittenByteForByteAsNlohmannDumpsThem) {
    std::mt19937 random(20261217);
    const double timeouts[] = {
        60.0, 0.5, 1e-7, 123456789.125, 3.0, std::numeric_limits<double>::infinity(), std::nan("")};
    for (int round = 0; round < 500; ++round) {
        RequestDraft draft;
        draft.method = randomText(random);
        draft.url = randomText(random);
        draft.rawBody = randomText(random);
        draft.bodyMode = round % 3 == 0 ? BodyMode::raw : BodyMode::multipart;
        draft.followRedirects = round % 2 == 0;
        draft.allowInsecure = round % 5 == 0;
        draft.timeout = timeouts[static_cast<std::size_t>(round) % std::size(timeouts)];
        for (int i = round % 4; i > 0; --i) {
            draft.headers.push_back(KeyValue{
                .key = randomText(random), .value = randomText(random), .enabled = i % 2 == 0});
            draft.params.push_back(KeyValue{.key = randomText(random)});
            FormField field{.name = randomText(random), .value = randomText(random)};
            field.isFile = i % 2 == 1;
            if (i % 3 == 0) {
                field.contentType = randomText(random);
                field.fileName = randomText(random);
            }
            if (i % 2 == 0) {
                field.partHeaders = {randomText(random), randomText(random)};
                field.encoder = randomText(random);
            }
            field.joinsPrevious = i % 3 == 1;
            draft.formFields.push_back(field);
        }
        if (round % 7 == 0) {
            draft.credentials = Credentials{.scheme = AuthScheme::digest,
                                            .user = randomText(random),
                                            .password = randomText(random)};
        }
        const std::vector<std::string> warnings{randomText(random), randomText(random)};

        std::string written;
        {
            JSONWriter writer([&](std::string_view piece) { written.append(piece); });
            writer.beginArray();
            writer.beginObject();
            writer.key("draft");
            writeDraftJSON(writer, draft);
            writer.key("warnings");
            writer.beginArray();
            for (const std::string& warning : warnings) {
                writer.string(warning);
            }
            writer.endArray();
            writer.endObject();
            writer.beginObject();
            writer.endObject();
            writer.endArray();
        }
        const nlohmann::json expected = nlohmann::json::array(
            {{{"draft", toJSON(draft)}, {"warnings", warnings}}, nlohmann::json::object()});
        ASSERT_EQ(written, dumped(expected)) << "round " << round;
    }
}

TEST(JSONWriterTest, AHugeStringGoesOutInPiecesWithoutChange) {
    std::string text(3'000'000, 'x');
    for (std::size_t i = 0; i < text.size(); i += 4099) {
        text[i] = i % 2 == 0 ? '"' : '\n';
    }
    std::string written;
    std::size_t pieces = 0;
    {
        JSONWriter writer([&](std::string_view piece) {
            written.append(piece);
            ++pieces;
        });
        writer.string(text);
    }
    EXPECT_EQ(written, dumped(text));
    EXPECT_GT(pieces, 10u);  // streamed, not gathered into one buffer
}

}  // namespace
}  // namespace sablewick

// JSONWriter.cpp: escaping eight bytes at a time, and the draft's members in order.
#include "json/JSONWriter.h"

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace sablewick {
namespace {

constexpr std::size_t flushSize = 64 * 1024;

// Whether any of the eight bytes in `word` is below 0x20, a quote or a backslash.
bool needsEscape(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    const std::uint64_t quotes = word ^ (ones * '"');
    const std::uint64_t backslashes = word ^ (ones * '\\');
    // A byte is zero (or below 0x20) exactly when its high bit survives these.
    const std::uint64_t zeroQuote = (quotes - ones) & ~quotes;
    const std::uint64_t zeroBackslash = (backslashes - ones) & ~backslashes;
    const std::uint64_t belowSpace = (word - ones * 0x20) & ~word;
    return ((zeroQuote | zeroBackslash | belowSpace) & highs) != 0;
}

bool escapedByte(unsigned char byte) {
    return byte < 0x20 || byte == '"' || byte == '\\';
}

}  // namespace

JSONWriter::JSONWriter(Sink sink) : m_sink(std::move(sink)) {
    m_buffer.reserve(flushSize + 64);
}

JSONWriter::~JSONWriter() {
    flush();
}

void JSONWriter::flush() {
    if (!m_buffer.empty()) {
        m_sink(m_buffer);
        m_buffer.clear();
    }
}

void JSONWriter::put(std::string_view bytes) {
    if (m_buffer.size() + bytes.size() > flushSize) {
        flush();
        if (bytes.size() > flushSize) {
            m_sink(bytes);
            return;
        }
    }
    m_buffer.append(bytes);
}

void JSONWriter::beforeValue() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_hasMember.empty()) {
        if (m_hasMember.back()) {
            put(",");
        }
        m_hasMember.back() = true;
    }
}

void JSONWriter::beginObject() {
    beforeValue();
    put("{");
    m_hasMember.push_back(false);
}

void JSONWriter::endObject() {
    m_hasMember.pop_back();
    put("}");
}

void JSONWriter::beginArray() {
    beforeValue();
    put("[");
    m_hasMember.push_back(false);
}

void JSONWriter::endArray() {
    m_hasMember.pop_back();
    put("]");
}

void JSONWriter::key(std::string_view name) {
    beforeValue();
    escaped(name);
    put(":");
    m_afterKey = true;
}

void JSONWriter::string(std::string_view text) {
    beforeValue();
    escaped(text);
}

void JSONWriter::boolean(bool value) {
    beforeValue();
    put(value ? "true" : "false");
}

void JSONWriter::null() {
    beforeValue();
    put("null");
}

void JSONWriter::raw(std::string_view json) {
    beforeValue();
    put(json);
}

void JSONWriter::escaped(std::string_view text) {
    if (!simdjson::validate_utf8(text.data(), text.size())) {
        // Rare (a body read from a binary file): nlohmann's own replacement rules.
        put(nlohmann::json(std::string(text))
                .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        return;
    }
    put("\"");
    std::size_t runStart = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // Whole words without anything to escape are skipped eight bytes at a time.
        while (i + 8 <= text.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + i, 8);
            if (needsEscape(word)) {
                break;
            }
            i += 8;
        }
        if (i >= text.size()) {
            break;
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!escapedByte(byte)) {
            ++i;
            continue;
        }
        put(text.substr(runStart, i - runStart));
        switch (byte) {
            case '"':
                put("\\\"");
                break;
            case '\\':
                put("\\\\");
                break;
            case '\b':
                put("\\b");
                break;
            case '\t':
                put("\\t");
                break;
            case '\n':
                put("\\n");
                break;
            case '\f':
                put("\\f");
                break;
            case '\r':
                put("\\r");
                break;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                const char escape[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
                put(std::string_view(escape, sizeof escape));
            }
        }
        runStart = ++i;
    }
    put(text.substr(runStart));
    put("\"");
}

namespace {

void writeRow(JSONWriter& writer, const KeyValue& row) {
    writer.beginObject();
    writer.key("enabled");
    writer.boolean(row.enabled);
    writer.key("id");
    writer.string(row.id.text());
    writer.key("key");
    writer.string(row.key);
    writer.key("value");
    writer.string(row.value);
    writer.endObject();
}

void writeRow(JSONWriter& writer, const FormField& row) {
    const auto optionalString = [&](const std::optional<std::string>& value) {
        if (value) {
            writer.string(*value);
        } else {
            writer.null();
        }
    };
    writer.beginObject();
    writer.key("contentType");
    optionalString(row.contentType);
    writer.key("enabled");
    writer.boolean(row.enabled);
    writer.key("fileName");
    optionalString(row.fileName);
    writer.key("id");
    writer.string(row.id.text());
    writer.key("isFile");
    writer.boolean(row.isFile);
    writer.key("name");
    writer.string(row.name);
    writer.key("value");
    writer.string(row.value);
    writer.endObject();
}

template <typename Row>
void writeRows(JSONWriter& writer, const std::vector<Row>& rows) {
    writer.beginArray();
    for (const Row& row : rows) {
        writeRow(writer, row);
    }
    writer.endArray();
}

}  // namespace

void writeDraftJSON(JSONWriter& writer, const RequestDraft& draft) {
    // Keys in nlohmann's order (sorted), which is the order `toJSON` dumps in.
    writer.beginObject();
    writer.key("allowInsecure");
    writer.boolean(draft.allowInsecure);
    writer.key("bodyMode");
    writer.string(rawValue(draft.bodyMode));
    writer.key("credentials");
    if (draft.credentials) {
        writer.beginObject();
        writer.key("password");
        writer.string(draft.credentials->password);
        writer.key("scheme");
        writer.string(rawValue(draft.credentials->scheme));
        writer.key("user");
        writer.string(draft.credentials->user);
        writer.endObject();
    } else {
        writer.null();
    }
    writer.key("followRedirects");
    writer.boolean(draft.followRedirects);
    writer.key("formFields");
    writeRows(writer, draft.formFields);
    writer.key("headers");
    writeRows(writer, draft.headers);
    writer.key("method");
    writer.string(draft.method);
    writer.key("params");
    writeRows(writer, draft.params);
    writer.key("rawBody");
    writer.string(draft.rawBody);
    writer.key("timeout");
    // The keyed form's number (or its name for a value JSON has no number for).
    writer.raw(timeoutToJSON(draft.timeout).dump());
    writer.key("transferOptions");
    writer.beginArray();
    for (const TransferOption& option : draft.transferOptions) {
        writer.beginObject();
        writer.key("option");
        writer.string(option.option);
        writer.key("value");
        writer.string(option.value);
        writer.endObject();
    }
    writer.endArray();
    writer.key("url");
    writer.string(draft.url);
    writer.endObject();
}

}  // namespace sablewick

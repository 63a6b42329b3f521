// JSONWriter.cpp: strings escaped in runs found 16 bytes at a time, and the draft's
// members in order.
#include "json/JSONWriter.h"

#include "json/UTF8Check.h"

#include <nlohmann/json.hpp>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sablewick {
namespace {

constexpr std::size_t flushSize = 64 * 1024;
// A string is escaped this many bytes at a time, straight into the buffer.
constexpr std::size_t escapePiece = 8 * 1024;
// One byte escapes to at most six ("\u001f"); a run of 16 bytes is stored whole
// before its length is known, and an escape is stored as eight bytes.
constexpr std::size_t bufferSize = flushSize + 6 * escapePiece + 64;

// Each byte's escape, padded to eight bytes, and its length (0: written as it is).
struct Escape {
    std::array<char, 8> text{};
    std::uint8_t length = 0;
};
constexpr std::array<Escape, 256> escapes = [] {
    std::array<Escape, 256> table{};
    constexpr char hex[] = "0123456789abcdef";
    for (int byte = 0; byte < 0x20; ++byte) {
        table[byte] = {{'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]}, 6};
    }
    table['"'] = {{'\\', '"'}, 2};
    table['\\'] = {{'\\', '\\'}, 2};
    table['\b'] = {{'\\', 'b'}, 2};
    table['\t'] = {{'\\', 't'}, 2};
    table['\n'] = {{'\\', 'n'}, 2};
    table['\f'] = {{'\\', 'f'}, 2};
    table['\r'] = {{'\\', 'r'}, 2};
    return table;
}();

// Escapes `[in, end)` to `out`, which has room for six times as many bytes plus 16;
// returns the end of what was written.
char* escapeInto(const char* in, const char* end, char* out) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    while (end - in >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        // The run is stored whole; only its part before the first escape counts.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
            _mm_cmpeq_epi8(_mm_max_epu8(bytes, control), control));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
        if (mask == 0) {
            in += 16;
            out += 16;
            continue;
        }
        const int run = std::countr_zero(mask);
        in += run;
        out += run;
        const Escape& escape = escapes[static_cast<unsigned char>(*in++)];
        std::memcpy(out, escape.text.data(), 8);
        out += escape.length;
    }
#endif
    for (; in < end; ++in) {
        const Escape& escape = escapes[static_cast<unsigned char>(*in)];
        if (escape.length == 0) {
            *out++ = *in;
        } else {
            std::memcpy(out, escape.text.data(), 8);
            out += escape.length;
        }
    }
    return out;
}

}  // namespace

JSONWriter::JSONWriter(Sink sink)
    : m_sink(std::move(sink)), m_buffer(std::make_unique_for_overwrite<char[]>(bufferSize)) {}

JSONWriter::~JSONWriter() {
    flush();
}

void JSONWriter::flush() {
    if (m_size > 0) {
        m_sink(std::string_view(m_buffer.get(), m_size));
        m_size = 0;
    }
}

void JSONWriter::put(std::string_view bytes) {
    if (m_size + bytes.size() > flushSize) {
        flush();
        if (bytes.size() > flushSize) {
            m_sink(bytes);
            return;
        }
    }
    std::memcpy(m_buffer.get() + m_size, bytes.data(), bytes.size());
    m_size += bytes.size();
}

void JSONWriter::put(char byte) {
    if (m_size + 1 > flushSize) {
        flush();
    }
    m_buffer[m_size++] = byte;
}

void JSONWriter::beforeValue() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_hasMember.empty()) {
        if (m_hasMember.back()) {
            put(',');
        }
        m_hasMember.back() = true;
    }
}

void JSONWriter::beginObject() {
    beforeValue();
    put('{');
    m_hasMember.push_back(false);
}

void JSONWriter::endObject() {
    m_hasMember.pop_back();
    put('}');
}

void JSONWriter::beginArray() {
    beforeValue();
    put('[');
    m_hasMember.push_back(false);
}

void JSONWriter::endArray() {
    m_hasMember.pop_back();
    put(']');
}

void JSONWriter::key(std::string_view name) {
    beforeValue();
    escaped(name);
    put(':');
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
    if (!isUTF8(text)) {
        // Rare (a body read from a binary file): nlohmann's own replacement rules.
        put(nlohmann::json(std::string(text))
                .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        return;
    }
    put('"');
    while (!text.empty()) {
        const std::size_t piece = std::min(text.size(), escapePiece);
        // The buffer always has room for one escaped piece past the flush size.
        char* out = m_buffer.get() + m_size;
        m_size = static_cast<std::size_t>(escapeInto(text.data(), text.data() + piece, out) -
                                          m_buffer.get());
        if (m_size > flushSize) {
            flush();
        }
        text.remove_prefix(piece);
    }
    put('"');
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
    // Written only when set, so rows without them keep their earlier form.
    if (row.encoder) {
        writer.key("encoder");
        writer.string(*row.encoder);
    }
    writer.key("fileName");
    optionalString(row.fileName);
    writer.key("id");
    writer.string(row.id.text());
    writer.key("isFile");
    writer.boolean(row.isFile);
    if (row.joinsPrevious) {
        writer.key("joinsPrevious");
        writer.boolean(true);
    }
    writer.key("name");
    writer.string(row.name);
    if (!row.partHeaders.empty()) {
        writer.key("partHeaders");
        writer.beginArray();
        for (const std::string& line : row.partHeaders) {
            writer.string(line);
        }
        writer.endArray();
    }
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

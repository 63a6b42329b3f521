// JSONWriter.h: JSON text written as it is produced, in the layout of
// nlohmann::json's compact dump, without building a document first.
#pragma once

#include "model/RequestDraft.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sablewick {

/// Writes compact JSON to a sink in pieces of about 64 KiB, byte for byte as
/// `nlohmann::json::dump(-1, ' ', false, error_handler_t::replace)` writes the same
/// value: no spaces, object keys as given (callers give them sorted, as nlohmann's
/// objects keep them), strings with `"`, `\` and control characters escaped
/// (\b \t \n \f \r, others as \u00XX) and everything else as it is, ill-formed
/// UTF-8 written as U+FFFD. A multi-megabyte string is escaped straight into the
/// buffer, 16 bytes at a time between the bytes that need escaping: there is no
/// document and no second copy of the text.
class JSONWriter {
  public:
    using Sink = std::function<void(std::string_view)>;
    explicit JSONWriter(Sink sink);
    /// Flushes what is left.
    ~JSONWriter();
    JSONWriter(const JSONWriter&) = delete;
    JSONWriter& operator=(const JSONWriter&) = delete;

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    /// The key of the next member of the current object.
    void key(std::string_view name);
    void string(std::string_view text);
    void boolean(bool value);
    void null();
    /// A value already in JSON form (a number, say), written as it is.
    void raw(std::string_view json);
    /// Hands everything buffered to the sink.
    void flush();

  private:
    void beforeValue();
    void put(std::string_view bytes);
    void put(char byte);
    void escaped(std::string_view text);

    Sink m_sink;
    /// What waits for the sink: `m_size` bytes, in room for a flush's worth and
    /// one escaped piece of a string beyond it.
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_size = 0;
    /// One entry per open container: whether it has a member yet.
    std::vector<bool> m_hasMember;
    bool m_afterKey = false;
};

/// The draft in its keyed JSON form (`toJSON(draft)`), byte for byte as that
/// object's compact dump.
void writeDraftJSON(JSONWriter& writer, const RequestDraft& draft);

}  // namespace sablewick

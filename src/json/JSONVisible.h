// JSONVisible.h: JSON text whose strings can't drive a terminal or hide what it shows.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace sablewick {

/// Writes JSON text on to a sink with DEL, each C1 control (U+0080 to U+009F) and each
/// invisible format character (`text::isFormatCharacter`: bidirectional controls,
/// zero-width characters, the byte order mark...) written as a \u escape, so that
/// JSON read on a terminal neither drives it nor reorders or hides what it shows. JSON
/// text holds such characters only inside its strings, where the escape means the
/// same character: valid JSON stays valid and means the same. Text comes in pieces;
/// a character cut between two pieces is escaped whole. Other bytes pass as they are.
class JSONVisibleWriter {
  public:
    using Sink = std::function<void(std::string_view)>;
    explicit JSONVisibleWriter(Sink sink) : m_sink(std::move(sink)) {}

    void write(std::string_view piece);
    /// Writes what is left of a character cut short at the end.
    void finish();

  private:
    Sink m_sink;
    std::string m_held;  // the start of a UTF-8 sequence the next piece completes
    std::string m_out;
};

/// `json` as `JSONVisibleWriter` writes it; `json` itself when nothing needs escaping.
std::string withVisibleJSONEscapes(std::string json);

}  // namespace sablewick

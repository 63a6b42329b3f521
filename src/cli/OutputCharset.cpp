// OutputCharset.cpp: the locale's codeset, and a stream buffer in front of std::cerr's
// that encodes for it.
#include "cli/OutputCharset.h"

#include "cli/StandardStreams.h"
#include "presentation/TerminalCharset.h"

#include <clocale>
#include <cstdlib>
#include <iostream>
#include <langinfo.h>
#include <streambuf>
#include <string>

namespace sablewick::cli {
namespace {

/// Passes everything on to `m_target`, encoded for a charset.
class EncodingBuffer : public std::streambuf {
  public:
    EncodingBuffer(std::streambuf* target, TerminalCharset charset)
        : m_target(target), m_encoder(charset) {}

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char byte = traits_type::to_char_type(c);
        return pass(std::string_view(&byte, 1)) ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        return pass(std::string_view(text, static_cast<std::size_t>(count))) ? count : 0;
    }
    int sync() override { return m_target->pubsync(); }

  private:
    bool pass(std::string_view piece) {
        const std::string out = m_encoder.encode(piece);
        return m_target->sputn(out.data(), static_cast<std::streamsize>(out.size())) ==
               static_cast<std::streamsize>(out.size());
    }

    std::streambuf* m_target;
    CharsetEncoder m_encoder;
};

}  // namespace

void useLocaleCharset() {
    TerminalCharset charset = TerminalCharset::utf8;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        charset = terminalCharsetNamed(nl_langinfo(CODESET));
    } else {
        // A locale that isn't installed: what its name says, else the C locale's ASCII.
        const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
        charset = TerminalCharset::ascii;
        for (const char* variable : names) {
            const char* value = std::getenv(variable);
            if (value != nullptr && *value != '\0') {
                const std::string_view name(value);
                const std::size_t dot = name.find('.');
                const std::string_view codeset =
                    dot == std::string_view::npos
                        ? std::string_view()
                        : name.substr(dot + 1, name.find('@') == std::string_view::npos
                                                   ? std::string_view::npos
                                                   : name.find('@') - dot - 1);
                charset = terminalCharsetNamed(codeset);
                break;
            }
        }
    }
    std::setlocale(LC_CTYPE, "C");
    setOutputCharset(charset);
    if (charset == TerminalCharset::utf8) {
        return;
    }
    // Never destroyed: std::cerr writes through it to the very end, static
    // destructors included.
    static auto* const buffer = new EncodingBuffer(std::cerr.rdbuf(), charset);
    std::cerr.rdbuf(buffer);
    encodeOutput(charset);
}

}  // namespace sablewick::cli

// StandardStreams.h: descriptors 0-2 kept for what they are, and the exit status
// when standard output could not take what was written.
#pragma once

#include "cli/RunPlatform.h"
#include "presentation/TerminalCharset.h"

#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

namespace sablewick::cli {

/// The exit status of a run whose output was lost, as curl's.
inline constexpr int outputFailedStatus = 23;

/// Call first. Each of descriptors 0, 1 and 2 that is closed is taken by /dev/null
/// opened so that it can't be used (write-only for 0, read-only for 1 and 2): no
/// socket or file a library opens later can land there and receive the card, and
/// writing to a closed stdout still fails. SIGPIPE gets a handler that does
/// nothing, so a reader that went away makes a write fail with EPIPE instead of
/// killing the process (an ignored signal would stay ignored in the programs the
/// opener starts; a handler doesn't).
void reserveStandardDescriptors();

/// Writes `text` to stdout through stdio, remembering the first failure; encoded
/// for the charset `encodeOutput` set, if any.
void writeOut(std::string_view text);

/// Writes bytes to stdout as they are (a response body, JSON, a command to paste),
/// remembering the first failure.
void writeOutBytes(std::string_view bytes);

/// From now on `writeOut` encodes its text for `charset`.
void encodeOutput(TerminalCharset charset);

/// Flushes stdout now, remembering a failure.
void flushOut();

/// Call last, with the status the run ended with. Flushes stdout; when anything
/// written to it was lost, says "sablewick: Couldn't write the output." on stderr (unless the
/// reader went away: then quietly) and gives `outputFailedStatus`.
int statusAfterOutput(int status);

/// The seam at the terminal's edge: while one lives, what the command line writes to
/// stdout (`writeOut`) and to std::cerr goes into it instead, so that a subcommand
/// can be run and read in process. As a run's `Terminal`, neither stream is a
/// terminal and a card is drawn for `capabilities` (80 columns, no colour unless
/// asked, by default). One at a time, on the thread that runs it.
class CapturedStreams : public Terminal {
  public:
    explicit CapturedStreams(TerminalCapabilities capabilities = {});
    ~CapturedStreams() override;
    CapturedStreams(const CapturedStreams&) = delete;
    CapturedStreams& operator=(const CapturedStreams&) = delete;

    std::string out() const { return m_out; }
    std::string err() const;

    bool outputIsTerminal() const override { return false; }
    bool errorIsTerminal() const override { return false; }
    TerminalCapabilities outputCapabilities(ColorChoice) const override { return m_capabilities; }
    TerminalCapabilities errorCapabilities() const override { return m_capabilities; }

  private:
    TerminalCapabilities m_capabilities;
    class ErrorBuffer;
    std::string m_out;
    std::unique_ptr<ErrorBuffer> m_err;
    std::streambuf* m_originalErr;
};

}  // namespace sablewick::cli

// RunPlatform.h: where `run` meets the machine: the terminal, the clock, the files it
// makes and the sender. The product passes the real ones (`systemPlatform`); a test
// passes its own, so that a whole run can be made and read in process.
#pragma once

#include "actions/CurlIntents.h"
#include "http/HTTPClient.h"
#include "presentation/TerminalStyle.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace sablewick::cli {

/// What the run asks of the terminal beyond writing to it (`writeOut`, std::cerr):
/// whether standard output and standard error are terminals, and what each can show.
class Terminal {
  public:
    virtual ~Terminal() = default;
    virtual bool outputIsTerminal() const = 0;
    virtual bool errorIsTerminal() const = 0;
    /// For the card on standard output, under `--color choice` (the real terminal may
    /// be asked for its background).
    virtual TerminalCapabilities outputCapabilities(ColorChoice choice) const = 0;
    /// For the card on standard error, where it goes when standard output takes the body.
    virtual TerminalCapabilities errorCapabilities() const = 0;
};

/// The file `run --output FILE` saves the body in: every byte as it comes, in FILE's
/// place only once the whole body is there.
class OutputFile : public BodySink {
  public:
    /// Puts the body in FILE's place. Empty when all went well, else why not; FILE is
    /// then as it was.
    virtual std::string commit() = 0;
    /// Gives up: FILE is left as it was. Idempotent.
    virtual void abandon() = 0;
    /// The bytes written so far.
    virtual std::uint64_t size() const = 0;
    /// Whether FILE existed before the run (what a failure leaves in place).
    virtual bool existed() const = 0;
};

/// The files a run makes itself.
class Files {
  public:
    virtual ~Files() = default;
    /// The file `--output path` writes, made before anything is sent; the error says
    /// why it can't be ("Couldn't write to “out.json”: Permission denied.").
    virtual std::expected<std::shared_ptr<OutputFile>, std::string> createOutput(
        const std::string& path) = 0;
};

/// What sends a run's requests and waits for them.
class Sender {
  public:
    virtual ~Sender() = default;
    /// Every request of `intent` sent as `performAll` in DesktopRun.h sends them (with
    /// `sendingWindow`, the desktop's window of a run still sending).
    virtual RunCurlIntent::Outcome sendAll(const RunCurlIntent& intent, SendOptions options,
                                           bool sendingWindow, bool redact) = 0;
};

/// The run's edge with the machine.
struct RunPlatform {
    const Terminal& terminal;
    /// Where the times a run reports are read (none: the steady clock and libcurl's).
    std::shared_ptr<const TransferClock> clock;
    Files& files;
    Sender& sender;
};

/// The real ones: descriptors 1 and 2, the steady clock, the disk and libcurl.
const RunPlatform& systemPlatform();

}  // namespace sablewick::cli

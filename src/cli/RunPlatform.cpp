// RunPlatform.cpp: the real terminal, files and sender.
#include "cli/RunPlatform.h"

#include "cli/BodyFile.h"
#include "cli/DesktopRun.h"
#include "cli/RunText.h"
#include "cli/TerminalBackground.h"

#include <unistd.h>

namespace sablewick::cli {
namespace {

// Binds the run's terminal, file and sending interfaces to descriptors 1 and 2, `BodyFile` and
// `performAll`. The three adapters hold no state and only forward their calls; `systemPlatform`
// joins one of each into the platform that `runRun` and `runInDesktop` use by default.
class StandardTerminal final : public Terminal {
  public:
    bool outputIsTerminal() const override { return ::isatty(STDOUT_FILENO) != 0; }
    bool errorIsTerminal() const override { return ::isatty(STDERR_FILENO) != 0; }
    TerminalCapabilities outputCapabilities(ColorChoice choice) const override {
        return terminalCapabilitiesAskingBackground(choice);
    }
    TerminalCapabilities errorCapabilities() const override { return standardErrorCapabilities(); }
};

class DiskFiles final : public Files {
  public:
    std::expected<std::shared_ptr<OutputFile>, std::string> createOutput(
        const std::string& path) override {
        return BodyFile::open(path);
    }
};

class SessionSender final : public Sender {
  public:
    RunCurlIntent::Outcome sendAll(const RunCurlIntent& intent, SendOptions options,
                                   bool sendingWindow, bool redact) override {
        // `options` is this call's own copy, so it can be moved on; `intent` stays the caller's.
        return performAll(intent, std::move(options), sendingWindow, redact);
    }
};

}  // namespace

const RunPlatform& systemPlatform() {
    // Static because `platform` keeps references to these three, not copies: they must live as
    // long as it does. `terminal` can be const since its methods are.
    static const StandardTerminal terminal;
    static DiskFiles files;
    static SessionSender sender;
    static const RunPlatform platform{
        .terminal = terminal, .clock = nullptr, .files = files, .sender = sender};
    return platform;
}

}  // namespace sablewick::cli

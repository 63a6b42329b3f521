// OpenCommand.cpp: `sablewick open`, from COMMAND, standard input or the clipboard.
#include "cli/OpenCommand.h"

#include "actions/CurlIntents.h"
#include "actions/SeveralRequests.h"
#include "cli/CommandSource.h"
#include "cli/DesktopCard.h"
#include "cli/DesktopRun.h"
#include "cli/ErrorWindow.h"
#include "cli/StandardStreams.h"
#include "curl_import/CommandSplit.h"
#include "model/Text.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <iostream>
#include <vector>

namespace sablewick::cli {

int runOpen(const OpenSettings& settings, const std::optional<std::string>& commandArgument) {
    // Mirelet takes one command: the first of a paste of several.
    auto command = readCommandFrom(
        settings.clipboard ? CommandSource::clipboard : CommandSource::argumentOrInput,
        commandArgument);
    if (!command) {
        return fail(settings.format, command.error());
    }
    std::string text = *std::move(command);
    // From the desktop's menu, a clipboard that holds no curl command, or several,
    // is shown in the paste dialog first, with all its text.
    if (settings.clipboard && settings.inWindow && !isOneCurlCommand(text, ImportOptions{})) {
        auto answer = editCommand(CommandRequest{.command = text, .actionLabel = "Open"});
        if (!answer) {
            if (answer.error().error == DesktopInputError::cancelled) {
                dismissKeptErrors();
            }
            return fail(settings.format, actionError(answer.error()));
        }
        text = answer->command;
    }
    // Nothing to hand over is an error, as it is for run: Mirelet would open empty.
    if (text::trimWhitespaceAndNewlines(text).empty()) {
        return fail(settings.format, CurlParseError::notCurl);
    }
    const std::vector<std::string_view> commands = splitPaste(text);
    const std::size_t left = commands.size() > 1 ? commands.size() - 1 : 0;
    if (left > 0) {
        text = std::string(text::trimWhitespaceAndNewlines(commands.front()));
        std::cerr << fmt::format("Handed over the first command only; {} more {} not.\n", left,
                                 left == 1 ? "was" : "were");
    }
    OpenCurlIntent intent(std::move(text), settings.sendNow);
    const std::string url = makeImportURL(*intent.command, intent.sendNow);
    bool opened = false;
    if (!settings.printURL) {
        if (auto done = intent.perform(); !done) {
            return fail(settings.format, done.error());
        }
        opened = true;
    }
    if (settings.format == Format::json) {
        nlohmann::json out{{"url", url}, {"opened", opened}};
        if (left > 0) {
            out["commandsNotHandedOver"] = left;
        }
        writeJSON(out);
    } else if (settings.printURL) {
        writeOut(url);
        writeOut("\n");
    }
    return 0;
}

}  // namespace sablewick::cli

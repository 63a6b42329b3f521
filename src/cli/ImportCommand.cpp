// ImportCommand.cpp: `sablewick import` in text, JSON or as a clean cURL command.
#include "cli/ImportCommand.h"

#include "cli/ImportText.h"
#include "cli/StandardStreams.h"
#include "curl_import/Redaction.h"
#include "json/JSONVisible.h"
#include "json/JSONWriter.h"
#include "presentation/TerminalText.h"

#include <fmt/format.h>

#include <iostream>
#include <vector>

namespace sablewick::cli {

int runImport(Format format, const ImportOptions& options, const ImportShow& show,
              const std::optional<std::string>& commandArgument, CommandSource source) {
    const auto command = readCommandFrom(source, commandArgument);
    if (!command) {
        return fail(format, command.error());
    }
    auto parsed = parseCurlCommands(*command, options);
    if (!parsed) {
        return fail(format, parsed.error(), show.redact ? &*command : nullptr);
    }
    if (show.redact) {
        for (ParsedCurl& request : *parsed) {
            request = redacted(std::move(request), *command);
        }
    }
    // One request prints as it always has; several print one after another (an
    // array in JSON), each text headed by its number and its own command.
    if (format == Format::json) {
        // Written as it is made: a 10 MB body is escaped once, straight to stdout.
        JSONVisibleWriter visible(writeOutBytes);
        JSONWriter writer([&visible](std::string_view piece) { visible.write(piece); });
        if (parsed->size() > 1) {
            writer.beginArray();
        }
        for (const ParsedCurl& request : *parsed) {
            writer.beginObject();
            writer.key("draft");
            writeDraftJSON(writer, request.draft);
            writer.key("shell");
            writer.string(caseName(request.shell));
            writer.key("warnings");
            writer.beginArray();
            for (const std::string& warning : request.warnings) {
                writer.string(warning);
            }
            writer.endArray();
            writer.endObject();
        }
        if (parsed->size() > 1) {
            writer.endArray();
        }
        writer.flush();
        visible.finish();
        writeOutBytes("\n");
        return 0;
    }
    if (format == Format::curl) {
        // Clean commands, a blank line between them; what they can't carry is named.
        // A value the shell can't carry fails the whole output: no command is half
        // printed, and none means something else.
        std::vector<std::string> commands;
        for (ParsedCurl& request : *parsed) {
            auto written = curlCommandFor(request.draft, show.shell);
            if (!written) {
                return fail(format, written.error());
            }
            commands.push_back(*std::move(written));
            for (std::string& note : curlCommandNotes(request.draft, show.shell)) {
                request.warnings.push_back(std::move(note));
            }
        }
        for (std::size_t i = 0; i < parsed->size(); ++i) {
            printWarnings((*parsed)[i].warnings);
            writeOutBytes(fmt::format("{}{}\n", i > 0 ? "\n" : "", commands[i]));
        }
        return 0;
    }
    for (std::size_t i = 0; i < parsed->size(); ++i) {
        if (parsed->size() > 1) {
            writeOut(fmt::format("{}Request {} of {}: {}\n", i > 0 ? "\n" : "", i + 1,
                                 parsed->size(), printableText((*parsed)[i].command)));
        }
        writeOut(importText((*parsed)[i]));
    }
    return 0;
}

}  // namespace sablewick::cli

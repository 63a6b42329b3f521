// ShortcutsCommand.cpp: the shortcuts in a Linux desktop's terms, or as JSON.
#include "cli/ShortcutsCommand.h"

#include "actions/CurlIntents.h"
#include "actions/Shortcuts.h"
#include "cli/StandardStreams.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace sablewick::cli {

int runShortcuts(Format format) {
    const std::vector<AppShortcut> shortcuts = SablewickIntentsExtension::shortcuts();
    if (format == Format::json) {
        nlohmann::json out = nlohmann::json::array();
        for (const AppShortcut& shortcut : shortcuts) {
            out.push_back({{"action", typeName(shortcut.action)},
                           {"phrases", shortcut.phrases},
                           {"shortTitle", shortcut.shortTitle},
                           {"systemImageName", shortcut.systemImageName}});
        }
        writeJSON(out);
        return 0;
    }
    // In a Linux desktop's terms: the action in Sablewick's menu entry, and the command
    // it starts; the phrases are what the host application offers.
    std::string out;
    for (const AppShortcut& shortcut : shortcuts) {
        const bool run = shortcut.action == ActionKind::runCurl;
        out += fmt::format("{}\n", shortcut.shortTitle);
        out += fmt::format("  Desktop action: {}\n",
                           run ? "Run cURL from Clipboard" : "Open cURL from Clipboard in Mirelet");
        out += fmt::format("  Starts:         {}\n",
                           run ? "sablewick run --gui --clipboard" : "sablewick open --clipboard");
        std::string phrases;
        for (std::string_view phrase : shortcut.phrases) {
            phrases +=
                fmt::format("{}\u201C{}\u201D", phrases.empty() ? "" : ", ", renderPhrase(phrase));
        }
        out += fmt::format("  Phrases:        {}\n", phrases);
    }
    writeOut(out);
    return 0;
}

}  // namespace sablewick::cli

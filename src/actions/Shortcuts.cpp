// Shortcuts.cpp: the catalogue as data and the extension's action list.
#include "actions/Shortcuts.h"

#include <array>

namespace sablewick {

// Supplies the shortcut catalogue and the action list as fixed data, with two helpers over them.
// Catalogue phrases still hold the name token until they go through renderPhrase. A type name is
// turned back into an action by actionNamed, which walks actions(), so a kind missing from that
// list can't be found.
std::vector<AppShortcut> SablewickShortcuts::appShortcuts() {
    return {
        {ActionKind::openCurl,
         {"Open cURL in ${applicationName}", "Paste cURL into ${applicationName}",
          "New ${applicationName} request"},
         "Open cURL",
         "bolt.horizontal.circle"},
        {ActionKind::runCurl,
         {"Run cURL with ${applicationName}", "Send cURL with ${applicationName}"},
         "Run cURL",
         "paperplane"},
    };
}

std::string renderPhrase(std::string_view phrase, std::string_view name) {
    std::string out;
    out.reserve(phrase.size() + name.size());
    std::size_t start = 0;
    // The search resumes behind the token in phrase, not in out, so a name that itself contains
    // the token isn't expanded again.
    for (std::size_t at = phrase.find(applicationNameToken); at != std::string_view::npos;
         at = phrase.find(applicationNameToken, start)) {
        out.append(phrase.substr(start, at - start)).append(name);
        start = at + applicationNameToken.size();
    }
    out.append(phrase.substr(start));
    return out;
}

std::span<const ActionKind> SablewickIntentsExtension::actions() {
    // Static storage is needed because the returned span only points at the array.
    static constexpr std::array<ActionKind, 2> kinds{ActionKind::runCurl, ActionKind::openCurl};
    return kinds;
}

std::optional<ActionKind> SablewickIntentsExtension::actionNamed(std::string_view name) {
    for (ActionKind kind : actions()) {
        if (typeName(kind) == name) {
            return kind;
        }
    }
    return std::nullopt;
}

}  // namespace sablewick

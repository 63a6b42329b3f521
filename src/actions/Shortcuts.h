// Shortcuts.h: the ready-made shortcuts and the extension entry that makes the two
// actions known to the host.
#pragma once

#include "actions/CurlIntents.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sablewick {

/// Where a phrase holds the host application's name.
inline constexpr std::string_view applicationNameToken = "${applicationName}";
/// The host application's name, put in place of the token.
inline constexpr std::string_view applicationName = "Mirelet";

/// One ready-made shortcut. Its action carries no parameter values, so the host
/// asks for the command with the parameter's dialog when the shortcut runs.
struct AppShortcut {
    ActionKind action;
    /// Phrase templates, each holding `applicationNameToken` once.
    std::vector<std::string_view> phrases;
    std::string_view shortTitle;
    std::string_view systemImageName;

    friend bool operator==(const AppShortcut&, const AppShortcut&) = default;
};

/// The catalogue of ready-made shortcuts.
struct SablewickShortcuts {
    /// The two shortcuts, open first: "Open cURL" (three phrases) and "Run cURL"
    /// (two phrases). Built anew on each call.
    static std::vector<AppShortcut> appShortcuts();
};

/// `phrase` with `applicationNameToken` replaced by `name`.
std::string renderPhrase(std::string_view phrase, std::string_view name = applicationName);

/// The extension entry as the automation host reads it: the actions offered and the
/// shortcuts. The command line lists the shortcuts through it; its subcommands are
/// its own and call the actions directly.
struct SablewickIntentsExtension {
    /// The actions offered, in the order they are listed: run, then open.
    static std::span<const ActionKind> actions();
    /// The action whose type name is `name` ("RunCurlIntent", "OpenCurlIntent").
    static std::optional<ActionKind> actionNamed(std::string_view name);
    /// The catalogue of ready-made shortcuts.
    static std::vector<AppShortcut> shortcuts() { return SablewickShortcuts::appShortcuts(); }
};

}  // namespace sablewick

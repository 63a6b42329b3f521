// Output.h: what every subcommand's output shares: the format asked for, JSON text,
// the importer's warnings, and a failure as people and scripts see it.
#pragma once

#include "actions/ActionErrors.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace sablewick::cli {

enum class Format { text, json, curl };

/// JSON text of `value`, every byte sequence that isn't UTF-8 written as U+FFFD.
std::string jsonText(const nlohmann::json& value);

/// `value` and a line break on stdout.
void writeJSON(const nlohmann::json& value);

/// Reports a failed action as `reportOf` describes it: its message on stderr, or
/// {"error": {...}} on stdout; with `redactFor`, the secrets of that command masked
/// in it. Returns the exit status.
int fail(Format format, const ActionError& failure, const std::string* redactFor = nullptr);

/// The importer's warnings about one request, on stderr ("warning: ...").
void printWarnings(const std::vector<std::string>& warnings);

}  // namespace sablewick::cli

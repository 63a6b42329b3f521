// ImportCommand.h: `sablewick import`: the request a command means, without sending it.
#pragma once

#include "cli/CommandSource.h"
#include "cli/Output.h"
#include "curl_import/CurlExport.h"
#include "curl_import/CurlImport.h"

#include <optional>
#include <string>

namespace sablewick::cli {

/// What `import` shows beyond its format: the shell of `--format curl`, and
/// whether secrets are masked.
struct ImportShow {
    ShellForm shell = ShellForm::bash;
    bool redact = false;
};

/// Reads the command, imports it and prints what it means in `format`.
int runImport(Format format, const ImportOptions& options, const ImportShow& show,
              const std::optional<std::string>& commandArgument, CommandSource source);

}  // namespace sablewick::cli

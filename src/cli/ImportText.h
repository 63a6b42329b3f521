// ImportText.h: the imported request as a person reads it (`sablewick import`).
#pragma once

#include "curl_import/CurlImport.h"

#include <string>

namespace sablewick::cli {

/// Method and URL; params; headers; body or form rows; redirect, insecure and
/// timeout settings when they differ from a new draft's; the authentication scheme
/// and user (never the password); the shell the command was copied for when it is
/// not bash ("Copied from: Windows cmd"); then the warnings.
std::string importText(const ParsedCurl& parsed);

}  // namespace sablewick::cli

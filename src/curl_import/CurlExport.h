// CurlExport.h: a request draft written back as a cURL command.
#pragma once

#include "model/RequestDraft.h"

#include <string>

namespace sablewick {

/// `draft` as a clean cURL command for bash and other POSIX shells, one option per
/// line after the URL, each line but the last ending in " \". Words are written
/// as they are when they hold only characters no shell treats specially, and in
/// single quotes otherwise ('\'' for a quote inside). Importing the command gives
/// back the draft's method, URL, enabled header rows, body (raw, or form rows with
/// their types and file names), credentials with their scheme, certificate
/// checking and timeout. Disabled rows are left out: a command has no place for
/// them; so is `followRedirects` off, which no curl option keeps from Sablewick.
std::string curlCommandFor(const RequestDraft& draft);

}  // namespace sablewick

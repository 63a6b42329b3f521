// CommandLine.h: the whole sablewick command line, as main() runs it.
#pragma once

namespace sablewick::cli {

/// Parses `argv`, runs the subcommand and prints its output; returns the exit
/// code: 0 done, 1 the action failed, 2 a usage error. Output may still sit in
/// stdio's buffers: the caller flushes it.
int runCommandLine(int argc, char** argv);

}  // namespace sablewick::cli

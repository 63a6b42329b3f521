// main.cpp: the sablewick executable. Everything but ending the process lives in
// the command-line library (src/cli).
#include "cli/CommandLine.h"
#include "cli/OutputCharset.h"
#include "cli/StandardStreams.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    sablewick::cli::reserveStandardDescriptors();
    sablewick::cli::useLocaleCharset();
    const int status = sablewick::cli::runCommandLine(argc, argv);
    // Everything is printed; the process-wide HTTP session, its worker thread and
    // the libraries' global state need no orderly teardown, which costs a
    // noticeable part of a short run.
    const int code = sablewick::cli::statusAfterOutput(status);
    std::fflush(stderr);
#if defined(__SANITIZE_ADDRESS__)
    // Sanitizer builds end the ordinary way, so that the leak checker runs.
    std::exit(code);
#else
    std::_Exit(code);
#endif
}

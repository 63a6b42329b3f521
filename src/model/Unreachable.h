// Unreachable.h: the one ending after a switch that covers every case of an enum.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <source_location>

namespace sablewick {

/// Marks a place no valid program state reaches, such as the end of a function
/// whose switch returns for every enumerator. Reaching it (an enum holding a value
/// outside its cases) ends the process with a message, rather than being
/// undefined behaviour.
[[noreturn]] inline void unreachable(std::source_location where = std::source_location::current()) {
    std::fprintf(stderr, "sablewick: reached unreachable code at %s:%u\n", where.file_name(),
                 static_cast<unsigned>(where.line()));
    std::abort();
}

}  // namespace sablewick

// JSONStructuralIndex.h: the first stage of the JSON scan. It reads a text 64 bytes
// at a time and writes where its tokens start (structural characters, string
// openings, scalars), while checking string contents in bulk. Three kernels do
// the same work: AVX2, SSE2 and portable C++; the fastest the CPU runs is chosen
// at run time.
#pragma once

#include "json/JSONScan.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sablewick {

/// How the 64-byte blocks are classified.
enum class JSONIndexKernel : std::uint8_t {
    portable,  ///< one byte at a time, any CPU
    sse2,      ///< 16 bytes at a time, every x86-64 CPU
    avx2,      ///< 32 bytes at a time with byte shuffles and carry-less multiply
};

/// What one block hands on to the next.
struct JSONIndexCarry {
    std::uint64_t inString = 0;    ///< all ones when the last block ended inside a string
    std::uint64_t escapeNext = 0;  ///< 1 when the next block's first byte is escaped
    std::uint64_t scalarTail = 0;  ///< 1 when the last block ended inside a scalar token
    /// How many of the next block's first bytes must be hex digits: the rest of a
    /// "\u" escape that began in the last block.
    std::uint32_t hexDigitsDue = 0;
    bool malformed = false;  ///< a string held a raw control character or a bad escape
};

/// Indexes `blocks` blocks of 64 bytes read from `data`, which stand for the
/// text at `origin` (the same pointer but for a padded copy of the last block):
/// writes the address in the text of each token start to `out` and returns one
/// past the last written. Writes up to 64 entries beyond that (scratch), so `out`
/// must have room for 64 * blocks + 64. Reads nothing outside the blocks: all a
/// block needs from the ones before it is in `carry`, so consecutive blocks may
/// come from different buffers (a text that arrives in pieces). A text that
/// ends with `carry.inString` or `carry.hexDigitsDue` set is malformed.
using JSONIndexBlocks = const char** (*)(const char* data, const char* origin, std::size_t blocks,
                                         JSONIndexCarry& carry, const char** out);

/// The kernel for `kernel`, or null when this CPU (or build) cannot run it.
JSONIndexBlocks jsonIndexKernel(JSONIndexKernel kernel);

/// The fastest kernel this CPU runs.
JSONIndexKernel bestJSONIndexKernel();

/// `scanJSON` with a chosen kernel, which the CPU must support.
JSONScan scanJSONWith(std::string_view text, JSONIndexKernel kernel);

}  // namespace sablewick

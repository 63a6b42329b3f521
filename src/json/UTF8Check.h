// UTF8Check.h: whether bytes are well-formed UTF-8, checked 64 bytes at a time.
#pragma once

#include <string_view>

namespace sablewick {

/// Whether `bytes` is well-formed UTF-8 (RFC 3629): no overlong forms, no
/// surrogates, nothing above U+10FFFF, no stray or missing continuation bytes.
/// Runs with AVX2 where the CPU has it (the check of 2-byte windows by table
/// look-ups, a block of 64 bytes at a time, ASCII blocks skipped whole), byte by
/// byte elsewhere.
bool isUTF8(std::string_view bytes);

/// The same verdict, byte by byte: the reference the fast path is tested against.
bool isUTF8ByBytes(std::string_view bytes);

}  // namespace sablewick

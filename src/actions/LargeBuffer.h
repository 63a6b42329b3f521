// LargeBuffer.h: memory for a large buffer that a run fills once, mapped so that the
// kernel may back it with huge pages.
#pragma once

#include <cstddef>
#include <utility>

namespace sablewick {

/// A buffer of a fixed size, aligned to 2 MiB and advised for transparent huge pages.
/// Where the first touch of each 4 KiB page is costly (a virtual machine whose page
/// tables are kept by the hypervisor, say, at tens of microseconds a page), a
/// megabyte written once costs hundreds of those touches; in a huge page it costs
/// one. Where huge pages aren't to be had, this is ordinary memory.
class LargeBuffer {
  public:
    LargeBuffer() = default;
    /// At least `size` bytes, not yet touched. Throws std::bad_alloc.
    explicit LargeBuffer(std::size_t size);
    LargeBuffer(LargeBuffer&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}
    LargeBuffer& operator=(LargeBuffer&& other) noexcept;
    ~LargeBuffer();

    char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

  private:
    char* m_data = nullptr;
    std::size_t m_size = 0;  // what is mapped, from m_data
};

}  // namespace sablewick

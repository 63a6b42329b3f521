// LargeBuffer.cpp: an anonymous mapping trimmed to a 2 MiB boundary.
#include "actions/LargeBuffer.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace sablewick {
namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;

}  // namespace

LargeBuffer::LargeBuffer(std::size_t size) {
    size = std::max<std::size_t>(size, 1);  // an empty one still has a page of its own
    const std::size_t rounded = (size + hugePage - 1) / hugePage * hugePage;
    if (rounded < size) {
        throw std::bad_alloc();
    }
    // One huge page more than needed, so that an aligned stretch of `rounded` fits.
    void* mapped = ::mmap(nullptr, rounded + hugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + hugePage - 1) & ~(std::uintptr_t(hugePage) - 1);
    // The unaligned ends go back at once.
    if (aligned > start) {
        ::munmap(mapped, aligned - start);
    }
    if (const std::uintptr_t tail = start + rounded + hugePage - (aligned + rounded); tail > 0) {
        ::munmap(reinterpret_cast<void*>(aligned + rounded), tail);
    }
    m_data = reinterpret_cast<char*>(aligned);
    m_size = rounded;
#ifdef MADV_HUGEPAGE
    // Advice only: a kernel without transparent huge pages maps 4 KiB pages.
    ::madvise(m_data, m_size, MADV_HUGEPAGE);
#endif
}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
    if (this != &other) {
        if (m_data != nullptr) {
            ::munmap(m_data, m_size);
        }
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

LargeBuffer::~LargeBuffer() {
    if (m_data != nullptr) {
        ::munmap(m_data, m_size);
    }
}

}  // namespace sablewick

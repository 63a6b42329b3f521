// TempDir.cpp: mkdtemp for creation, std::filesystem for removal.
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace sablewick::test {

// Creates a uniquely named directory, writes files into it and deletes the whole tree on
// destruction, with a non-empty m_path marking ownership.
TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. The string must be writable because mkdtemp replaces the
    // X's in place.
    std::string pattern =
        std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/sablewick-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("could not create a temporary directory");
    }
    m_path = std::filesystem::absolute(pattern).string();
}

TempDir::TempDir(TempDir&& other) noexcept : m_path(std::move(other.m_path)) {
    // A moved-from string may keep its text; clearing it stops the source's destructor from
    // deleting the directory.
    other.m_path.clear();
}

TempDir::~TempDir() {
    if (!m_path.empty()) {
        // The error_code overload reports removal errors here instead of throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

std::string TempDir::write(std::string_view name, std::string_view bytes) const {
    std::string file = m_path + "/" + std::string(name);
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) {
        throw std::runtime_error("could not write " + file);
    }
    return file;
}

}  // namespace sablewick::test

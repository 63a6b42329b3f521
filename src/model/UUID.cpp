// UUID.cpp: random version 4 UUIDs from the kernel's generator, and their text form.
#include "model/UUID.h"

#include "model/Text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/random.h>
#include <unistd.h>

namespace sablewick {
namespace {

// Fills `bytes` from getrandom(2), or from /dev/urandom on a kernel without it.
void fillRandom(std::uint8_t* bytes, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::getrandom(bytes + filled, size - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    if (filled == size) {
        return;
    }
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    while (fd >= 0 && filled < size) {
        const ssize_t got = ::read(fd, bytes + filled, size - filled);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (!(got < 0 && errno == EINTR)) {
            break;
        }
    }
    if (fd >= 0) {
        ::close(fd);
    }
    if (filled != size) {
        throw std::runtime_error("no random bytes for a UUID");
    }
}

bool isHyphenAt(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

}  // namespace

UUID UUID::random() {
    UUID id;
    fillRandom(id.bytes.data(), id.bytes.size());
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);  // version 4
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return id;
}

std::optional<UUID> UUID::parse(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    UUID id;
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isHyphenAt(i)) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        const int high = sablewick::text::hexDigitValue(text[i]);
        const int low = sablewick::text::hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        id.bytes[out++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return id;
}

std::string UUID::text() const {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out(36, '-');
    std::size_t at = 0;
    for (const std::uint8_t byte : bytes) {
        if (isHyphenAt(at)) {
            ++at;
        }
        out[at++] = hex[byte >> 4];
        out[at++] = hex[byte & 0x0F];
    }
    return out;
}

}  // namespace sablewick

std::size_t std::hash<sablewick::UUID>::operator()(const sablewick::UUID& id) const noexcept {
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, id.bytes.data(), 8);
    std::memcpy(&b, id.bytes.data() + 8, 8);
    return static_cast<std::size_t>(a ^ (b * 0x9E3779B97F4A7C15ull));
}

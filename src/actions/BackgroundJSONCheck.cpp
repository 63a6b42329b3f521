// BackgroundJSONCheck.cpp: a queue of blocks between the thread that receives a body
// and the one that checks it.
#include "actions/BackgroundJSONCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace sablewick {
namespace {

constexpr std::size_t blockSize = 256 * 1024;
// The blocks that may wait for the worker; one more is being filled.
constexpr std::size_t maxBlocks = 7;
// The most of a followed file read at a time.
constexpr std::size_t fileWindow = 256 * 1024;
// How much of it the worker waits for.
constexpr std::size_t fileWake = fileWindow;
// How few blocks may wait before a feeding thread that waits for room is woken.
constexpr std::size_t roomWake = maxBlocks / 2;

}  // namespace

FileDescriptor FileDescriptor::copyOf(int fd) {
    FileDescriptor copy;
    copy.m_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return copy;
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

BackgroundJSONCheck::BackgroundJSONCheck(bool typeSaysJSON) : m_typeSaysJSON(typeSaysJSON) {
    try {
        m_worker = std::thread([this] { work(); });
    } catch (const std::system_error&) {
        // No thread to be had: the scan is fed as the bytes come.
    }
}

BackgroundJSONCheck::~BackgroundJSONCheck() {
    if (m_worker.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_workReady.notify_all();
        m_worker.join();
    }
}

void BackgroundJSONCheck::check(std::string_view bytes) {
    if (m_abandoned || m_outOfMemory) {
        return;
    }
    try {
        m_scan.feed(bytes);
        if (const auto first = m_scan.firstCharacter();
            first && *first != '{' && *first != '[' && !m_typeSaysJSON) {
            m_scan.abandon();  // not JSON: nothing to check
            m_abandoned = true;
        }
    } catch (const std::bad_alloc&) {
        // The nesting outgrew memory: the card shows the raw text.
        m_scan.abandon();
        m_outOfMemory = true;
    }
}

void BackgroundJSONCheck::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_workerWaits = true;
        m_workReady.wait(lock, [this] {
            return m_stop || m_done || !m_queue.empty() || m_fileEnd - m_fileRead >= fileWake;
        });
        m_workerWaits = false;
        if (m_stop) {
            return;
        }
        bool over = false;
        if (!m_queue.empty()) {
            Piece piece = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            check(piece.bytes);
            over = m_abandoned || m_outOfMemory;
            lock.lock();
            if (piece.block != nullptr) {
                m_free.push_back(piece.block);
            }
        } else if (m_fileRead < m_fileEnd) {
            // What was handed over before the file was followed is checked first.
            const std::uint64_t from = m_fileRead;
            const auto length =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_fileEnd - from, fileWindow));
            lock.unlock();
            m_unreadable = !checkFile(from, length);
            over = m_abandoned || m_outOfMemory || m_unreadable;
            lock.lock();
            m_fileRead = from + length;
        } else {
            return;  // all done
        }
        if (over) {
            m_stopped = true;
        }
        if (m_feederWaits && (over || m_queue.size() <= roomWake)) {
            m_roomReady.notify_all();
        }
        if (over) {
            return;
        }
    }
}

bool BackgroundJSONCheck::checkFile(std::uint64_t from, std::size_t length) {
    // Read with pread(2) on this thread, so the receiving thread copies nothing. (Mapping
    // the pages instead cost more here: each window's page tables and their teardown,
    // and a first touch of memory that no core had in its cache.)
    while (length > 0) {
        const ssize_t got = ::pread(m_file, m_fileBuffer.data(), std::min(length, fileWindow),
                                    static_cast<off_t>(from));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;  // cut short by someone else, or unreadable
        }
        check({m_fileBuffer.data(), static_cast<std::size_t>(got)});
        from += static_cast<std::uint64_t>(got);
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

void BackgroundJSONCheck::handOver(Piece piece) {
    std::unique_lock lock(m_mutex);
    // Waits while the blocks are all taken: the worker is behind.
    m_feederWaits = true;
    m_roomReady.wait(lock, [this] { return m_stopped || m_queue.size() < maxBlocks; });
    m_feederWaits = false;
    if (m_stopped) {
        if (piece.block != nullptr) {
            m_free.push_back(piece.block);
        }
        return;
    }
    m_queue.push_back(std::move(piece));
    const bool wake = m_workerWaits;
    lock.unlock();
    if (wake) {
        m_workReady.notify_all();
    }
}

void BackgroundJSONCheck::feedInPlace(std::string_view bytes) {
    if (!m_worker.joinable()) {
        check(bytes);
        return;
    }
    handOver(Piece{bytes});
}

void BackgroundJSONCheck::feed(std::string_view bytes) {
    if (!m_worker.joinable()) {
        check(bytes);
        return;
    }
    if (m_blockMemory.data() == nullptr) {
        m_blockMemory = LargeBuffer((maxBlocks + 1) * blockSize);
        const std::lock_guard lock(m_mutex);
        for (std::size_t block = 0; block <= maxBlocks; ++block) {
            m_free.push_back(m_blockMemory.data() + block * blockSize);
        }
    }
    while (!bytes.empty()) {
        if (m_filling == nullptr) {
            std::unique_lock lock(m_mutex);
            m_feederWaits = true;
            m_roomReady.wait(lock, [this] { return m_stopped || !m_free.empty(); });
            m_feederWaits = false;
            if (m_stopped) {
                return;  // abandoned: nothing more to copy
            }
            m_filling = m_free.back();
            m_free.pop_back();
            m_filled = 0;
        }
        const std::size_t room = std::min(bytes.size(), blockSize - m_filled);
        std::memcpy(m_filling + m_filled, bytes.data(), room);
        m_filled += room;
        bytes.remove_prefix(room);
        if (m_filled == blockSize) {
            handOver(Piece{{m_filling, blockSize}, std::exchange(m_filling, nullptr)});
        }
    }
}

void BackgroundJSONCheck::followFile(int fd, std::uint64_t offset) {
    if (!m_worker.joinable()) {
        return;  // the bytes are checked as they are fed
    }
    if (m_filling != nullptr && m_filled > 0) {
        handOver(Piece{{m_filling, m_filled}, std::exchange(m_filling, nullptr)});
    }
    m_fileBuffer = LargeBuffer(fileWindow);
    const std::lock_guard lock(m_mutex);
    m_file = fd;
    m_fileRead = offset;
    m_fileEnd = offset;
}

void BackgroundJSONCheck::feedWritten(std::string_view bytes) {
    if (m_file < 0) {
        feed(bytes);
        return;
    }
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        m_fileEnd += bytes.size();
        wake = m_workerWaits && m_fileEnd - m_fileRead >= fileWake;
    }
    if (wake) {
        m_workReady.notify_all();
    }
}

BackgroundJSONCheck::Outcome BackgroundJSONCheck::finish() {
    if (m_worker.joinable()) {
        if (m_filling != nullptr && m_filled > 0) {
            handOver(Piece{{m_filling, m_filled}, std::exchange(m_filling, nullptr)});
        }
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_workReady.notify_all();
        m_worker.join();
    }
    Outcome outcome;
    outcome.abandoned = m_abandoned;
    if (m_outOfMemory || m_unreadable) {
        return outcome;
    }
    try {
        outcome.verdict = m_scan.finish();
    } catch (const std::bad_alloc&) {
    }
    return outcome;
}

}  // namespace sablewick

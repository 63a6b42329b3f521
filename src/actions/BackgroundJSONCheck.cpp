// BackgroundJSONCheck.cpp: a queue of blocks between the thread that receives a body
// and the one that checks it.
#include "actions/BackgroundJSONCheck.h"

#include <cstring>
#include <system_error>

namespace sablewick {
namespace {

constexpr std::size_t blockSize = 256 * 1024;
constexpr std::size_t maxBlocks = 4;

}  // namespace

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
        m_changed.notify_all();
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
        m_changed.wait(lock, [this] { return m_stop || m_done || !m_queue.empty(); });
        if (m_stop || m_queue.empty()) {
            return;
        }
        Piece piece = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        check(piece.bytes);
        const bool over = m_abandoned || m_outOfMemory;
        lock.lock();
        if (piece.owned) {
            m_free.push_back(std::move(piece.owned));
        }
        if (over) {
            m_stopped = true;
        }
        m_changed.notify_all();
        if (over) {
            return;
        }
    }
}

void BackgroundJSONCheck::handOver(Piece piece) {
    std::unique_lock lock(m_mutex);
    // Waits while the blocks are all taken: the worker is behind.
    m_changed.wait(lock, [this] { return m_stopped || m_queue.size() < maxBlocks; });
    if (m_stopped) {
        if (piece.owned) {
            m_free.push_back(std::move(piece.owned));
        }
        return;
    }
    m_queue.push_back(std::move(piece));
    lock.unlock();
    m_changed.notify_all();
}

void BackgroundJSONCheck::feedInPlace(std::string_view bytes) {
    if (!m_worker.joinable()) {
        check(bytes);
        return;
    }
    handOver(Piece{bytes, nullptr});
}

void BackgroundJSONCheck::feed(std::string_view bytes) {
    if (!m_worker.joinable()) {
        check(bytes);
        return;
    }
    while (!bytes.empty()) {
        if (!m_filling) {
            std::unique_lock lock(m_mutex);
            if (m_stopped) {
                return;  // abandoned: nothing more to copy
            }
            if (m_free.empty() && m_blocks < maxBlocks + 1) {
                ++m_blocks;
                lock.unlock();
                m_filling = std::make_unique_for_overwrite<char[]>(blockSize);
            } else {
                m_changed.wait(lock, [this] { return m_stopped || !m_free.empty(); });
                if (m_stopped) {
                    return;
                }
                m_filling = std::move(m_free.back());
                m_free.pop_back();
            }
            m_filled = 0;
        }
        const std::size_t room = std::min(bytes.size(), blockSize - m_filled);
        std::memcpy(m_filling.get() + m_filled, bytes.data(), room);
        m_filled += room;
        bytes.remove_prefix(room);
        if (m_filled == blockSize) {
            const std::string_view full(m_filling.get(), blockSize);
            handOver(Piece{full, std::move(m_filling)});
        }
    }
}

BackgroundJSONCheck::Outcome BackgroundJSONCheck::finish() {
    if (m_worker.joinable()) {
        if (m_filling && m_filled > 0) {
            const std::string_view rest(m_filling.get(), m_filled);
            handOver(Piece{rest, std::move(m_filling)});
        }
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_worker.join();
    }
    Outcome outcome;
    outcome.abandoned = m_abandoned;
    if (m_outOfMemory) {
        return outcome;
    }
    try {
        outcome.verdict = m_scan.finish();
    } catch (const std::bad_alloc&) {
    }
    return outcome;
}

}  // namespace sablewick

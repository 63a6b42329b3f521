// BackgroundJSONCheck.h: the streaming JSON check of a response body on a thread of
// its own, so that checking a large body overlaps receiving (and saving) it.
#pragma once

#include "actions/LargeBuffer.h"
#include "json/JSONStreamScan.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace sablewick {

/// A descriptor of its own of an open file, closed with it; -1 when there is none.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    /// A new descriptor of the file `fd` is open on (-1 when none could be made).
    static FileDescriptor copyOf(int fd);
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    ~FileDescriptor();
    int get() const { return m_fd; }

  private:
    int m_fd = -1;
};

/// Feeds a JSONStreamScan on a worker thread. `feed` copies the bytes into blocks
/// of 256 KiB and hands each full one over; at most seven wait at a time, so a
/// worker that falls behind slows the feeding down and memory stays flat. Where no
/// thread can be started, the scan is fed on the caller's thread. The result is
/// the scan's own, whichever thread fed it.
class BackgroundJSONCheck {
  public:
    /// `typeSaysJSON`: the body was declared JSON, so a body that doesn't start with
    /// `{` or `[` is checked all the same (otherwise the check is abandoned there).
    explicit BackgroundJSONCheck(bool typeSaysJSON);
    /// Stops the worker, whatever it had left to do.
    ~BackgroundJSONCheck();
    BackgroundJSONCheck(const BackgroundJSONCheck&) = delete;
    BackgroundJSONCheck& operator=(const BackgroundJSONCheck&) = delete;

    /// The next bytes of the body, copied. May throw std::bad_alloc.
    void feed(std::string_view bytes);
    /// The next bytes of the body, read where they are: they must stay unchanged
    /// until `finish` returns (the text a summary keeps, say).
    void feedInPlace(std::string_view bytes);

    /// From here on the bytes fed with `feedWritten` are read back from `fd`, a
    /// regular file that holds the body from its start, rather than copied: the
    /// worker reads each stretch back once it is there, so the feeding thread only
    /// counts bytes. `offset` is where in the file
    /// the next byte fed lies. `fd` must stay open until `finish` returns. Without a
    /// worker, `feedWritten` checks the bytes it is given.
    void followFile(int fd, std::uint64_t offset);
    /// The next bytes of the body, which are already in the followed file (as
    /// `feed` when no file is followed).
    void feedWritten(std::string_view bytes);

    struct Outcome {
        /// The scan's verdict; absent when the nesting outgrew memory or the followed
        /// file couldn't be read back.
        std::optional<JSONStreamVerdict> verdict;
        /// Whether the check was abandoned as not JSON.
        bool abandoned = false;
    };
    /// Waits for the worker to check everything fed; then the verdict. Call once.
    Outcome finish();

  private:
    struct Piece {
        std::string_view bytes;
        char* block = nullptr;  ///< the block `bytes` lies in, when copied
    };
    void handOver(Piece piece);
    void check(std::string_view bytes);  // on whichever thread feeds the scan
    void work();
    // Checks the file's bytes [from, from + length); false when they can't be read.
    bool checkFile(std::uint64_t from, std::size_t length);

    JSONStreamScan m_scan;
    bool m_typeSaysJSON;
    bool m_abandoned = false;  // only the feeding thread touches these two
    bool m_outOfMemory = false;

    // The blocks, all in one buffer made on the first copy; the block being filled, on
    // the caller's side.
    LargeBuffer m_blockMemory;
    char* m_filling = nullptr;
    std::size_t m_filled = 0;

    std::mutex m_mutex;
    // Each side is woken only when it waits, and the feeding side only once the worker
    // has caught up by half the blocks: each wake-up is a pair of context switches.
    std::condition_variable m_workReady;  // the worker waits on it
    std::condition_variable m_roomReady;  // the feeding thread waits on it
    bool m_feederWaits = false;
    std::deque<Piece> m_queue;
    std::vector<char*> m_free;
    bool m_done = false;     // no more pieces will come
    bool m_stop = false;     // the worker is to stop at once
    bool m_stopped = false;  // the worker has nothing more to check (abandoned, say)

    // The followed file: the bytes [m_fileRead, m_fileEnd) are in it and still to be
    // checked.
    int m_file = -1;
    std::uint64_t m_fileRead = 0;
    std::uint64_t m_fileEnd = 0;
    bool m_workerWaits = false;  // the worker sleeps until there is more to check
    bool m_unreadable = false;   // reading the file back failed (worker's)
    LargeBuffer m_fileBuffer;    // what the worker reads the file into
    std::thread m_worker;
};

}  // namespace sablewick

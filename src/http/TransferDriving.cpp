// TransferDriving.cpp: what every transfer goes through between its hops, whichever
// thread drives it, and driving one on the calling thread.
#include "http/Transfer.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace sablewick {

void SendCancel::cancel() {
    m_cancelled.store(true, std::memory_order_release);
    const std::lock_guard lock(m_mutex);
    if (m_wake) {
        m_wake();
    }
}

void SendCancel::setWake(std::function<void()> wake) {
    const std::lock_guard lock(m_mutex);
    m_wake = std::move(wake);
}

int onTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const SendCancel*>(user)->cancelled() ? 1 : 0;
}

void initialiseLibcurl() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

std::optional<TransportError> armTimeout(Transfer& transfer, Clock::time_point now) {
    if (!transfer.timerStart) {
        transfer.timerStart = now;
    }
    const double left = transfer.request.timeout -
                        std::chrono::duration<double>(now - *transfer.timerStart).count();
    if (left <= 0) {
        return TransportError{TransportError::Case::operationTimedOut,
                              int(CURLE_OPERATION_TIMEDOUT),
                              "The redirects took longer than the timeout"};
    }
    curl_easy_setopt(transfer.easy.get(), CURLOPT_TIMEOUT_MS, std::max(1L, long(left * 1000.0)));
    return std::nullopt;
}

std::optional<SendOutcome> settleHop(Transfer& transfer, CURLcode code, Clock::time_point end) {
    try {
        auto next = prepareNextHop(transfer, code);
        if (next && *next) {
            return std::nullopt;
        }
        if (!next) {
            return SendOutcome(std::unexpected(std::move(next.error())));
        }
        return finish(transfer, code, end);
    } catch (const std::bad_alloc&) {
        return SendOutcome(std::unexpected(
            TransportError{TransportError::Case::outOfMemory, int(CURLE_OUT_OF_MEMORY), {}}));
    }
}

namespace {

/// The calling thread's own multi handle: a connection stays open for the thread's
/// next send (the next request of a paste, the next hop of a redirect).
struct ThreadMulti {
    CURLM* handle = nullptr;
    ThreadMulti() {
        initialiseLibcurl();
        handle = curl_multi_init();
    }
    ~ThreadMulti() {
        if (handle != nullptr) {
            curl_multi_cleanup(handle);
        }
    }
    ThreadMulti(const ThreadMulti&) = delete;
    ThreadMulti& operator=(const ThreadMulti&) = delete;
};

/// While it lives, cancelling `cancel` wakes `multi` from its wait.
class WakeOnCancel {
  public:
    WakeOnCancel(SendCancel* cancel, CURLM* multi) : m_cancel(cancel) {
        if (m_cancel) {
            m_cancel->setWake([multi] { curl_multi_wakeup(multi); });
        }
    }
    ~WakeOnCancel() {
        if (m_cancel) {
            m_cancel->setWake({});
        }
    }
    WakeOnCancel(const WakeOnCancel&) = delete;
    WakeOnCancel& operator=(const WakeOnCancel&) = delete;

  private:
    SendCancel* m_cancel;
};

/// Runs the one transfer on `multi` until libcurl is done with it or `cancel` is
/// cancelled: its result code (CURLE_ABORTED_BY_CALLBACK when cancelled), or the multi
/// handle's own failure.
std::expected<CURLcode, CURLMcode> drive(CURLM* multi, const SendCancel* cancel) {
    for (;;) {
        if (cancel && cancel->cancelled()) {
            return CURLE_ABORTED_BY_CALLBACK;
        }
        int running = 0;
        const CURLMcode performed = curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                return message->data.result;
            }
        }
        if (performed != CURLM_OK) {
            return std::unexpected(performed);
        }
        curl_multi_poll(multi, nullptr, 0, 60000, nullptr);
    }
}

}  // namespace

SendOutcome performHere(Transfer& transfer) {
    thread_local ThreadMulti multi;
    CURL* easy = transfer.easy.get();
    for (;;) {
        // Nothing here may throw with the handle added: it belongs to this thread's
        // multi handle until it is removed.
        std::optional<TransportError> late;
        try {
            late = armTimeout(transfer, Clock::now());
        } catch (const std::bad_alloc&) {
            late = TransportError{TransportError::Case::outOfMemory, int(CURLE_OUT_OF_MEMORY), {}};
        }
        if (late) {
            return std::unexpected(*std::move(late));
        }
        const CURLMcode added = multi.handle == nullptr ? CURLM_OUT_OF_MEMORY
                                                        : curl_multi_add_handle(multi.handle, easy);
        if (added != CURLM_OK) {
            return std::unexpected(TransportError{TransportError::Case::notStarted,
                                                  int(CURLE_FAILED_INIT),
                                                  curl_multi_strerror(added)});
        }
        std::expected<CURLcode, CURLMcode> code;
        {
            const WakeOnCancel wake(transfer.options.cancel.get(), multi.handle);
            code = drive(multi.handle, transfer.options.cancel.get());
        }
        const auto end = Clock::now();
        // Removing the handle puts its connection back in the thread's pool, for the
        // next hop or the next send.
        curl_multi_remove_handle(multi.handle, easy);
        if (!code) {
            const bool memory = code.error() == CURLM_OUT_OF_MEMORY;
            return std::unexpected(TransportError{
                memory ? TransportError::Case::outOfMemory : TransportError::Case::transferFailed,
                int(memory ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT),
                curl_multi_strerror(code.error())});
        }
        if (auto outcome = settleHop(transfer, *code, end)) {
            return *std::move(outcome);
        }
    }
}

}  // namespace sablewick

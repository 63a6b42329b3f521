// Session.cpp: the worker thread's loop over libcurl's multi handle, and the
// per-host queue in front of it.
#include "http/Session.h"

#include <new>
#include <pthread.h>

namespace sablewick {

Session::Session() {
    initialiseLibcurl();
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, long(maxConnectionsPerHost));
    // Room for idle connections to several hosts; libcurl's default scales with the
    // number of transfers in flight, which is often just one.
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, 64L);
    m_worker = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "sablewick-http");
        run();
    });
}

void Session::run() {
    std::vector<std::unique_ptr<Transfer>> incoming;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            incoming.swap(m_incoming);
        }
        for (auto& transfer : incoming) {
            admit(std::move(transfer));
        }
        incoming.clear();

        int running = 0;
        curl_multi_perform(m_multi, &running);
        bool admittedWaiting = false;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            const auto end = Clock::now();
            CURL* easy = message->easy_handle;
            CURLcode code = message->data.result;
            Transfer* raw = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
            std::unique_ptr<Transfer> transfer(raw);
            curl_multi_remove_handle(m_multi, easy);
            admittedWaiting = release(transfer->hostKey) || admittedWaiting;
            // Removing the handle put its connection back in the pool, so the next hop of
            // a redirect, or a send the caller makes on hearing of this result, can reuse it.
            admittedWaiting = complete(std::move(transfer), code, end) || admittedWaiting;
        }
        if (!admittedWaiting) {
            curl_multi_poll(m_multi, nullptr, 0, 60000, nullptr);
        }
    }
}

bool Session::complete(std::unique_ptr<Transfer> transfer, CURLcode code, Clock::time_point end) {
    std::optional<SendOutcome> outcome = settleHop(*transfer, code, end);
    if (!outcome) {
        admit(std::move(transfer));
        return true;
    }
    transfer->promise.set_value(*std::move(outcome));
    transfer->easy.reset();
    return false;
}

void Session::fail(Transfer& transfer, TransportError error) {
    try {
        transfer.promise.set_value(std::unexpected(std::move(error)));
    } catch (const std::future_error&) {
        // Already answered: the failure came after the outcome was set.
    }
}

void Session::admit(std::unique_ptr<Transfer> transfer) {
    try {
        HostSlots& host = m_hosts[transfer->hostKey];
        if (host.active >= maxConnectionsPerHost) {
            host.waiting.push_back(std::move(transfer));
            return;
        }
        // The draft's timeout counts from the first time libcurl takes the transfer on,
        // and covers every hop of its redirects.
        if (auto late = armTimeout(*transfer, Clock::now())) {
            fail(*transfer, *std::move(late));
            return;
        }
        ++host.active;
        CURLMcode added = curl_multi_add_handle(m_multi, transfer->easy.get());
        if (added != CURLM_OK) {
            --host.active;
            fail(*transfer, TransportError{TransportError::Case::notStarted, int(CURLE_FAILED_INIT),
                                           curl_multi_strerror(added)});
            return;
        }
        transfer.release();  // owned through CURLOPT_PRIVATE until it is done
    } catch (const std::bad_alloc&) {
        if (transfer) {  // a failed insertion leaves the transfer with its owner
            fail(*transfer,
                 TransportError{TransportError::Case::outOfMemory, int(CURLE_OUT_OF_MEMORY), {}});
        }
    }
}

bool Session::release(const std::string& hostKey) {
    auto found = m_hosts.find(hostKey);
    if (found == m_hosts.end()) {
        return false;
    }
    HostSlots& host = found->second;
    --host.active;
    if (host.waiting.empty()) {
        if (host.active == 0) {
            m_hosts.erase(found);
        }
        return false;
    }
    std::unique_ptr<Transfer> next = std::move(host.waiting.front());
    host.waiting.pop_front();
    admit(std::move(next));
    return true;
}

}  // namespace sablewick

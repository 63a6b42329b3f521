// ResultCardModule.cpp: the desktop card module's entry point (card/CardHandover.h):
// read the run summary, show the card.
#include "actions/CurlIntents.h"

#include "ResultCardView.h"
#include "card/CardHandover.h"
#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <variant>

namespace sablewick {
namespace {

/// Whether an X server answers at $DISPLAY. libxcb is what Qt's X platform uses
/// anyway; it is looked up at run time so the module does not link it.
bool canConnectToX() {
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb)
        return true;  // let Qt decide
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    bool reachable = true;
    if (connect && hasError && disconnect) {
        void* connection = connect(nullptr, nullptr);
        reachable = hasError(connection) == 0;
        disconnect(connection);
    }
    dlclose(xcb);
    return reachable;
}

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

/// Creating the application without a usable display aborts the whole process
/// instead of failing, so the obvious cases are checked first.
bool hasDisplay() {
    if (isSet("QT_QPA_PLATFORM") || isSet("WAYLAND_DISPLAY"))
        return true;
    return isSet("DISPLAY") && canConnectToX();
}

/// While the card is shown, an interrupt (Ctrl-C in the terminal that started the
/// run) or a request to terminate closes it like its close button, so the process
/// ends normally. The signals are taken on this thread even when the process
/// started with them blocked; the handlers and the mask are restored afterwards.
class CloseOnInterrupt {
  public:
    explicit CloseOnInterrupt(QDialog& window) {
        if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            m_pipe[0] = m_pipe[1] = -1;
            return;  // the card still works; only these signals keep their old effect
        }
        s_writeEnd = m_pipe[1];
        m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, &window, [this, &window] {
            char drained[64];
            while (::read(m_pipe[0], drained, sizeof drained) > 0) {
            }
            window.reject();
        });
        struct sigaction action = {};
        action.sa_handler = &CloseOnInterrupt::onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(handledSignals); ++i) {
            ::sigaction(handledSignals[i], &action, &m_previous[i]);
        }
        sigset_t taken;
        sigemptyset(&taken);
        for (int handled : handledSignals) {
            sigaddset(&taken, handled);
        }
        ::pthread_sigmask(SIG_UNBLOCK, &taken, &m_previousMask);
    }
    ~CloseOnInterrupt() {
        if (m_pipe[0] < 0) {
            return;
        }
        ::pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
        for (std::size_t i = 0; i < std::size(handledSignals); ++i) {
            ::sigaction(handledSignals[i], &m_previous[i], nullptr);
        }
        s_writeEnd = -1;
        m_notifier.reset();
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }
    CloseOnInterrupt(const CloseOnInterrupt&) = delete;
    CloseOnInterrupt& operator=(const CloseOnInterrupt&) = delete;

  private:
    static constexpr int handledSignals[] = {SIGINT, SIGTERM};

    static void onSignal(int) {
        const int saved = errno;
        if (s_writeEnd >= 0) {
            const char wake = 1;
            [[maybe_unused]] const ssize_t written = ::write(s_writeEnd, &wake, 1);
        }
        errno = saved;
    }

    static inline volatile std::sig_atomic_t s_writeEnd = -1;
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_previous[std::size(handledSignals)] = {};
    sigset_t m_previousMask{};
};

}  // namespace
}  // namespace sablewick

extern "C" __attribute__((visibility("default"))) int sablewickCanShowResultCard(void) {
    using namespace sablewick;
    return static_cast<int>(QApplication::instance() || hasDisplay() ? CardStatus::closed
                                                                     : CardStatus::noDisplay);
}

extern "C" __attribute__((visibility("default"))) int sablewickShowResultCard(
    const char* summaryText) {
    using namespace sablewick;
    std::optional<RunResultSnippet> snippet =
        summaryText ? summaryFromJSON(summaryText) : std::nullopt;
    if (!snippet)
        return static_cast<int>(CardStatus::badInput);

    std::unique_ptr<QApplication> ownApplication;
    if (!QApplication::instance()) {
        if (!hasDisplay())
            return static_cast<int>(CardStatus::noDisplay);
        static int argc = 1;
        static char name[] = "sablewick";
        static char* argv[] = {name, nullptr};
        ownApplication = std::make_unique<QApplication>(argc, argv);
    }

    // The button performs the open action; a failure is shown by its description
    // over the card, which stays open.
    ResultCardWindow window(std::move(*snippet), [](const std::string& command, bool sendNow) {
        const auto opened = OpenCurlIntent(command, sendNow).perform();
        if (!opened)
            QMessageBox::warning(
                QApplication::activeModalWidget(), QStringLiteral("Open in Mirelet"),
                QString::fromStdString(std::visit(
                    [](const auto& e) { return std::string(message(e)); }, opened.error())));
    });
    const CloseOnInterrupt closeOnInterrupt(window);
    window.exec();
    return static_cast<int>(CardStatus::closed);
}

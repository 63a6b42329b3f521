// ResultCardModule.cpp: the desktop card module's entry point (card/CardHandover.h):
// read the run summary, show the card.
#include "actions/ActionErrors.h"
#include "actions/CurlIntents.h"
#include "card/CardHandover.h"
#include "card/ResultCard.h"

#include "AppIcon.h"
#include "CommandDialog.h"
#include "DisplayChoice.h"
#include "ResultCardView.h"
#include "SendingWindow.h"
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <variant>

namespace sablewick {
namespace {

/// The application the windows need: the one running already (a test's, or this
/// module's from an earlier window), else one on the platform `chooseQtPlatform`
/// picks. Not usable when no platform can start: Qt would abort the whole process
/// instead of failing.
struct Application {
    std::unique_ptr<QApplication> own;
    bool usable = false;
};

/// Qt's own notices (a runtime directory it had to make up, a platform's remarks)
/// mean nothing to the user of a command line: only fatal ones go on.
void dropQtNotices(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

Application startApplication() {
    if (QApplication::instance())
        return {nullptr, true};
    qInstallMessageHandler(dropQtNotices);
    const std::optional<std::string> platform = chooseQtPlatform();
    if (!platform)
        return {};
    // The arguments must outlive the application; one application exists at a time.
    static int argc = 3;
    static char name[] = "sablewick";
    static char platformFlag[] = "-platform";
    static std::string platformName;
    static char* argv[4] = {};
    platformName = *platform;
    argc = 3;
    argv[0] = name;
    argv[1] = platformFlag;
    argv[2] = platformName.data();
    argv[3] = nullptr;
    // Made once and kept for the rest of the process: the paste dialog, the card and
    // the dialog again after a failure are one session, and Qt's X11 platform
    // can't be started a second time after its application is gone.
    static QApplication* application = new QApplication(argc, argv);
    // Closing the dialog must not end the session: the card or the dialog again follows.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(appIcon());
    return {nullptr, application != nullptr};
}

/// A copy of `text` for the caller to free().
char* mallocCopy(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    char* copy = static_cast<char*>(std::malloc(std::size_t(utf8.size()) + 1));
    if (copy)
        std::memcpy(copy, utf8.constData(), std::size_t(utf8.size()) + 1);
    return copy;
}

/// The clipboard's text. A Wayland compositor gives the clipboard only to a client
/// with a focused window, so there a small window is shown until it has focus
/// (two seconds at most); on X11 the text is asked for directly.
QString clipboardText() {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return QGuiApplication::clipboard()->text();
    QWidget focus;
    focus.setWindowTitle(QStringLiteral("Sablewick"));
    focus.setWindowFlag(Qt::FramelessWindowHint);
    focus.resize(1, 1);
    QEventLoop wait;
    QTimer::singleShot(2000, &wait, &QEventLoop::quit);
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &wait,
                     [&wait](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive)
                             wait.quit();
                     });
    focus.show();
    focus.activateWindow();
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        wait.exec();
    return QGuiApplication::clipboard()->text();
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
    return static_cast<int>(QApplication::instance() || chooseQtPlatform() ? CardStatus::closed
                                                                           : CardStatus::noDisplay);
}

extern "C" __attribute__((visibility("default"))) int sablewickShowResultCard(
    const char* summaryText) {
    using namespace sablewick;
    std::optional<RunResultSnippet> snippet =
        summaryText ? summaryFromJSON(summaryText) : std::nullopt;
    if (!snippet)
        return static_cast<int>(CardStatus::badInput);
    const Application application = startApplication();
    if (!application.usable)
        return static_cast<int>(CardStatus::noDisplay);

    // The button performs the open action; a failure is shown on the card, which
    // stays open and offers to copy the command.
    ResultCardWindow window(
        std::move(*snippet), cardExtrasFromJSON(summaryText),
        [](const std::string& command, bool sendNow) -> std::optional<std::string> {
            // The card says what the command line says of the same failure.
            if (auto opened = OpenCurlIntent(command, sendNow).perform(); !opened)
                return reportOf(opened.error()).message;
            return std::nullopt;
        });
    const CloseOnInterrupt closeOnInterrupt(window);
    window.exec();
    return static_cast<int>(window.editRequested() ? CardStatus::edit : CardStatus::closed);
}

extern "C" __attribute__((visibility("default"))) int sablewickAskForCommand(char** command) {
    using namespace sablewick;
    if (command)
        *command = nullptr;
    const Application application = startApplication();
    if (!application.usable)
        return static_cast<int>(CardStatus::noDisplay);
    CommandDialog dialog(clipboardCommand());
    const CloseOnInterrupt closeOnInterrupt(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.command().trimmed().isEmpty())
        return static_cast<int>(CardStatus::cancelled);
    if (command)
        *command = mallocCopy(dialog.command());
    return static_cast<int>(CardStatus::closed);
}

extern "C" __attribute__((visibility("default"))) int sablewickReadClipboard(char** text) {
    using namespace sablewick;
    if (text)
        *text = nullptr;
    const Application application = startApplication();
    if (!application.usable)
        return static_cast<int>(CardStatus::noDisplay);
    const QString clipboard = clipboardText();
    if (clipboard.trimmed().isEmpty())
        return static_cast<int>(CardStatus::noText);
    if (text)
        *text = mallocCopy(clipboard);
    return static_cast<int>(CardStatus::closed);
}

extern "C" __attribute__((visibility("default"))) int sablewickShowError(const char* message) {
    using namespace sablewick;
    const Application application = startApplication();
    if (!application.usable)
        return static_cast<int>(CardStatus::noDisplay);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Sablewick"),
                    QString::fromUtf8(message ? message : ""), QMessageBox::Close);
    box.setWindowIcon(appIcon());
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    const CloseOnInterrupt closeOnInterrupt(box);
    box.exec();
    return static_cast<int>(CardStatus::closed);
}

extern "C" __attribute__((visibility("default"))) int sablewickEditCommand(const char* requestText,
                                                                           char** reply) {
    using namespace sablewick;
    if (reply)
        *reply = nullptr;
    const std::optional<CommandRequest> request =
        commandRequestFromJSON(requestText ? requestText : "");
    if (!request)
        return static_cast<int>(CardStatus::badInput);
    const Application application = startApplication();
    if (!application.usable)
        return static_cast<int>(CardStatus::noDisplay);
    CommandDialog dialog(*request);
    const CloseOnInterrupt closeOnInterrupt(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.command().trimmed().isEmpty())
        return static_cast<int>(CardStatus::cancelled);
    CommandRequest answer = *request;
    answer.command = dialog.command().toStdString();
    answer.problem.clear();
    answer.allowFiles = dialog.allowFiles();
    if (reply)
        *reply = mallocCopy(QString::fromStdString(commandRequestJSON(answer).dump(
            -1, ' ', false, nlohmann::json::error_handler_t::replace)));
    return static_cast<int>(CardStatus::closed);
}

extern "C" __attribute__((visibility("default"))) int sablewickShowFailure(const char* message,
                                                                           const char* address) {
    using namespace sablewick;
    const Application application = startApplication();
    if (!application.usable)
        return static_cast<int>(CardStatus::noDisplay);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Sablewick"),
                    QString::fromUtf8(message ? message : ""));
    box.setWindowIcon(appIcon());
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (address && *address)
        box.setInformativeText(
            QStringLiteral("While sending to %1").arg(QString::fromUtf8(address)));
    QPushButton* edit = box.addButton(QStringLiteral("Edit"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Close);
    box.setDefaultButton(edit);
    const CloseOnInterrupt closeOnInterrupt(box);
    box.exec();
    return static_cast<int>(box.clickedButton() == edit ? CardStatus::edit : CardStatus::closed);
}

extern "C" __attribute__((visibility("default"))) int sablewickWatchSending(const char* requestText,
                                                                            int updates) {
    using namespace sablewick;
    const std::optional<SendingRequest> request =
        sendingRequestFromJSON(requestText ? requestText : "");
    if (!request || updates < 0)
        return static_cast<int>(CardStatus::badInput);
    const Application application = startApplication();
    if (!application.usable)
        return static_cast<int>(CardStatus::noDisplay);
    SendingWindow window(*request);
    window.watch(updates);
    const CloseOnInterrupt closeOnInterrupt(window);
    return static_cast<int>(window.exec() == QDialog::Accepted ? CardStatus::closed
                                                               : CardStatus::cancelled);
}

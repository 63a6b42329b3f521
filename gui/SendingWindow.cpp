// SendingWindow.cpp: the request going out, and the end of the run read from a descriptor.
#include "SendingWindow.h"

#include "model/Text.h"

#include "AppIcon.h"
#include "Fonts.h"
#include "MethodBadgeView.h"
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSocketNotifier>
#include <QVBoxLayout>

#include <cerrno>
#include <unistd.h>

namespace sablewick {
namespace {

/// The widest the address line grows before it is elided.
constexpr int addressWidth = 420;

// Both the visible address and its tooltip go through here, so the two can't show format
// characters differently.
QString shownText(const std::string& text) {
    return QString::fromStdString(text::withVisibleFormatCharacters(text));
}

}  // namespace

// Builds the widgets that last as long as the window. The method badge is not among them:
// showRequest makes it, and needs the heading, the row and the address label to exist, so it is
// called last.
SendingWindow::SendingWindow(const SendingRequest& request, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Sending \u2014 Sablewick"));
    setWindowIcon(appIcon());
    auto* column = new QVBoxLayout(this);
    m_heading = new QLabel(this);
    m_heading->setFont(systemFont(13, QFont::DemiBold));
    column->addWidget(m_heading);
    m_requestRow = new QHBoxLayout;
    m_address = new QLabel(this);
    m_address->setFont(codeFont(11, QFont::Normal));
    m_address->setAccessibleName(QStringLiteral("Address"));
    // Left to detect the format itself, a label may render an address that looks like markup as
    // rich text.
    m_address->setTextFormat(Qt::PlainText);
    m_requestRow->addWidget(m_address, 1, Qt::AlignVCenter);
    column->addLayout(m_requestRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_cancel = buttons->button(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    showRequest(request);
}

SendingWindow::~SendingWindow() = default;

void SendingWindow::showRequest(const SendingRequest& request) {
    // The index counts from zero: index 0 with count 2 reads "Sending 1 of 2…".
    m_heading->setText(
        request.count > 1
            ? QStringLiteral("Sending %1 of %2\u2026").arg(request.index + 1).arg(request.count)
            : QStringLiteral("Sending\u2026"));
    // Null on the first call. Later, deleting the old badge also takes it out of the row, so the
    // new one can go in at position 0, before the address.
    delete m_badge;
    m_badge = new MethodBadgeView(
        MethodBadge{request.method.empty() ? "GET" : request.method, true}, this);
    m_requestRow->insertWidget(0, m_badge, 0, Qt::AlignVCenter);
    const QString address = shownText(request.address);
    // Elision measures with the label's own font, so the font has to be set before the first
    // request is shown.
    m_address->setText(m_address->fontMetrics().elidedText(address, Qt::ElideMiddle, addressWidth));
    m_address->setToolTip(address);
}

void SendingWindow::watch(int updates) {
    m_updates = updates;
    m_notifier = std::make_unique<QSocketNotifier>(updates, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readUpdates(); });
}

void SendingWindow::readUpdates() {
    char buffer[4096];
    const ssize_t got = ::read(m_updates, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    // At end of file the descriptor stays readable, so an enabled notifier would keep firing.
    if (got <= 0) {
        // The run is over (or its descriptor failed, which leaves nothing to wait for).
        m_notifier->setEnabled(false);
        accept();
        return;
    }
    m_pending.append(buffer, std::size_t(got));
    // One read may bring several lines or part of one. With "A\nB\nC" pending, end is 3 and from
    // is 2, so "B" is shown, "A" is skipped and "C" waits for its newline.
    const std::size_t end = m_pending.rfind('\n');
    if (end == std::string::npos) {
        return;
    }
    // Only the newest complete line matters: the request going out now.
    const std::size_t before = end == 0 ? std::string::npos : m_pending.rfind('\n', end - 1);
    // A newline at position 0 has nothing before it, and end - 1 would wrap round to a search of
    // the whole text.
    const std::size_t from = before == std::string::npos ? 0 : before + 1;
    const std::string line = m_pending.substr(from, end - from);
    m_pending.erase(0, end + 1);
    // A line that doesn't parse leaves the request on show as it was.
    if (const auto request = sendingRequestFromJSON(line)) {
        showRequest(*request);
    }
}

}  // namespace sablewick

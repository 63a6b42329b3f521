// CommandDialog.cpp: the paste dialog's layout and its Run button's rules.
#include "CommandDialog.h"

#include "actions/SeveralRequests.h"
#include "curl_import/CurlImport.h"
#include "model/Text.h"

#include "AppIcon.h"
#include "Fonts.h"
#include "Palette.h"
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sablewick {

bool looksLikeCurlCommand(QStringView text) {
    const QStringView trimmed = text.trimmed();
    for (const QLatin1String word : {QLatin1String("curl.exe"), QLatin1String("curl")}) {
        if (trimmed.startsWith(word, Qt::CaseInsensitive) &&
            (trimmed.size() == word.size() || trimmed.at(word.size()).isSpace()))
            return true;
    }
    return false;
}

QString clipboardCommand() {
    const QString text = QGuiApplication::clipboard()->text();
    return looksLikeCurlCommand(text) ? text : QString();
}

namespace {

/// How the dialog's own notes are shown: in the window's text colour, or in red
/// as dark as it must be to read.
QString labelStyle(const QPalette& palette, bool problem) {
    const QColor ink = problem ? readableColor(qColor(colors::red(), appearanceOf(palette)),
                                               palette.color(QPalette::Window))
                               : palette.color(QPalette::WindowText);
    return QStringLiteral("color: %1;").arg(ink.name());
}

QString safe(const std::string& text) {
    return QString::fromStdString(text::withVisibleFormatCharacters(text));
}

}  // namespace

CommandDialog::CommandDialog(const QString& prefill, QWidget* parent)
    : CommandDialog(CommandRequest{.command = prefill.toStdString()}, parent) {}

CommandDialog::CommandDialog(const CommandRequest& request, QWidget* parent)
    : QDialog(parent), m_request(request), m_editor(new QPlainTextEdit(this)) {
    const QString prefill = QString::fromStdString(request.command);
    setWindowTitle(QStringLiteral("Run cURL \u2014 Sablewick"));
    setWindowIcon(appIcon());
    auto* column = new QVBoxLayout(this);
    auto* prompt = new QLabel(QStringLiteral("Paste your cURL command"), this);
    prompt->setFont(systemFont(13, QFont::DemiBold));
    prompt->setBuddy(m_editor);
    column->addWidget(prompt);

    m_editor->setFont(codeFont(11, QFont::Normal));
    m_editor->setPlaceholderText(QStringLiteral("curl https://api.example.org/users"));
    m_editor->setTabChangesFocus(true);
    m_editor->setPlainText(prefill);
    m_editor->selectAll();
    const QFontMetrics code(m_editor->font());
    m_editor->setMinimumSize(code.horizontalAdvance(QString(60, QLatin1Char('M'))),
                             code.lineSpacing() * 8);
    column->addWidget(m_editor, 1);

    m_problem = new QLabel(this);
    m_problem->setWordWrap(true);
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_problem->setStyleSheet(labelStyle(palette(), true));
    m_problem->setAccessibleName(QStringLiteral("Problem"));
    m_problem->setVisible(false);
    column->addWidget(m_problem);
    m_notice = new QLabel(this);
    m_notice->setWordWrap(true);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notice->setVisible(false);
    column->addWidget(m_notice);
    m_allowFiles = new QCheckBox(QStringLiteral("Read these files"), this);
    m_allowFiles->setChecked(request.allowFiles);
    m_allowFiles->setVisible(false);
    column->addWidget(m_allowFiles);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_runButton = buttons->addButton(QString::fromStdString(request.actionLabel),
                                     QDialogButtonBox::AcceptRole);
    m_runButton->setDefault(true);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    const auto updateRun = [this] { m_runButton->setEnabled(!command().trimmed().isEmpty()); };
    connect(m_editor, &QPlainTextEdit::textChanged, this, updateRun);
    updateRun();
    // The box takes most keys itself, so the dialog's keys are caught on their way to it.
    m_editor->installEventFilter(this);
    m_editor->setFocus();
    // What is known about a prefilled text shows at once: the last attempt's
    // problem, else what the command would do.
    if (!request.problem.empty())
        showProblem(safe(request.problem));
    else if (!prefill.trimmed().isEmpty())
        present(read());
}

CommandDialog::Reading CommandDialog::read() const {
    Reading reading;
    ImportOptions options;
    options.expandEnvironment = m_request.expandEnvironment;
    const std::string text = command().toStdString();
    const auto parsed = parseCurlCommands(text, options);
    if (!parsed) {
        reading.problem = safe(message(parsed.error()));
        return reading;
    }
    for (const ParsedCurl& request : *parsed) {
        // Without leave none is read: each is named with the option that reads it.
        for (const NamedLocalFile& file : request.files)
            reading.files << safe(file.path + " (" + file.option + ")");
    }
    // Several requests are announced as the command line announces them.
    if (parsed->size() > 1)
        reading.requests = safe(severalRequestsLine(*parsed));
    reading.count = int(parsed->size());
    return reading;
}

void CommandDialog::showProblem(const QString& text) {
    m_problem->setText(text);
    m_problem->setVisible(!text.isEmpty());
}

void CommandDialog::present(const Reading& reading) {
    m_shown = reading;
    showProblem(reading.problem);
    QStringList lines;
    if (!reading.requests.isEmpty())
        lines << reading.requests;
    if (!reading.files.isEmpty()) {
        lines << QStringLiteral("Reads local files, only if you allow it:");
        for (const QString& file : reading.files) lines << QStringLiteral("• ") + file;
    }
    m_notice->setText(lines.join(QLatin1Char('\n')));
    m_notice->setVisible(!lines.isEmpty());
    m_allowFiles->setVisible(!reading.files.isEmpty());
    if (!reading.requests.isEmpty())
        m_runButton->setText(QStringLiteral("%1 %2 Requests")
                                 .arg(QString::fromStdString(m_request.actionLabel))
                                 .arg(reading.count));
    else
        m_runButton->setText(QString::fromStdString(m_request.actionLabel));
}

void CommandDialog::accept() {
    if (command().trimmed().isEmpty())
        return;
    const Reading reading = read();
    // Closes only on what the user has seen: a new problem, new files or more
    // requests are shown first, and the next Run goes ahead.
    if (!reading.problem.isEmpty() || reading != m_shown || m_problem->isVisible()) {
        present(reading);
        if (!reading.problem.isEmpty() || !reading.files.isEmpty() || !reading.requests.isEmpty())
            return;
    }
    QDialog::accept();
}

bool CommandDialog::allowFiles() const {
    return m_shown.files.isEmpty() ? m_request.allowFiles : m_allowFiles->isChecked();
}

bool CommandDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_editor || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool control = key->modifiers() & Qt::ControlModifier;
    // A held key repeats: only its first press runs, so a dialog shown again after a
    // failure isn't accepted by the same keys.
    if (control && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        if (key->isAutoRepeat())
            return true;
        if (m_runButton->isEnabled())
            accept();  // stays open when the command can't run
        return true;
    }
    if (control && (key->key() == Qt::Key_W || key->key() == Qt::Key_Q)) {
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QString CommandDialog::command() const {
    return m_editor->toPlainText();
}

}  // namespace sablewick

// CommandDialog.cpp: the paste dialog's layout and its Run button's rules.
#include "CommandDialog.h"

#include "AppIcon.h"
#include "Fonts.h"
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

CommandDialog::CommandDialog(const QString& prefill, QWidget* parent)
    : QDialog(parent), m_editor(new QPlainTextEdit(this)) {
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

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_runButton = buttons->addButton(QStringLiteral("Run"), QDialogButtonBox::AcceptRole);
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
}

bool CommandDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_editor || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool control = key->modifiers() & Qt::ControlModifier;
    if (control && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        if (m_runButton->isEnabled())
            accept();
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

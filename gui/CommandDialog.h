// CommandDialog.h: "Paste your cURL command", the desktop form of the terminal prompt.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringView>

class QPlainTextEdit;
class QPushButton;

namespace sablewick {

/// Whether `text` reads as a curl command: after leading blanks, the word `curl`
/// (or `curl.exe`, any case) on its own. What the paste dialog takes from the
/// clipboard unasked; anything else stays there.
bool looksLikeCurlCommand(QStringView text);

/// A modal dialog asking for a cURL command: the prompt, a text box in the code
/// font (prefilled with `prefill`, all of it selected so that a paste replaces
/// it), Cancel and Run. Run is enabled while the box holds more than blanks, and
/// Ctrl+Return presses it (Return starts a new line, as in a terminal paste).
/// Escape, Ctrl+W and Ctrl+Q cancel.
class CommandDialog : public QDialog {
  public:
    explicit CommandDialog(const QString& prefill, QWidget* parent = nullptr);

    /// The text of the box, as typed.
    QString command() const;
    QPlainTextEdit* editor() const { return m_editor; }
    QPushButton* runButton() const { return m_runButton; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPlainTextEdit* m_editor;
    QPushButton* m_runButton;
};

/// The clipboard's text when it holds a curl command, else nothing.
QString clipboardCommand();

}  // namespace sablewick

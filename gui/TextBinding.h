// TextBinding.h: a text value owned by an enclosing view and shared two ways with an editor.
#pragma once

#include <QObject>
#include <QString>

namespace sablewick {

/// The owner's text. Editors read it, write user edits into it, and follow
/// changes made from outside through `changed`.
class TextBinding : public QObject {
    Q_OBJECT
  public:
    explicit TextBinding(QString text = {}, QObject* parent = nullptr)
        : QObject(parent), m_text(std::move(text)) {}

    const QString& get() const { return m_text; }
    /// Replaces the value and emits `changed`, also when the text is the same:
    /// an owner that re-renders hands its value over again, and the editor
    /// decides whether anything needs redoing.
    void set(const QString& text) {
        m_text = text;
        emit changed();
    }

  signals:
    void changed();

  private:
    QString m_text;
};

}  // namespace sablewick

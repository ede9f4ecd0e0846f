#pragma once

#include <QPlainTextEdit>

class QMimeData;

// The To, Cc and Bcc field of the e-mail editor: a memo kept to one line. Pasted lines of
// addresses become one line with blanks between them, Enter is swallowed and the keys that move
// between lines do nothing. The form's handlers connect to KeyDown, KeyPress and Change, which
// are raised before the field applies its own rules.
class TBXOVEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TBXOVEdit(QWidget* parent = nullptr);

    [[nodiscard]] QString Text() const { return toPlainText(); }
    void SetText(const QString& text);

    // The text with every CR LF, then every other line break left, turned into one blank.
    [[nodiscard]] static QString OneLine(const QString& text);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    // Before the field handles a key; a handler that sets `Key` to 0 swallows it.
    void KeyDown(int& Key, Qt::KeyboardModifiers Shift);
    // Before a typed character goes in (never for CR and LF); setting `Key` to a null character
    // swallows it, another character replaces it.
    void KeyPress(QChar& Key);
    // The text changed; raised before the field folds line breaks into blanks.
    void Change();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Raises Change, then turns line breaks that got in some other way into blanks.
    void foldLineBreaks();
    void typeCharacters(QKeyEvent* event);

    bool m_reentry = false;
};

#pragma once

#include <QDialog>
#include <QMainWindow>

class QLineEdit;

// Base of the program's ordinary resizable windows. Windows are designed for 96 dots per inch;
// on another logical resolution FormCreate enlarges (or reduces) the design size once and makes
// it the minimum. Layouts keep the controls in place, so only the window itself is scaled.
class TFrmGeneric : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrmGeneric(QWidget* AOwner = nullptr);

    // The size given by the rescaling; 0 until it ran (and always on a 96-dpi screen).
    int ScaledWidth = 0;
    int ScaledHeight = 0;

    // Descendants call it at the end of their constructor, once the design size is set; a window
    // that did not is rescaled before it is first shown. Runs once.
    void FormCreate();

    // Shows the window modally, like a dialog's open(): the rest of the program takes no input
    // until it closes. Returns at once; `finished` follows the close.
    void OpenModal();
    // As OpenModal, but returns once the window has closed, like a dialog's exec(): only for a
    // routine that must answer at once (a service that returns the user's choice).
    void ExecModal();

signals:
    // A window shown by OpenModal or ExecModal was closed.
    void finished();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool m_created = false;
    bool m_madeOnce = false;   // its native window was made at least once
    bool m_modal = false;      // shown by OpenModal and not closed since
    bool m_modalClosing = false;   // its close was accepted; `finished` follows once it is hidden
};

// Base of the program's modal dialogs: owned by (and kept above) the window of its owner,
// centred on the screen (or over its owner's window), not resizable once shown.
class TFrmGenericDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFrmGenericDialog(QWidget* AOwner = nullptr);

    // Where the dialog opens: the centre of its screen, or over the window of its owner (a question
    // about that window), whole on the screen either way.
    enum class TPosition { ScreenCenter, OwnerFormCenter };
    TPosition Position = TPosition::ScreenCenter;

    // The mouse-down handler of masked fields: the caret goes after the text.
    void MaskEditMouseDown(QLineEdit* Sender);
    // Binds MaskEditMouseDown to every mouse press on `edit`, after the field placed its caret.
    void AssignMaskEditMouseDown(QLineEdit* edit);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_placed = false;
};

// Puts the caret of a (masked) field after its text without surrounding blanks, or at the start
// when only a mask separator shows.
void PlaceMaskEditCaret(QLineEdit* edit);

// Sets ScreenPixelsPerInch, ScaleNum and ScaleDen from the primary screen. Qt already scales for
// high-density screens, so its logical resolution is 96 wherever it does, and the rule only adds
// what Qt leaves (a desktop set to another logical resolution).
void InitScreenScale();

#pragma once

#include "AppServices.h"
#include "Errors.h"
#include "FormGeneric.h"

class QPlainTextEdit;
class QPushButton;

// The whole source of a message, as plain text, never rendered. With `AppWindow` the window stands
// on its own (its own taskbar entry, no parent); otherwise it belongs to its owner's window.
class TFrmViewRawEMail : public TFrmGeneric {
    Q_OBJECT
public:
    enum class TTaskbar { Owner, AppWindow };

    // `Text` is the source in Windows-1252 bytes.
    TFrmViewRawEMail(const AnsiString& Text, QWidget* AOwner, TTaskbar Taskbar);

    QPlainTextEdit* edMsg = nullptr;
    QPushButton* btEsci = nullptr;

    // What the memo shows for a source: every byte through the Windows-1252 table, NULs as a
    // visible mark so that nothing after them is lost.
    [[nodiscard]] static QString ShownText(const AnsiString& Text);
};

// The window as the registry of services offers it.
class TMsgSourceViewerService : public orv::services::IMsgSourceViewer {
public:
    void ShowMsgSource(const AnsiString& text, QWidget* owner) override;
};

/*
 * Shows the raw source of a message in a read-only, fixed-width text window. The constructor
 * builds the window and fills it with the result of ShownText, which converts the stored bytes to
 * displayable Unicode. TMsgSourceViewerService opens it as an independent window that deletes
 * itself when closed.
 */
#include "FormViewRawEMail.h"

#include "NamedControls.h"
#include "TextQt.h"

#include <QKeySequence>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

// With AppWindow the owner is dropped and the window gets no parent, so nothing else deletes it:
// whoever creates it that way must arrange for its lifetime.
TFrmViewRawEMail::TFrmViewRawEMail(const AnsiString& Text, QWidget* AOwner, TTaskbar Taskbar)
    : TFrmGeneric(Taskbar == TTaskbar::AppWindow ? nullptr : AOwner)
{
    setObjectName(QStringLiteral("FrmViewRawEMail"));
    setWindowTitle(QStringLiteral("Visualizza e-mail"));

    auto* central = new QWidget(this);
    edMsg = new QPlainTextEdit(central);
    edMsg->setObjectName(QStringLiteral("edMsg"));
    edMsg->setReadOnly(true);
    edMsg->setLineWrapMode(QPlainTextEdit::NoWrap);
    edMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edMsg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab would otherwise be taken by the text control; here it moves on to the Esci button.
    edMsg->setTabChangesFocus(true);
    // Read-only, yet the keyboard moves and selects in it.
    edMsg->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    QFont fixed = edMsg->font();
    fixed.setFamily(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::Monospace);
    edMsg->setFont(fixed);
    btEsci = orv::ui::namedButton(central, "btEsci", QStringLiteral("&Esci"));

    auto* layout = new QVBoxLayout(central);
    layout->addWidget(edMsg, 1);
    layout->addLayout(orv::ui::buttonRow({}, {btEsci}));
    setCentralWidget(central);
    setTabOrder(edMsg, btEsci);
    resize(640, 480);

    edMsg->setPlainText(ShownText(Text));
    edMsg->setFocus();

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Window scope lets Escape close the viewer whichever of its controls has the focus.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &TFrmViewRawEMail::close);
    connect(btEsci, &QPushButton::clicked, this, &TFrmViewRawEMail::close);
    FormCreate();
}

QString TFrmViewRawEMail::ShownText(const AnsiString& Text)
{
    // The bytes A, NUL, B come out as three characters, A, U+2400, B, so the length and the
    // positions of the rest do not change.
    QString shown = orv::text::fromWin1252(Text);
    // A text document would treat NUL as an ordinary character, yet some fonts and the clipboard
    // end a text there; the visible symbol for NUL keeps the rest of the source readable.
    shown.replace(QChar(u'\0'), QChar(u'\u2400'));
    return shown;
}

void TMsgSourceViewerService::ShowMsgSource(const AnsiString& text, QWidget* owner)
{
    // The window is not modal: show() returns at once and no pointer is kept, so WA_DeleteOnClose
    // is what frees it.
    auto* viewer = new TFrmViewRawEMail(text, owner, TFrmViewRawEMail::TTaskbar::AppWindow);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->show();
}

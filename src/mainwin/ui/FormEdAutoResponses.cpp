/*
 * Edits one automatic-response rule and puts it into the given list when the user confirms. The
 * constructor creates the controls for the e-mail, fax and SMS kinds together, and FormCreate()
 * then loads the rule or the defaults. applyVisibility() shows what suits the kind and reply type.
 * The reply subject, the e-mail reply text and the sent folder live in members changed by the
 * button handlers, not in editable controls. FormCloseQuery() converts, checks and stores the
 * input, while two change flags decide whether reject() asks before discarding it.
 */
#include "FormEdAutoResponses.h"

#include "Accounts.h"
#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "BFSMsg.h"
#include "BXRadioGroup.h"
#include "FolderTree.h"
#include "Folders.h"
#include "FormDlSpostaMsg.h"
#include "HourglassCursor.h"
#include "NamedControls.h"
#include "RoutingEditors.h"
#include "SharedHelpers.h"
#include "TemplateEditor.h"
#include "TextQt.h"
#include "ToolBarIcons.h"
#include "TypedText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

using orv::routing::TReplyType;
using orv::text::fromWin1252;
using orv::text::toWin1252;

// Given to the edits when they are built and again to typedLine() at OK, so that typing and
// checking use the same limit.
constexpr int maxFilter = 100;
// Enforced at OK, because QPlainTextEdit has no maximum length of its own.
constexpr int maxSmsReply = 160;
// OggettoRisposta holds 255 characters.
constexpr int maxReplySubject = 255;
// The HTML editor's automatic-reply mode.
constexpr int editKindAutoResponse = 7;

QLabel* helpLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

TFrmEdAutoResponses::TFrmEdAutoResponses(QWidget* AOwner, const TAutoResponseEditRequest& request,
                                         TArAutoResponses& rules, int& rowIndex, TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_conn(conn), m_request(request), m_rules(rules), m_rowIndex(rowIndex)
{
    setObjectName(QStringLiteral("FrmEdAutoResponses"));

    edAbilita = orv::ui::namedCheckBox(this, "edAbilita", QStringLiteral("A&bilita"));
    // A new rule starts enabled; FormCreate() replaces this with the stored state when editing.
    edAbilita->setChecked(true);
    // The position of each button has a meaning: 0 is reply, 1 forward and 2 forward by e-mail.
    // replyType() and FormCreate() use these numbers, so the order must not change.
    edTipoRisposta = new TBXRadioGroup(
        QStringLiteral(" Tipo "),
        {QStringLiteral("&risposta"), QStringLiteral("&inoltro"), QStringLiteral("i&noltra per e-mail")}, this);
    edTipoRisposta->setObjectName(QStringLiteral("edTipoRisposta"));
    edMsgFrom = orv::ui::typedLineEdit(this, "edMsgFrom", maxFilter);
    lbMsgFrom = orv::ui::buddyLabel(this, QStringLiteral("Mitt&ente"), edMsgFrom);
    lbMsgFrom->setObjectName(QStringLiteral("lbMsgFrom"));
    lbMsgFromHelp1 = helpLabel(this, "lbMsgFromHelp1", QStringLiteral("per invertire la condizione far iniziare il testo con _NOT_"));
    lbMsgFromHelp2 = helpLabel(this, "lbMsgFromHelp2", QStringLiteral("inoltre è possibile inserire più mittenti separati da ;"));
    edMsgSubject = orv::ui::typedLineEdit(this, "edMsgSubject", maxFilter);
    lbMsgSubject = orv::ui::buddyLabel(this, QStringLiteral("&Oggetto"), edMsgSubject);
    lbMsgSubject->setObjectName(QStringLiteral("lbMsgSubject"));
    lbMsgSubjectHelp =
        helpLabel(this, "lbMsgSubjectHelp", QStringLiteral("per invertire la condizione far iniziare il testo con _NOT_"));
    btTestoRisposta = orv::ui::namedButton(this, "btTestoRisposta", QStringLiteral("Oggetto e &testo risposta"));
    edTestoRispostaSMS = new QPlainTextEdit(this);
    edTestoRispostaSMS->setObjectName(QStringLiteral("edTestoRispostaSMS"));
    // Tab moves to the next control instead of entering a tab character, which keeps the order set
    // below usable from the keyboard.
    edTestoRispostaSMS->setTabChangesFocus(true);
    edTestoRispostaSMS->setMinimumHeight(60);
    lbTestoRispostaSMS = orv::ui::buddyLabel(this, QStringLiteral("Ris&posta"), edTestoRispostaSMS);
    lbTestoRispostaSMS->setObjectName(QStringLiteral("lbTestoRispostaSMS"));
    edInoltraTo = orv::ui::typedLineEdit(this, "edInoltraTo", 0);
    lbInoltraTo = orv::ui::buddyLabel(this, QStringLiteral("Ino&ltra a"), edInoltraTo);
    lbInoltraTo->setObjectName(QStringLiteral("lbInoltraTo"));
    lbInoltraToHelp = helpLabel(this, "lbInoltraToHelp", QStringLiteral("Inserire uno o più destinatari separati da ;"));
    edSplitMsg = orv::ui::namedCheckBox(this, "edSplitMsg", QStringLiteral("&Messaggi separati per ogni destinatario"));
    edFwdInSubject = orv::ui::namedCheckBox(this, "edFwdInSubject",
                                            QStringLiteral("Aggiungi \"inoltrata &da...\" nell'oggetto"));
    edNoResent = orv::ui::namedCheckBox(this, "edNoResent", QStringLiteral("Non mantenere destinatario ori&ginale"));
    edNoSenderOrig = orv::ui::namedCheckBox(this, "edNoSenderOrig", QStringLiteral("Non mantenere mittente originale"));
    edAccountEMailSend = new QComboBox(this);
    edAccountEMailSend->setObjectName(QStringLiteral("edAccountEMailSend"));
    edAccountEMailSend->setMinimumWidth(260);
    lbAccountEMailSend = orv::ui::buddyLabel(this, QStringLiteral("Acco&unt e-mail mittente"), edAccountEMailSend);
    lbAccountEMailSend->setObjectName(QStringLiteral("lbAccountEMailSend"));
    edCartellaSent = orv::ui::typedLineEdit(this, "edCartellaSent", 0);
    // The path just mirrors m_sentFolder, which changes through the two buttons beside it; typed
    // text would have no folder ID behind it.
    edCartellaSent->setReadOnly(true);
    edCartellaSent->setMinimumWidth(240);
    lbCartellaSent = orv::ui::buddyLabel(this, QStringLiteral("&Sposta e-mail inviate in"), edCartellaSent);
    lbCartellaSent->setObjectName(QStringLiteral("lbCartellaSent"));
    btCartellaSent = orv::ui::namedButton(this, "btCartellaSent", QString());
    btCartellaSent->setIcon(orv::ui::StandardIcon(QStyle::SP_DirOpenIcon, this));
    btCartellaSent->setToolTip(QStringLiteral("Sfoglia"));
    btCartellaSent->setAccessibleName(QStringLiteral("Sfoglia"));
    btCartellaDefault = orv::ui::namedButton(this, "btCartellaDefault", QString());
    btCartellaDefault->setIcon(orv::ui::StandardIcon(QStyle::SP_DialogResetButton, this));
    btCartellaDefault->setToolTip(QStringLiteral("Ripristina default"));
    btCartellaDefault->setAccessibleName(QStringLiteral("Ripristina default"));
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setAutoDefault(true);
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* grid = new QGridLayout;
    // `row` is advanced by the last widget of a line: a label uses `row` and its field `row++`, so
    // the two share a line.
    int row = 0;
    grid->addWidget(lbMsgFrom, row, 0);
    grid->addWidget(edMsgFrom, row++, 1);
    grid->addWidget(lbMsgFromHelp1, row++, 1);
    grid->addWidget(lbMsgFromHelp2, row++, 1);
    grid->addWidget(lbMsgSubject, row, 0);
    grid->addWidget(edMsgSubject, row++, 1);
    grid->addWidget(lbMsgSubjectHelp, row++, 1);
    grid->addWidget(btTestoRisposta, row++, 1, Qt::AlignLeft);
    grid->addWidget(lbTestoRispostaSMS, row, 0, Qt::AlignTop);
    grid->addWidget(edTestoRispostaSMS, row++, 1);
    grid->addWidget(lbInoltraTo, row, 0);
    grid->addWidget(edInoltraTo, row++, 1);
    grid->addWidget(lbInoltraToHelp, row++, 1);
    grid->addWidget(edSplitMsg, row++, 1);
    grid->addWidget(edFwdInSubject, row++, 1);
    grid->addWidget(edNoResent, row++, 1);
    grid->addWidget(edNoSenderOrig, row++, 1);
    grid->addWidget(lbAccountEMailSend, row, 0);
    grid->addWidget(edAccountEMailSend, row++, 1);
    auto* sent = new QHBoxLayout;
    sent->addWidget(edCartellaSent, 1);
    sent->addWidget(btCartellaSent);
    sent->addWidget(btCartellaDefault);
    // Spans both columns and has a line to itself, because FormCreate() may append the whole path
    // of the default folder to this label.
    grid->addWidget(lbCartellaSent, row++, 0, 1, 2);
    grid->addLayout(sent, row++, 1);
    grid->setColumnStretch(1, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(edAbilita, 0, Qt::AlignTop);
    top->addWidget(edTipoRisposta, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(orv::ui::buttonRow({}, {btConferma, btAnnulla}));
    orv::ui::tabOrder({edAbilita, edTipoRisposta->Button(0), edTipoRisposta->Button(1), edTipoRisposta->Button(2),
                       edMsgFrom, edMsgSubject, btTestoRisposta, edTestoRispostaSMS, edInoltraTo, edSplitMsg,
                       edFwdInSubject, edNoResent, edNoSenderOrig, edAccountEMailSend, edCartellaSent, btCartellaSent,
                       btCartellaDefault, btConferma, btAnnulla});

    // clicked comes from the user and not from setChecked(), so loading a rule does not mark it as
    // changed. The same holds for the other boxes.
    connect(edAbilita, &QCheckBox::clicked, this, [this] { m_modified = true; });
    for (int i = 0; i < edTipoRisposta->Count(); ++i)
        connect(edTipoRisposta->Button(i), &QRadioButton::clicked, this, [this] { edTipoRispostaClick(); });
    // Apart from the reply type, this is the one control whose state is an input of the
    // visibility, so it also refreshes the form.
    connect(edNoResent, &QCheckBox::clicked, this, [this] {
        m_modified = true;
        applyVisibility();
    });
    for (QCheckBox* box : {edSplitMsg, edFwdInSubject, edNoSenderOrig})
        connect(box, &QCheckBox::clicked, this, [this] { m_modified = true; });
    connect(edAccountEMailSend, &QComboBox::activated, this, [this] { m_modified = true; });
    // textEdited is not emitted by setText(), unlike textChanged of the SMS edit below, which also
    // fires when FormCreate() loads a stored text.
    for (QLineEdit* edit : {edMsgFrom, edMsgSubject, edInoltraTo})
        connect(edit, &QLineEdit::textEdited, this, [this] { m_textEdited = true; });
    connect(edTestoRispostaSMS, &QPlainTextEdit::textChanged, this, [this] { m_textEdited = true; });
    connect(btTestoRisposta, &QPushButton::clicked, this, orv::ui::guarded([this] { btTestoRispostaClick(); }));
    connect(btCartellaSent, &QPushButton::clicked, this, orv::ui::guarded([this] { btCartellaSentClick(); }));
    connect(btCartellaDefault, &QPushButton::clicked, this, [this] { btCartellaDefaultClick(); });
    connect(btConferma, &QPushButton::clicked, this, [this] {
        if (orv::ui::runGuarded([this] { return FormCloseQuery(); }))
            accept();
    });
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmEdAutoResponses::reject);

    // Comes last, since it needs the controls and leaves the change flags cleared after the
    // signals caused by loading.
    FormCreate();
}

void TFrmEdAutoResponses::FormCreate()
{
    const HourglassCursor busy;
    const char kind = m_request.Kind;
    // The combo box and m_accounts are cleared and filled together, because the combo index later
    // selects the account in m_accounts. For an e-mail rule both stay empty.
    edAccountEMailSend->clear();
    m_accounts.clear();
    QString caption = QStringLiteral("Risposte automatiche:");
    if (kind == AccountKindFax || kind == AccountKindSMS) {
        if (kind == AccountKindFax) {
            caption = QStringLiteral("Inoltro automatico fax per e-mail:");
        } else {
            lbMsgSubject->setText(QStringLiteral("C&ontenuto"));
            lbCartellaSent->setText(QStringLiteral("&Sposta messaggi inviati in"));
        }
        m_accounts = orv::routing::SendingAccounts(m_conn, m_request.AccountFolder);
        for (const TArAccountEle& account : m_accounts)
            edAccountEMailSend->addItem(fromWin1252(orv::routing::SendingAccountText(account)));
        // Qt makes the first item added to an empty combo box current. Removing that selection
        // forces a deliberate choice instead of quietly proposing the first account.
        edAccountEMailSend->setCurrentIndex(-1);
    }
    if (m_request.AccountFolder > 0) {
        // The account's own sent folder, kept to recognise it when the user picks it. The path is
        // appended to the label's present text, so this must follow the SMS wording set above; a
        // result that is not positive is stored as 0.
        m_defaultSent = GetSubFolderOfKind(m_conn, m_request.AccountFolder, FolderKindSent);
        if (m_defaultSent > 0)
            lbCartellaSent->setText(lbCartellaSent->text() + QStringLiteral(" (default: ") +
                                    fromWin1252(GetFolderPath(m_conn, m_defaultSent)) + QStringLiteral(")"));
        else
            m_defaultSent = 0;
    }

    // Editing needs a row that exists: with three rules, row 2 is loaded, while row 3 opens the
    // form as an insertion with default texts.
    const bool editing = m_request.Edit && m_rowIndex >= 0 && static_cast<std::size_t>(m_rowIndex) < m_rules.size();
    setWindowTitle(caption + (editing ? QStringLiteral(" modifica") : QStringLiteral(" inserimento")));
    if (editing) {
        const TAutoResponse& rule = m_rules[static_cast<std::size_t>(m_rowIndex)];
        edAbilita->setChecked(rule.Enabled);
        // 'I' marks a forward and other values count as a reply. The third type has no letter here
        // and is worked out below from the sending account.
        int type = rule.TipoRisposta == 'I' ? 1 : 0;
        m_subject = rule.OggettoRisposta;
        m_text = rule.TestoRisposta;
        edMsgFrom->setText(fromWin1252(rule.MsgFrom));
        edMsgSubject->setText(fromWin1252(rule.MsgSubject));
        edInoltraTo->setText(fromWin1252(rule.InoltraTo));
        edSplitMsg->setChecked(rule.SplitMsg);
        edFwdInSubject->setChecked(rule.ForwarderInSubject);
        edNoResent->setChecked(rule.NoResent);
        edNoSenderOrig->setChecked(rule.NoSenderOrig);
        // An SMS reply has no subject and its text is edited in the form itself, not through the
        // template editor.
        if (kind == AccountKindSMS) {
            m_subject.clear();
            edTestoRispostaSMS->setPlainText(fromWin1252(rule.TestoRisposta));
        }
        // A forward with a stored sending account is a forward by e-mail: 'I' with account 5 goes
        // from 1 to 2, and with account 0 it stays 1. If account 5 is not among those offered, the
        // type still becomes 2 but the combo box shows no selection.
        if (kind != AccountKindEMail && rule.IDAccountEMailSend > 0) {
            for (std::size_t i = 0; i < m_accounts.size(); ++i)
                if (m_accounts[i].ID == rule.IDAccountEMailSend)
                    edAccountEMailSend->setCurrentIndex(static_cast<int>(i));
            if (type == 1)
                type = 2;
        }
        edTipoRisposta->SetItemIndex(type);
        // A sent folder deleted meanwhile shows an empty path; OK then keeps the account's own.
        m_sentFolder = rule.IDCartellaSent > 0 && readFolderRow(m_conn, rule.IDCartellaSent) ? rule.IDCartellaSent : 0;
    } else {
        edTipoRisposta->SetItemIndex(0);
        m_subject = orv::routing::DefaultReplySubject;
        m_text = orv::routing::DefaultReplyText;
    }
    // Overrides whatever was loaded, because a fax can just be forwarded by e-mail; replyType()
    // gives the same answer without looking at the group.
    if (kind == AccountKindFax)
        edTipoRisposta->SetItemIndex(2);
    // Both calls read state set above, the sent folder here and the type and edNoResent in the
    // next, so they must follow the loading.
    showSentFolder();
    applyVisibility();
    // The reply text cannot be opened when no template editor is registered.
    btTestoRisposta->setEnabled(orv::templates::templateEditor() != nullptr);
    edNoSenderOrig->setToolTip(QStringLiteral("Per quei server SMTP che non consentono l'invio da indirizzi e-mail "
                                              "differenti da quello con cui ci si connette\n(il mittente originale "
                                              "sarà comunque messo all'inizio dell'oggetto)"));
    edMsgFrom->setFocus();
    // Loading an SMS text sets m_textEdited through textChanged. Without this reset, closing an
    // untouched form would ask whether to discard changes.
    m_modified = false;
    m_textEdited = false;
}

TReplyType TFrmEdAutoResponses::replyType() const
{
    // The group is not consulted for a fax. For the other kinds, an index that is neither 1 nor 2,
    // including -1 for no selection, counts as a reply.
    if (m_request.Kind == AccountKindFax)
        return TReplyType::ForwardByEMail;
    const int index = edTipoRisposta->ItemIndex();
    return index == 1 ? TReplyType::Forward : index == 2 ? TReplyType::ForwardByEMail : TReplyType::Reply;
}

void TFrmEdAutoResponses::applyVisibility()
{
    // Calculated from the kind, the reply type and edNoResent, the same three inputs used at OK,
    // so the checks agree with what is shown. Hiding a control does not clear it, so its value
    // returns if the user switches back.
    const orv::routing::TAutoResponseView v =
        orv::routing::AutoResponseVisibility(m_request.Kind, replyType(), edNoResent->isChecked());
    edTipoRisposta->setVisible(v.TypeGroup);
    edTipoRisposta->Button(2)->setEnabled(v.ForwardByEMailEnabled);
    for (QWidget* w : std::initializer_list<QWidget*>{lbMsgSubject, edMsgSubject, lbMsgSubjectHelp})
        w->setVisible(v.Subject);
    btTestoRisposta->setVisible(v.ReplyButton);
    lbTestoRispostaSMS->setVisible(v.SmsReply);
    edTestoRispostaSMS->setVisible(v.SmsReply);
    for (QWidget* w : std::initializer_list<QWidget*>{lbInoltraTo, edInoltraTo, lbInoltraToHelp})
        w->setVisible(v.InoltraTo);
    edSplitMsg->setVisible(v.SplitMsg);
    edFwdInSubject->setVisible(v.FwdInSubject);
    edNoResent->setVisible(v.NoResent);
    edNoSenderOrig->setVisible(v.NoSenderOrig);
    lbAccountEMailSend->setVisible(v.SendingAccount);
    edAccountEMailSend->setVisible(v.SendingAccount);
}

void TFrmEdAutoResponses::edTipoRispostaClick()
{
    // A rule loaded as a forward may have no reply text, so changing it to a reply supplies the
    // defaults. Just the empty parts are filled: a subject or text already written survives
    // switching between the types.
    if (m_request.Kind == AccountKindEMail && replyType() == TReplyType::Reply) {
        if (m_subject.empty())
            m_subject = orv::routing::DefaultReplySubject;
        if (m_text.empty())
            m_text = orv::routing::DefaultReplyText;
    }
    applyVisibility();
    m_modified = true;
}

void TFrmEdAutoResponses::btTestoRispostaClick()
{
    ITemplateEditor* editor = orv::templates::templateEditor();
    if (!editor)
        return;
    // The message is a carrier for the editor: subject and body go in through it and the edited
    // values come back in the result. The character set is stated because m_text holds
    // Windows-1252.
    TBFSMsg msg;
    msg.MsgTipo = "P";
    msg.MsgSubject = m_subject;
    msg.CharSet = "Windows-1252";
    msg.MsgRawBody = orv::routing::AutoResponseEditorBody(m_text);
    const std::optional<TTemplateEditorResult> result =
        editor->EditTemplate(editKindAutoResponse, msg, "Oggetto e testo risposta", this);
    // Leaving the editor without a result keeps the subject, the text and the change flag as they
    // were.
    if (!result)
        return;
    m_text = result->TextBody;
    m_modified = true;
    AnsiString refusal;
    // The editor returns the subject in UTF-8, while the rule stores Windows-1252 with at most 255
    // characters; an empty optional means that it did not pass, with the reason in `refusal`.
    const auto subject = orv::ui::typedLine(QString::fromUtf8(result->SubjectUtf8), QStringLiteral("Oggetto risposta"),
                                            maxReplySubject, refusal);
    if (!subject) {
        // The text is taken; the subject stays as it was, so nothing typed there turns into '?'.
        AppMessageBox(refusal, MsgBoxFlags::Error, this);
        return;
    }
    m_subject = *subject;
}

void TFrmEdAutoResponses::showSentFolder()
{
    // An empty path stands for 0, the account's default folder, whose path is in the label when it
    // is known.
    edCartellaSent->setText(m_sentFolder > 0 ? fromWin1252(GetFolderPath(m_conn, m_sentFolder)) : QString());
}

void TFrmEdAutoResponses::btCartellaSentClick()
{
    // Opens on the folder in use, falling back to the account's default. If both are 0, the picker
    // starts without a folder to select.
    const std::int32_t shown = m_sentFolder > 0 ? m_sentFolder : m_defaultSent;
    // The picker has no source folder: choosing the account's own sent folder is how the user goes
    // back to it.
    TFrmDlSpostaMsg picker(orv::routing::TMoveMode::Move, this, shown, 0, m_conn);
    // Must follow the construction, which sets the title of an ordinary move.
    picker.setWindowTitle(QStringLiteral("Sposta e-mail inviate in"));
    picker.HideUsers();
    if (picker.exec() != QDialog::Accepted || picker.ChosenFolders.empty())
        return;
    const std::int32_t chosen = picker.ChosenFolders.front();
    // The default is stored as 0 and not by its ID: with default folder 12, picking 12 stores 0
    // and picking 30 stores 30.
    m_sentFolder = chosen == m_defaultSent ? 0 : chosen;
    showSentFolder();
    m_modified = true;
}

void TFrmEdAutoResponses::btCartellaDefaultClick()
{
    // Resetting a folder that is already the default is not a change, so it does not cause the
    // question on cancel.
    if (m_sentFolder != 0)
        m_modified = true;
    m_sentFolder = 0;
    showSentFolder();
}

bool TFrmEdAutoResponses::FormCloseQuery()
{
    const char kind = m_request.Kind;
    // Taken afresh from the controls, as it decides below which values are read and where the
    // focus goes.
    const orv::routing::TAutoResponseView view =
        orv::routing::AutoResponseVisibility(kind, replyType(), edNoResent->isChecked());
    AnsiString refusal;
    std::optional<AnsiString> from, subject, recipients, smsText;
    QWidget* focus = nullptr;
    // The chain stops at the first refused field, so one message is shown and `focus` names its
    // control. The optionals after that field stay empty, which is why they are dereferenced
    // further down, once `focus` is known to be null and the four conversions have succeeded.
    if (!(from = orv::ui::typedLine(edMsgFrom->text(), QStringLiteral("Mittente"), maxFilter, refusal)))
        focus = edMsgFrom;
    else if (!(subject = orv::ui::typedLine(edMsgSubject->text(),
                                            kind == AccountKindSMS ? QStringLiteral("Contenuto") : QStringLiteral("Oggetto"),
                                            maxFilter, refusal)))
        focus = edMsgSubject;
    else if (!(recipients = orv::ui::typedLine(edInoltraTo->text(), QStringLiteral("Inoltra a"), 65535, refusal)))
        focus = edInoltraTo;
    else if (!(smsText = view.SmsReply ? orv::ui::typedText(edTestoRispostaSMS->toPlainText(),
                                                              QStringLiteral("Risposta"), maxSmsReply, refusal)
                                       : std::optional<AnsiString>(AnsiString())))
        focus = edTestoRispostaSMS;
    if (focus) {
        AppMessageBox(refusal, MsgBoxFlags::Error, this);
        focus->setFocus();
        return false;
    }

    orv::routing::TAutoResponseInput input;
    input.Kind = kind;
    input.Enabled = edAbilita->isChecked();
    input.Type = replyType();
    input.MsgFrom = *from;
    // A subject filter that is hidden for this kind is dropped, so the rule does not carry a
    // condition that the user cannot see.
    input.MsgSubject = view.Subject ? *subject : AnsiString();
    input.InoltraTo = *recipients;
    // Trimmed in the input alone; m_subject keeps its spaces if the check fails and the form stays
    // open.
    input.OggettoRisposta = orv::chars::trim(m_subject);
    // An SMS takes its text from the edit converted above, the other kinds take what the template
    // editor last returned.
    input.TestoRisposta = kind == AccountKindSMS ? *smsText : m_text;
    input.View = view;
    input.SplitMsg = edSplitMsg->isChecked();
    input.FwdInSubject = edFwdInSubject->isChecked();
    input.NoResent = edNoResent->isChecked();
    input.NoSenderOrig = edNoSenderOrig->isChecked();
    input.IDCartellaSent = m_sentFolder;
    const int account = edAccountEMailSend->currentIndex();
    // No selection gives account 0, which leaves the decision to CheckAutoResponse(). With
    // accounts 4 and 9 offered, index 1 gives 9.
    input.SendingAccount =
        account >= 0 && static_cast<std::size_t>(account) < m_accounts.size() ? m_accounts[static_cast<std::size_t>(account)].ID : 0;

    // The check puts its questions through this callback, so it needs no window of its own. An
    // answer other than Yes is reported as false.
    const orv::routing::TAutoResponseOutcome outcome =
        orv::routing::CheckAutoResponse(m_conn, input, [this](const AnsiString& question) {
            return AppMessageBox(question, MsgBoxFlags::YesNo, this) == MsgBoxAnswer::IDYES;
        });
    // The field, not the message, tells whether the rule was refused. A refusal without text keeps
    // the form open and just moves the focus.
    if (outcome.Field != orv::routing::TAutoResponseField::None) {
        if (!outcome.Message.empty())
            AppMessageBox(outcome.Message, MsgBoxFlags::Error, this);
        switch (outcome.Field) {
        case orv::routing::TAutoResponseField::InoltraTo:
            edInoltraTo->setFocus();
            break;
        case orv::routing::TAutoResponseField::SendingAccount:
            edAccountEMailSend->setFocus();
            break;
        // Fields without a case concern the reply itself, which is edited in place for SMS and
        // behind the button otherwise. The cast gives both branches the common type QWidget*, as
        // the two pointer types do not convert to each other.
        default:
            (view.SmsReply ? static_cast<QWidget*>(edTestoRispostaSMS) : btTestoRisposta)->setFocus();
            break;
        }
        return false;
    }
    // A notice and not a refusal: the rule has passed the check and is stored whatever the user
    // does with the box.
    if (outcome.SubjectDefaulted)
        AppMessageBox("Non essendo stato specificato l'oggetto questo sarà calcolato come Re:  + <oggetto_originale>.",
                      MsgBoxFlags::Warning, this);
    // An insertion may arrive with the index of a row in the caller's list; -1 keeps the new rule
    // from being taken for an edit of that row.
    if (!m_request.Edit)
        m_rowIndex = -1;
    orv::routing::StoreAutoResponse(m_rules, m_rowIndex, outcome.Rule);
    return true;
}

// Overrides the dialog's own reject(), so the Cancel button and Esc, which Qt routes here, both
// ask first. An answer other than Yes returns without closing, and an unchanged form closes
// without a question.
void TFrmEdAutoResponses::reject()
{
    if ((m_textEdited || m_modified) &&
        AppMessageBox("Annullare le modifiche?", MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    TFrmGenericDialog::reject();
}

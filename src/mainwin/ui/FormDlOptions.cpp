/*
 * Edits two groups of settings on two tabs: the local ones in ParametriLocali and the global ones
 * read from the database into m_sistema. The constructor builds both pages, connects their buttons
 * and then fills them, an order that matters because connecting and filling use the widgets the
 * builders create. OK runs ConfirmOptions, which checks the local page, replaces ParametriLocali
 * in one step and saves the global options for a connected administrator. Fax prefixes wait in
 * m_prefissi until then, whereas the template and mail program buttons take effect at once and
 * Annulla does not undo them.
 */
#include "FormDlOptions.h"

#include "AppExceptionHandler.h"
#include "AppInfo.h"
#include "AppMessageBox.h"
#include "BXRadioGroup.h"
#include "CurrentUser.h"
#include "FormDlFaxPrefissoCentr.h"
#include "FormDlSetServerDateTime.h"
#include "FormEdGlobalTemplates.h"
#include "FormSaldoriaFornitori.h"
#include "HourglassCursor.h"
#include "ItalianDates.h"
#include "LocalSettings.h"
#include "MailClient.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "ScreenFit.h"
#include "TemplateBody.h"
#include "TemplateEditor.h"
#include "Terminals.h"
#include "TextQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace {

using orv::text::fromWin1252;
using orv::text::toWin1252;
namespace opt = orv::options;

// Enough for 9999, the value that the note under the POP setting gives for keeping messages on the
// server.
constexpr int numberDigits = 4;

QLabel* label(QWidget* parent, const QString& text)
{
    return new QLabel(text, parent);
}

// Shows a stored number whole, even when it is wider than its field was designed for, so that
// an unedited field writes back what it read.
void showNumber(QLineEdit* edit, std::int64_t value)
{
    const QString text = fromWin1252(opt::NumberText(value));
    // The limit has to grow before the text is set, because QLineEdit cuts what exceeds it: 123456
    // in a field of four digits raises the limit to 6 instead of showing 1234.
    if (text.size() > edit->maxLength()) {
        edit->setMaxLength(static_cast<int>(text.size()));
        orv::ui::keepCharsVisible(edit, static_cast<int>(text.size()));
    }
    edit->setText(text);
}

// Counterpart of showNumber. What an empty field is worth is decided by NumberFromText, not here.
std::int32_t numberOf(const QLineEdit* edit)
{
    return opt::NumberFromText(toWin1252(edit->text()));
}

// Selects `text` in the combo box, adding it first when the list does not hold it (a value the
// lists cannot offer is shown as it is and written back unchanged).
void selectOrAdd(QComboBox* box, const QString& text, bool sorted)
{
    // MatchFixedString alone ignores case; with the second flag a stored "arial" does not select
    // "Arial", which would then be written back in its place.
    int at = box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (at < 0) {
        at = box->count();
        if (sorted) {
            // Walks past the entries that sort before the text: with Arial, Courier and Verdana in
            // the list, Georgia goes in at index 2. This relies on the list being in
            // localeAwareCompare order already. Unsorted lists take the new entry at the end.
            at = 0;
            while (at < box->count() && QString::localeAwareCompare(box->itemText(at), text) < 0)
                ++at;
        }
        box->insertItem(at, text);
    }
    box->setCurrentIndex(at);
}

} // namespace

TFrmDlOptions::TFrmDlOptions(QWidget* AOwner, TMySQLClient* conn) : TFrmGenericDialog(AOwner), m_conn(conn)
{
    setObjectName(QStringLiteral("FrmDlOptions"));
    setWindowTitle(fromWin1252(orv::app::applicationTitle()) + QStringLiteral(": opzioni"));

    pcOptions = new QTabWidget(this);
    pcOptions->setObjectName(QStringLiteral("pcOptions"));
    pcOptions->addTab(buildLocalTab(), QStringLiteral("Impostazioni &locali"));
    pcOptions->addTab(buildGlobalTab(), QStringLiteral("Impostazioni glo&bali"));
    std::tie(btOK, btAnnulla) = orv::ui::okCancelButtons(this);
    auto* layout = new QVBoxLayout(this);
    // On a small screen the pages scroll and OK and Annulla stay in sight.
    layout->addWidget(orv::ui::scrollingPart(pcOptions), 1);
    layout->addLayout(orv::ui::buttonRow({}, {btOK, btAnnulla}));

    connect(btOK, &QPushButton::clicked, this, [this] {
        // The dialog closes only on a true result; after a refusal it stays open with the focus on
        // the field concerned.
        if (orv::ui::runGuarded([this] { return ConfirmOptions(); }))
            accept();
    });
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlOptions::reject);
    connect(btOVMailClientDefault, &QPushButton::clicked, this, orv::ui::guarded([this] { btOVMailClientDefaultClick(); }));
    connect(btFaxPrefissoCentr, &QPushButton::clicked, this, orv::ui::guarded([this] { btFaxPrefissoCentrClick(); }));
    connect(btServerDateTime, &QPushButton::clicked, this, orv::ui::guarded([this] { btServerDateTimeClick(); }));
    connect(btTemplatesNewMsg, &QPushButton::clicked, this, orv::ui::guarded([this] { btTemplatesNewMsgClick(); }));
    connect(btTemplateDDT, &QPushButton::clicked, this,
            orv::ui::guarded([this] { btTemplateClick(opt::TSistemaTemplate::DDT); }));
    connect(btTemplateFattura, &QPushButton::clicked, this,
            orv::ui::guarded([this] { btTemplateClick(opt::TSistemaTemplate::Fattura); }));
    connect(btSaldoriaFornitori, &QPushButton::clicked, this, orv::ui::guarded([this] { btSaldoriaFornitoriClick(); }));

    // Opening.
    m_opened = opt::RememberHosts(ParametriLocali);
    for (QPushButton* b : {btTemplateDDT, btTemplateFattura, btSaldoriaFornitori})
        b->setVisible(SaldoriaMode);
    // Without the HTML editor the templates of Sistema cannot be edited.
    const bool editor = orv::templates::templateEditor() != nullptr;
    btTemplateDDT->setEnabled(editor);
    btTemplateFattura->setEnabled(editor);

    // Stays false without a connection, in which case the global fields are left unfilled and
    // disabled.
    bool globalOn = false;
    if (connected()) {
        HourglassCursor busy;
        showServerTime();
        // The read stands before the administrator test on purpose: with the two swapped, && would
        // skip it for other users, who would then not see the stored values on their disabled
        // page.
        globalOn = opt::LeggiSistemaOptions(m_conn, m_sistema) && CurrUserIsAdmin;
        fillGlobal(m_sistema);
    }
    // Has to follow the lines that enable the template buttons according to the editor; in the
    // other order those lines would switch them on again for users who may not change global
    // options.
    if (!globalOn) {
        for (QWidget* w : m_globalControls)
            w->setEnabled(false);
    }
    // Needs no connection, so the server address can be corrected even when the server cannot be
    // reached.
    fillLocal();
    pcOptions->setCurrentIndex(0);
    edTCPIP[0]->setFocus();
    // Whole where the screen has room (its screen bounds it as it opens).
    resize(sizeHint());
}

// Creates the widgets of the local page without values; fillLocal supplies them later.
QWidget* TFrmDlOptions::buildLocalTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsLocali"));
    auto* grid = new QGridLayout(page);
    int row = 0;

    // Throughout both pages `row` is used as it stands for the first cell of a line and advanced
    // with the last one. A cell added after that increment would land on the next line.
    grid->addWidget(label(page, QStringLiteral("Codice del terminale")), row, 0);
    lbCodiceTerminale = label(page, QString());
    lbCodiceTerminale->setObjectName(QStringLiteral("lbCodiceTerminale"));
    grid->addWidget(lbCodiceTerminale, row++, 1);

    auto* address = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        auto* part = new QLineEdit(page);
        part->setObjectName(QStringLiteral("edTCPIP%1").arg(i + 1));
        part->setMaxLength(3);
        orv::ui::keepCharsVisible(part, 3);
        AssignMaskEditMouseDown(part);
        edTCPIP[static_cast<std::size_t>(i)] = part;
        if (i > 0)
            address->addWidget(label(page, QStringLiteral(".")));
        address->addWidget(part);
    }
    address->addStretch();
    // Runs for parts 0, 1 and 2, since the fourth has no next part. textEdited reports the user's
    // typing and not setText, so filling the fields does not move the focus.
    for (std::size_t i = 0; i + 1 < edTCPIP.size(); ++i) {
        // A third character typed moves on to the next part, as with a dotted address.
        connect(edTCPIP[i], &QLineEdit::textEdited, this, [this, i] {
            if (edTCPIP[i]->cursorPosition() >= 3)
                edTCPIP[i + 1]->setFocus();
        });
    }
    grid->addWidget(orv::ui::buddyLabel(page, QStringLiteral("Indirizzo TCP/IP del server"), edTCPIP[0]), row, 0);
    grid->addLayout(address, row++, 1);

    edServerURL = new QLineEdit(page);
    edServerURL->setObjectName(QStringLiteral("edServerURL"));
    edServerURL->setMaxLength(255);
    grid->addWidget(orv::ui::buddyLabel(page, QStringLiteral("Server URL"), edServerURL), row, 0);
    grid->addWidget(edServerURL, row++, 1);

    const QString title = fromWin1252(orv::app::applicationTitle());
    auto* mailText = label(page, QStringLiteral("Impostazione di ") + title +
                                     QStringLiteral(" come programma predefinito per la gestione della posta "
                                                    "elettronica"));
    mailText->setWordWrap(true);
    mailText->setMinimumWidth(mailText->fontMetrics().averageCharWidth() * 48);
    btOVMailClientDefault = orv::ui::namedButton(page, "btOVMailClientDefault", QStringLiteral("&Imposta"));
    auto* mailRow = new QHBoxLayout;
    mailRow->addWidget(mailText, 1);
    mailRow->addWidget(btOVMailClientDefault, 0, Qt::AlignTop);
    grid->addLayout(mailRow, row++, 0, 1, 2);

    edFontNameBox = new QComboBox(page);
    edFontNameBox->setObjectName(QStringLiteral("edFontNameBox"));
    edFontNameBox->setToolTip(QStringLiteral("Font Name"));
    QStringList families = QFontDatabase::families();
    // The same comparison as in selectOrAdd, which depends on this order to find the place of a
    // font missing from the list.
    std::sort(families.begin(), families.end(),
              [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    families.removeDuplicates();
    edFontNameBox->addItems(families);
    edFontSizeBox = new QComboBox(page);
    edFontSizeBox->setObjectName(QStringLiteral("edFontSizeBox"));
    edFontSizeBox->setToolTip(QStringLiteral("Font Size"));
    for (int size = 1; size <= 7; ++size)
        edFontSizeBox->addItem(QString::number(size));
    grid->addWidget(label(page, QStringLiteral("Carattere utilizzato per SMS ed e-mail in formato normale")), row++, 0, 1,
                    2);
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(edFontNameBox, 1);
    fontRow->addWidget(edFontSizeBox);
    grid->addLayout(fontRow, row++, 0, 1, 2);

    // Creates a check box, stores it in the member passed by reference and gives it the next row
    // across both columns.
    const auto box = [&](QCheckBox*& member, const char* name, const QString& caption) {
        member = orv::ui::namedCheckBox(page, name, caption);
        grid->addWidget(member, row++, 0, 1, 2);
    };
    box(edOnlyDefaultTemplate, "edOnlyDefaultTemplate",
        QStringLiteral("Utilizza sempre il &modello predefinito per le e-mail"));
    box(edNoGlobalTemplates, "edNoGlobalTemplates", QStringLiteral("&Non mostrare modelli globali per le e-mail"));
    box(edAutoCompleteAddrRub, "edAutoCompleteAddrRub",
        QStringLiteral("Attiva completamento automatico indirizzi e-mail dalle &rubriche"));
    box(edAutoCompleteAddrSentEMail, "edAutoCompleteAddrSentEMail",
        QStringLiteral("Attiva completamento automatico indirizzi e-mail dalle e-mail in&viate"));
    box(edShowAppInTaskbar, "edShowAppInTaskbar", QStringLiteral("Mostra applicazione nella tas&kbar se minimizzata"));
    grid->setColumnStretch(1, 1);
    // The empty row after the last one takes the spare height and keeps the others together at the
    // top.
    grid->setRowStretch(row, 1);

    orv::ui::tabOrder({edTCPIP[0], edTCPIP[1], edTCPIP[2], edTCPIP[3], edServerURL, btOVMailClientDefault, edFontNameBox,
                       edFontSizeBox, edOnlyDefaultTemplate, edNoGlobalTemplates, edAutoCompleteAddrRub,
                       edAutoCompleteAddrSentEMail, edShowAppInTaskbar});
    return page;
}

QWidget* TFrmDlOptions::buildGlobalTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsGlobali"));
    auto* grid = new QGridLayout(page);
    int row = 0;
    // Registers a widget in m_globalControls and returns it with its own type, so the call can
    // wrap the creation. The constructor disables what is registered when global options may not
    // be changed, so a new editable control has to pass through here. Plain displays, such as the
    // server's time and the last backup date, are left out and keep their normal look.
    const auto global = [this](auto* w) {
        m_globalControls.push_back(w);
        return w;
    };
    // A label with a field and the unit after it.
    const auto numberRow = [&](const QString& caption, QLineEdit* edit, const QString& unit) {
        auto* line = new QHBoxLayout;
        line->addWidget(edit);
        if (!unit.isEmpty())
            line->addWidget(global(label(page, unit)));
        line->addStretch();
        grid->addWidget(global(orv::ui::buddyLabel(page, caption, edit)), row, 0);
        grid->addLayout(line, row++, 1);
    };
    const auto note = [&](const QString& text) { grid->addWidget(global(label(page, text)), row++, 1); };
    // Check boxes with their caption on the left, as the other options of this tab read.
    const auto box = [&](QCheckBox*& member, const char* name, const QString& caption) {
        member = global(orv::ui::namedCheckBox(page, name, caption));
        member->setLayoutDirection(Qt::RightToLeft);
        // Absolute: a right-to-left box's own left is the right, which put it at the page's far edge.
        grid->addWidget(member, row++, 0, 1, 2, Qt::AlignLeft | Qt::AlignAbsolute);
    };

    edMaxSizeEMailMsg = global(orv::ui::numberField(this, page, "edMaxSizeEMailMsg", numberDigits));
    numberRow(QStringLiteral("Dim. max. messaggi e-mail scaricabili (in MB)"), edMaxSizeEMailMsg, QString());

    // Hours and minutes are two views of the single AutoFetchInterval: fillGlobal splits it and
    // collectGlobal joins it again.
    edAutoFetchOre = global(orv::ui::numberField(this, page, "edAutoFetchOre", numberDigits));
    edAutoFetchMinuti = global(orv::ui::numberField(this, page, "edAutoFetchMinuti", 2));
    {
        auto* line = new QHBoxLayout;
        line->addWidget(edAutoFetchOre);
        line->addWidget(global(label(page, QStringLiteral("ore"))));
        line->addWidget(edAutoFetchMinuti);
        line->addWidget(global(label(page, QStringLiteral("minuti"))));
        line->addStretch();
        grid->addWidget(global(orv::ui::buddyLabel(page, QStringLiteral("Scarica automaticamente le e-mail ogni"),
                                                   edAutoFetchOre)),
                        row, 0);
        grid->addLayout(line, row++, 1);
        note(QStringLiteral("(svuotare per disabilitare questa funzionalità)"));
    }

    // One check box whose caption takes two lines: a click on either line ticks it.
    box(edAlwaysExtEMailTransport, "edAlwaysExtEMailTransport",
        QStringLiteral("Invia sempre e-mail a server SMTP esterno\nanche con &messaggi di utenti interni"));

    edDaysServerStoreMsg = global(orv::ui::numberField(this, page, "edDaysServerStoreMsg", numberDigits));
    numberRow(QStringLiteral("Rimuovi dal server POP copia dei messaggi ricevuti dopo"), edDaysServerStoreMsg,
              QStringLiteral("giorni"));
    note(QStringLiteral("(svuotare per rimuovere subito i messaggi, 9999 per non rimuoverli mai)"));

    box(edNoPasswdLoginSendFax, "edNoPasswdLoginSendFax", QStringLiteral("Invio di &fax senza richiesta di password"));
    box(edNoPasswdLoginMailto, "edNoPasswdLoginMailto",
        QStringLiteral("Invio di e-mail senza &richiesta di password"));
    box(edScanEMailVirus, "edScanEMailVirus", QStringLiteral("Scansione e-mail con anti-&virus"));
    box(edSetReadToDeletedMsg, "edSetReadToDeletedMsg",
        QStringLiteral("&Segna come già letti messaggi che vanno nel cestino"));

    // Shows just the default prefix and cannot be typed in or focused; changes go through the
    // button beside it. It is therefore not registered with the global controls, while the button
    // is.
    edFaxPrefissoCentr = new QLineEdit(page);
    edFaxPrefissoCentr->setObjectName(QStringLiteral("edFaxPrefissoCentr"));
    edFaxPrefissoCentr->setReadOnly(true);
    edFaxPrefissoCentr->setFocusPolicy(Qt::NoFocus);
    btFaxPrefissoCentr = global(orv::ui::namedButton(page, "btFaxPrefissoCentr", QStringLiteral("Modifica")));
    {
        auto* line = new QHBoxLayout;
        line->addWidget(edFaxPrefissoCentr, 1);
        line->addWidget(btFaxPrefissoCentr);
        grid->addWidget(global(label(page, QStringLiteral("Prefisso centralino"))), row, 0);
        grid->addLayout(line, row++, 1);
    }

    // The order of the captions is a contract: PrefixSMSIndex and PrefixSMSLetter translate
    // between the stored letter and the position here, so moving a caption would change what is
    // saved.
    edPrefixSMSText = global(new TBXRadioGroup(
        QStringLiteral(" Aggiungi all'inizio del testo di ogni SMS inviato "),
        {QStringLiteral("&niente"), QStringLiteral("l'&organizzazione"),
         QStringLiteral("l'organizzazione e l'&utente corrente")},
        page));
    edPrefixSMSText->setObjectName(QStringLiteral("edPrefixSMSText"));
    grid->addWidget(edPrefixSMSText, row++, 0, 1, 2);

    // Does not tick: it shows the time read when the dialog opened or after the last confirmed
    // change.
    lbServerDateTime = label(page, QString());
    lbServerDateTime->setObjectName(QStringLiteral("lbServerDateTime"));
    btServerDateTime = global(orv::ui::namedButton(page, "btServerDateTime", QStringLiteral("Modifica")));
    {
        auto* line = new QHBoxLayout;
        line->addWidget(lbServerDateTime, 1);
        line->addWidget(btServerDateTime);
        grid->addWidget(label(page, QStringLiteral("Data-ora del server")), row, 0);
        grid->addLayout(line, row++, 1);
    }

    edMinAfterMidnightBackup = global(orv::ui::numberField(this, page, "edMinAfterMidnightBackup", numberDigits));
    numberRow(QStringLiteral("Copia automatica degli archivi ogni giorno"), edMinAfterMidnightBackup,
              QStringLiteral("minuti dopo la mezzanotte"));
    note(QStringLiteral("(svuotare per disabilitare questa funzionalità)"));

    lbLastBackupDate = label(page, QString());
    lbLastBackupDate->setObjectName(QStringLiteral("lbLastBackupDate"));
    grid->addWidget(label(page, QStringLiteral("Data ultima copia automatica")), row, 0);
    grid->addWidget(lbLastBackupDate, row++, 1);

    btTemplatesNewMsg = global(orv::ui::namedButton(page, "btTemplatesNewMsg", QStringLiteral("Mo&delli e-mail")));
    btTemplatesNewMsg->setToolTip(QStringLiteral("Modelli globali e-mail"));
    btTemplateDDT = global(orv::ui::namedButton(page, "btTemplateDDT", QStringLiteral("Modello &ddt")));
    btTemplateFattura = global(orv::ui::namedButton(page, "btTemplateFattura", QStringLiteral("Modello fa&ttura")));
    btSaldoriaFornitori = global(orv::ui::namedButton(page, "btSaldoriaFornitori", QStringLiteral("Forn&itori")));
    {
        auto* line = new QHBoxLayout;
        for (QPushButton* b : {btTemplatesNewMsg, btTemplateDDT, btTemplateFattura, btSaldoriaFornitori})
            line->addWidget(b);
        line->addStretch();
        grid->addLayout(line, row++, 0, 1, 2);
    }
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(row, 1);

    // Written out by hand, so a new control has to be added here as well. The prefix display is
    // missing because it takes no focus.
    orv::ui::tabOrder({edMaxSizeEMailMsg, edAutoFetchOre, edAutoFetchMinuti, edAlwaysExtEMailTransport,
                       edDaysServerStoreMsg, edNoPasswdLoginSendFax, edNoPasswdLoginMailto, edScanEMailVirus,
                       edSetReadToDeletedMsg, btFaxPrefissoCentr, edPrefixSMSText->Button(0),
                       edPrefixSMSText->Button(1), edPrefixSMSText->Button(2), btServerDateTime,
                       edMinAfterMidnightBackup, btTemplatesNewMsg, btTemplateDDT, btTemplateFattura,
                       btSaldoriaFornitori});
    return page;
}

// A null client counts as not connected. The constructor and ConfirmOptions each ask afresh, since
// the connection may be lost while the dialog is open.
bool TFrmDlOptions::connected() const
{
    return m_conn && m_conn->isConnected();
}

void TFrmDlOptions::showServerTime()
{
    // In this format mm is the month and nn the minutes. The time comes from the server, so a
    // connection is needed: the constructor calls this after testing for one, and the button that
    // leads here is otherwise disabled.
    lbServerDateTime->setText(fromWin1252(orv::itdate::FormatDateTime("dd-mm-yyyy  hh:nn:ss", ServerNow(m_conn))));
}

// Mirror image of collectGlobal: an editable option added to one has to be added to the other, or
// it would be shown without being saved, or saved without being shown.
void TFrmDlOptions::fillGlobal(const opt::TSistemaOptions& o)
{
    showNumber(edMaxSizeEMailMsg, o.MaxSizeEMailMsg);
    const opt::TAutoFetch fetch = opt::SplitAutoFetch(o.AutoFetchInterval);
    showNumber(edAutoFetchOre, fetch.Ore);
    showNumber(edAutoFetchMinuti, fetch.Minuti);
    edAlwaysExtEMailTransport->setChecked(o.AlwaysExtEMailTransport);
    showNumber(edDaysServerStoreMsg, o.DaysServerStoreMsg);
    edNoPasswdLoginSendFax->setChecked(o.NoPasswdLoginSendFax);
    edNoPasswdLoginMailto->setChecked(o.NoPasswdLoginMailto);
    edScanEMailVirus->setChecked(o.ScanEMailVirus);
    edSetReadToDeletedMsg->setChecked(o.SetReadToDeletedMsg);
    edPrefixSMSText->SetItemIndex(opt::PrefixSMSIndex(o.PrefixSMSText));
    showNumber(edMinAfterMidnightBackup, o.MinAfterMidnightBackup);
    lbLastBackupDate->setText(fromWin1252(o.LastBackupDate));
    // A working copy: the prefix dialog replaces it on OK, and collectGlobal puts it back among
    // the options.
    m_prefissi = o.FaxPrefissi;
    showPrefixes();
}

void TFrmDlOptions::showPrefixes()
{
    // The first prefix is the default; calling front() on an empty list would be undefined, hence
    // the test.
    edFaxPrefissoCentr->setText(m_prefissi.empty() ? QString() : fromWin1252(m_prefissi.front()));
}

void TFrmDlOptions::fillLocal()
{
    lbCodiceTerminale->setText(fromWin1252(TerminalCode));
    const std::array<AnsiString, 4> parts = opt::SplitServerAddr(ParametriLocali.ServerAddr);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // A stored part longer than the field is shown whole rather than cut.
        const QString text = fromWin1252(parts[i]);
        if (text.size() > edTCPIP[i]->maxLength())
            edTCPIP[i]->setMaxLength(static_cast<int>(text.size()));
        edTCPIP[i]->setText(text);
    }
    edServerURL->setText(fromWin1252(ParametriLocali.ServerURL));
    selectOrAdd(edFontNameBox, fromWin1252(ParametriLocali.FontNameTextFormat), true);
    // Not sorted, because as text "10" would come before "2"; a size outside 1 to 7 goes to the
    // end of the list.
    selectOrAdd(edFontSizeBox, QString::number(ParametriLocali.FontSizeTextFormat), false);
    edOnlyDefaultTemplate->setChecked(ParametriLocali.OnlyDefaultTemplate);
    edNoGlobalTemplates->setChecked(ParametriLocali.GNoGlobalTemplates);
    edAutoCompleteAddrRub->setChecked(ParametriLocali.AutoCompleteAddr_Rubriche);
    edAutoCompleteAddrSentEMail->setChecked(ParametriLocali.AutoCompleteAddr_SentEMail);
    edShowAppInTaskbar->setChecked(ParametriLocali.ShowAppInTaskbar);
}

opt::TSistemaOptions TFrmDlOptions::collectGlobal() const
{
    // Starts from what was read, so values this page merely displays, such as the last backup
    // date, go back unchanged.
    opt::TSistemaOptions o = m_sistema;
    o.MaxSizeEMailMsg = numberOf(edMaxSizeEMailMsg);
    o.AutoFetchInterval = opt::JoinAutoFetch(numberOf(edAutoFetchOre), numberOf(edAutoFetchMinuti));
    o.AlwaysExtEMailTransport = edAlwaysExtEMailTransport->isChecked();
    o.DaysServerStoreMsg = numberOf(edDaysServerStoreMsg);
    o.NoPasswdLoginSendFax = edNoPasswdLoginSendFax->isChecked();
    o.NoPasswdLoginMailto = edNoPasswdLoginMailto->isChecked();
    o.ScanEMailVirus = edScanEMailVirus->isChecked();
    o.SetReadToDeletedMsg = edSetReadToDeletedMsg->isChecked();
    o.FaxPrefissi = m_prefissi;
    // A letter the choices cannot show stays as stored until the user picks one.
    if (edPrefixSMSText->ItemIndex() >= 0)
        o.PrefixSMSText = opt::PrefixSMSLetter(edPrefixSMSText->ItemIndex());
    o.MinAfterMidnightBackup = numberOf(edMinAfterMidnightBackup);
    return o;
}

// Checks and stores everything on OK; true lets the dialog close. The refusals come before the
// first change to ParametriLocali, so a rejected input leaves the settings in use as they were.
bool TFrmDlOptions::ConfirmOptions()
{
    // The settings file is Windows-1252, where anything else would silently become '?'.
    if (!orv::text::fitsWin1252(edServerURL->text())) {
        // Brings the local page to the front first: the user may have pressed OK on the other one,
        // where the field to correct is out of sight.
        pcOptions->setCurrentIndex(0);
        AppMessageBox("Il nome del server contiene caratteri non consentiti: usare solo lettere, cifre e simboli "
                      "dell'alfabeto latino.",
                      MsgBoxFlags::Error, this);
        edServerURL->setFocus();
        return false;
    }
    opt::TServerAddressInput typed;
    // Collected over all four parts from the fields' own text, because after the conversion a
    // forbidden character can no longer be told from a real '?'. One bad part makes the whole
    // address Invalid.
    bool latin = true;
    for (std::size_t i = 0; i < edTCPIP.size(); ++i) {
        latin = latin && orv::text::fitsWin1252(edTCPIP[i]->text());
        typed.Parts[i] = toWin1252(edTCPIP[i]->text());
    }
    typed.URL = toWin1252(edServerURL->text());
    // ApplyServerAddress and the assignments further down work on this copy, which is dropped on
    // an early return.
    TParametriLocali settings = ParametriLocali;
    const opt::TAddressOutcome outcome =
        latin ? opt::ApplyServerAddress(settings, m_opened, typed) : opt::TAddressOutcome::Invalid;
    // Closes the dialog as accepted without storing anything from either page.
    if (outcome == opt::TAddressOutcome::NothingTyped)
        return true;
    if (outcome == opt::TAddressOutcome::Invalid) {
        pcOptions->setCurrentIndex(0);
        AppMessageBox("Indirizzo TCP/IP non valido.", MsgBoxFlags::Error, this);
        edTCPIP[0]->setFocus();
        return false;
    }
    settings.FontNameTextFormat = toWin1252(edFontNameBox->currentText());
    bool sizeOk = false;
    const int size = edFontSizeBox->currentText().toInt(&sizeOk);
    // A text that is not a number leaves the stored size in place.
    if (sizeOk)
        settings.FontSizeTextFormat = size;
    settings.OnlyDefaultTemplate = edOnlyDefaultTemplate->isChecked();
    settings.GNoGlobalTemplates = edNoGlobalTemplates->isChecked();
    settings.AutoCompleteAddr_Rubriche = edAutoCompleteAddrRub->isChecked();
    settings.AutoCompleteAddr_SentEMail = edAutoCompleteAddrSentEMail->isChecked();
    settings.ShowAppInTaskbar = edShowAppInTaskbar->isChecked();
    // From here on the new local settings are in force; a failure while saving the global options
    // below does not take them back.
    ParametriLocali = settings;

    if (connected() && CurrUserIsAdmin) {
        // Lives to the end of this block, so the normal cursor is back before the message that may
        // follow.
        HourglassCursor busy;
        opt::SalvaSistemaOptions(m_conn, collectGlobal());
    }
    // The notice appears only when the database host differs from the one at opening; the other
    // settings change without it.
    if (ParametriLocali.DatabaseHost != m_opened.DatabaseHost)
        AppMessageBox("Per rendere effettive le modifiche apportate è necessario uscire e rientrare nel programma " +
                          orv::app::applicationTitle() + ".",
                      MsgBoxFlags::Warning, this);
    return true;
}

void TFrmDlOptions::btOVMailClientDefaultClick()
{
    const AnsiString title = orv::app::applicationTitle();
    if (AppMessageBox("Impostare " + title + " come programma predefinito per la gestione della posta elettronica?",
                      MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    // Created after the question, so the busy cursor does not cover the time the user takes to
    // answer.
    HourglassCursor busy;
    SetOVMailClientDefault(title, toWin1252(QCoreApplication::applicationFilePath()));
}

void TFrmDlOptions::btFaxPrefissoCentrClick()
{
    // The dialog receives the prefixes not yet saved, so opening it twice continues from the first
    // edit. Its result reaches the database through ConfirmOptions, and Annulla in the options
    // discards it.
    TFrmDlFaxPrefissoCentr dialog(this, m_prefissi);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_prefissi = dialog.Prefissi();
    showPrefixes();
}

void TFrmDlOptions::btServerDateTimeClick()
{
    TFrmDlSetServerDateTime dialog(this, m_conn);
    // Reads the clock again after a change instead of reusing what was entered, so the label shows
    // the server's own time.
    if (dialog.exec() == QDialog::Accepted)
        showServerTime();
}

void TFrmDlOptions::btTemplatesNewMsgClick()
{
    TFrmEdGlobalTemplates dialog(this, m_conn);
    // The result is ignored because nothing shown on the options pages depends on it; the same
    // goes for the system templates and the suppliers below.
    dialog.exec();
}

void TFrmDlOptions::btTemplateClick(opt::TSistemaTemplate which)
{
    EditSistemaTemplate(m_conn, which, this);
}

void TFrmDlOptions::btSaldoriaFornitoriClick()
{
    TFrmSaldoriaFornitori dialog(this, m_conn);
    dialog.exec();
}

// Runs the dialog modally on the shared database client; true means OK was accepted, false that
// the user cancelled.
bool ShowOptionsDialog(QWidget* owner)
{
    TFrmDlOptions dialog(owner, SharedMySQLClient());
    return dialog.exec() == QDialog::Accepted;
}

bool EditSistemaTemplate(TMySQLClient* conn, opt::TSistemaTemplate which, QWidget* owner)
{
    // Stands before any reading. This function can be called without the options dialog, so it
    // cannot count on the disabled buttons there to keep other users out.
    opt::RequireAdmin();
    AnsiString text;
    {
        // The inner block ends the busy cursor before the editor opens and waits for the user.
        HourglassCursor busy;
        text = opt::LeggiSistemaTemplate(conn, which);
    }
    const AnsiString caption = which == opt::TSistemaTemplate::DDT ? "Modello ddt" : "Modello fattura";
    // `text` goes in as the stored template and comes back edited. Cancelling returns false before
    // anything is written.
    if (!EditTemplateSource(caption, text, opt::SistemaTemplateEditKind(which), orv::templates::TTemplateAddresses::Take,
                            owner))
        return false;
    HourglassCursor busy;
    opt::SalvaSistemaTemplate(conn, which, text);
    return true;
}

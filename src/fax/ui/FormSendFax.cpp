/*
 * Sends one spooled document as a fax from a window that performs its own start-up. The
 * constructor builds the extra controls and leaves the start controls disabled; InitSendFax then
 * connects to server and database, identifies the user, takes the sending guard and loads the fax
 * lines. A confirmed close passes through FormCloseQuery, which runs the base dialog's checks,
 * converts the documents and submits them over m_srv. FormDestroy does its work once: it deletes
 * the spool file, saves the local settings and drops both connections.
 */
#include "FormSendFax.h"

#include "AppInfo.h"
#include "AppMessageBox.h"
#include "BXRadioGroup.h"
#include "CoverVars.h"
#include "CurrentUser.h"
#include "ErrorLog.h"
#include "FaxDocs.h"
#include "FormDlLogin.h"
#include "HourglassCursor.h"
#include "LocalSettings.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "ServerConnection.h"
#include "SistemaOptions.h"
#include "TextChars.h"
#include "TextQt.h"
#include "Users.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <unistd.h>

#include <cerrno>
#include <filesystem>

using orv::text::fromWin1252;
using orv::text::toWin1252;

namespace {

QLabel* valueLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// symlink_status does not follow links, so a symbolic link is refused even when it points to a
// regular file. The error code overload keeps a missing or unreadable path from throwing; it
// simply yields false.
bool spoolFileExists(const std::string& path)
{
    if (orv::chars::trim(path).empty())
        return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec));
}

} // namespace

TFrmSendFax::TFrmSendFax(const QString& documentName, const std::string& spoolFile, std::int32_t numPages,
                         QWidget* AOwner)
    : TFrmDlInviaFax(AOwner), m_spoolFile(spoolFile), m_numPages(numPages), m_srv(std::make_unique<TSrvConnection>())
{
    setObjectName(QStringLiteral("FrmSendFax"));
    lbNomeDoc = valueLabel(this, "lbNomeDoc");
    lblbNomeDoc = new QLabel(QStringLiteral("Documento"), this);
    lblbNomeDoc->setObjectName(QStringLiteral("lblbNomeDoc"));
    lbNumPages = valueLabel(this, "lbNumPages");
    lblbNumPages = new QLabel(QStringLiteral("N° pagine"), this);
    lblbNumPages->setObjectName(QStringLiteral("lblbNumPages"));
    edLineaFax = new QComboBox(this);
    edLineaFax->setObjectName(QStringLiteral("edLineaFax"));
    edLineaFax->setEditable(false);
    edLineaFax->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lbLineaFax = orv::ui::buddyLabel(this, QStringLiteral("Linea &fax"), edLineaFax);
    lbLineaFax->setObjectName(QStringLiteral("lbLineaFax"));

    // The document and the line below the pages, above the buttons: they hold for every page.
    auto* head = new QGridLayout;
    head->addWidget(lblbNomeDoc, 0, 0);
    head->addWidget(lbNomeDoc, 0, 1);
    head->addWidget(lblbNumPages, 1, 0);
    head->addWidget(lbNumPages, 1, 1);
    head->addWidget(lbLineaFax, 2, 0);
    head->addWidget(edLineaFax, 2, 1);
    head->setColumnStretch(1, 1);
    // Index 1 puts the block after the first item of the base dialog's layout. The cast is
    // unchecked, so the base must keep a QVBoxLayout as its top layout.
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, head);
    // The line after the pages' fields, before the closing buttons.
    QWidget::setTabOrder(edLineaFax, btConferma);
    QWidget::setTabOrder(btConferma, btAnnulla);

    // The activated signal comes from a choice by the user, not from setCurrentIndex, so code that
    // selects a line must call edLineaFaxClick itself, as InitSendFax does.
    connect(edLineaFax, &QComboBox::activated, this, [this] { edLineaFaxClick(); });

    // FormCreate.
    TFrmDlInviaFax::FormCreate();
    LumaqActive = false;
    setWindowTitle(fromWin1252(orv::app::applicationTitle() + " " + orv::app::Version));
    lbNomeDoc->setText(documentName);
    lbNumPages->setText(QString::number(m_numPages));
    orv::fax::ExtraPages = m_numPages;
    IDFaxResend = 0;
    IDCoverResend = 0;
    LineeFax.clear();
    edLineaFax->clear();
    // No row has index -1, so the first line chosen gets its flags applied, even when it is row 0.
    LastLine = -1;
    setStartControlsEnabled(false);
}

// The qualified call names this class's version, since a destructor cannot dispatch to a derived
// one. If FormDestroy has already run, m_destroyed turns this into a no-op.
TFrmSendFax::~TFrmSendFax()
{
    TFrmSendFax::FormDestroy();
}

void TFrmSendFax::setStartControlsEnabled(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{tbpFax, edFaxCoverName, edLineaFax, edFaxNumber,
                                                      btRubricaSearch, btAddFaxNumber, btRemoveFaxNumber,
                                                      edRapportoInvioFax, edStampaFaxInviato, btAnteprimaFax,
                                                      btConferma, btAnnulla})
        w->setEnabled(enabled);
}

// Modified has to be cleared before reject, because unsaved changes are what the cancel question
// is about.
void TFrmSendFax::closeNow()
{
    Modified = false;
    reject();
}

// The order matters: the password rule, the login and the case-file setting are all read through
// the database connection, and the controls are filled only once the user is known and the sending
// guard is held. The controls stay disabled until then, so nothing can be confirmed half way.
void TFrmSendFax::InitSendFax()
{
    setStartControlsEnabled(false);

    AnsiString error;
    if (!SrvConnectMain(ParametriLocali.ConnectTimeoutMs, *m_srv, error)) {
        // When a fatal error has already been shown, the window closes without a second message.
        if (!FatalErrorShown)
            AppMessageBox(error, MsgBoxFlags::Error, this);
        closeNow();
        return;
    }
    if (ParametriLocali.SpeedAccess)
        SkipConnectionCheck = true;
    // The connection is put into the shared slot, from which SharedMySQLClient reads it back
    // below.
    if (!ConnectDefaultDatabase(SharedMySQLClientSlot(), ParametriLocali.ConnectTimeoutMs,
                                ParametriLocali.DatabaseHost, error, ParametriLocali.DatabaseName)) {
        AppMessageBox(error, MsgBoxFlags::Error, this);
        closeNow();
        return;
    }
    TMySQLClient* conn = SharedMySQLClient();
    if (const AnsiString versionError = DatabaseVersionError(conn); !versionError.empty())
        throw EOrvanto(versionError);
    const bool noPassword = NoPasswdLoginSendFax(conn);

    // The user of a running main program first; the login otherwise.
    if (!LoginFromRunningInstance(this, HandOffCaller::SendFax)) {
        LoginDialogOptions options;
        options.noPassword = noPassword;
        options.adminNeedsPassword = true;
        int account = 0;
        if (!ShowLoginDialog(this, options, account)) {
            closeNow();
            return;
        }
    }
    // Whichever way the user came, the case-file link follows his own setting.
    LumaqActive = ReadLumaqActive(conn);

    // One fax submission per process: the window holds the flag while it is open.
    m_sending = std::make_unique<orv::fax::TSendingGuard>(orv::fax::TSendKind::Fax,
                                                          orv::fax::TSendingGuard::Scope::Command, this);
    // The guard is a member, so the flag is held until the window is destroyed, not just until
    // this method ends.
    if (!m_sending->held()) {
        closeNow();
        return;
    }

    // InitControls runs after the blanket enabling, so whatever state it gives a control is the
    // one that stands.
    setStartControlsEnabled(true);
    InitControls();

    LineeFax = orv::fax::LeggiLineeFaxUtente(conn);
    edLineaFax->clear();
    for (const orv::fax::TIndirizzoFaxEle& line : LineeFax)
        edLineaFax->addItem(fromWin1252(orv::fax::LineCaption(line)));
    // With no lines the current index stays -1, and FormCloseQuery then refuses to send.
    if (!LineeFax.empty()) {
        edLineaFax->setCurrentIndex(0);
        edLineaFaxClick();
    }
    // edLineaFaxClick has just set Modified; applying the default line is not a change made by the
    // user.
    Modified = false;
}

void TFrmSendFax::edLineaFaxClick()
{
    const int index = edLineaFax->currentIndex();
    if (index < 0 || index >= static_cast<int>(LineeFax.size()) || index == LastLine)
        return;
    LastLine = index;
    const orv::fax::TIndirizzoFaxEle& line = LineeFax[static_cast<std::size_t>(index)];
    edRapportoInvioFax->setChecked(line.RapportoInvioFax);
    edStampaFaxInviato->setChecked(line.StampaFaxInviato);
    Modified = true;
}

// Safe to repeat: the first call sets Kind to 2, so a send after a preview finds the document in
// place and returns at once.
void TFrmSendFax::EnsureMainDoc()
{
    if (MainDoc.IDFax != 0 || MainDoc.Kind != 0)
        return;
    ClearFaxAttach(MainDoc);
    MainDoc.FileName = m_spoolFile;
    MainDoc.NumPages = m_numPages;
    MainDoc.Kind = 2;
}

// The line is looked up by its ID. If there is no valid choice or the line is no longer found,
// both sender fields stay empty rather than keep those of an earlier preview.
void TFrmSendFax::btAnteprimaFaxClick()
{
    // The cover's sender is the line as it is now, read again.
    LineOrganization.clear();
    LineAddress.clear();
    const int index = edLineaFax->currentIndex();
    if (index >= 0 && index < static_cast<int>(LineeFax.size())) {
        if (const auto line = orv::fax::LeggiIndirizzoFax(SharedMySQLClient(), LineeFax[static_cast<std::size_t>(index)].ID)) {
            LineOrganization = line->Organization;
            LineAddress = line->Numero;
        }
    }
    EnsureMainDoc();
    TFrmDlInviaFax::btAnteprimaFaxClick();
}

// A true result lets the window close. That includes a missing spool file and a failed submission,
// both of which show their message first; since closing deletes the spool file, there is no second
// attempt from this window.
bool TFrmSendFax::FormCloseQuery(bool confirmed)
{
    if (!TFrmDlInviaFax::FormCloseQuery(confirmed))
        return false;
    if (!confirmed)
        return true;

    const int index = edLineaFax->currentIndex();
    if (index < 0 || index >= static_cast<int>(LineeFax.size()))
        return Refuse("Selezionare una linea fax valida.", tabFaxDest, edLineaFax);
    const std::int32_t lineID = LineeFax[static_cast<std::size_t>(index)].ID;
    const bool report = edRapportoInvioFax->isChecked();
    const bool print = edStampaFaxInviato->isChecked();
    PrefissoCentr = orv::chars::trim(toWin1252(edFaxPrefissoCentr->currentText()));

    // The file is looked for again here because it may have disappeared while the window was open.
    if (!spoolFileExists(m_spoolFile)) {
        tbpFax->setCurrentWidget(tabFaxDest);
        AppMessageBox("File di spooling inesistente: impossibile inviare il fax.", MsgBoxFlags::Error, this);
        return true;
    }

    // The block that follows limits the hourglass to conversion and submission, so it is gone
    // before the submission errors are shown.
    const int cover = FillCoverParam();
    std::vector<AnsiString> errors;
    bool sent = false;
    {
        const HourglassCursor hourglass;
        EnsureMainDoc();
        AnsiString error;
        bool converted = false;
        try {
            converted = orv::fax::ConvertFaxAttach(true, MainDoc, FaxAttach, error);
        } catch (const EOrvanto& e) {
            // An exception from the conversion ends in the same refusal as a plain false result,
            // with its own text.
            error = ShownErrorText(e);
        }
        if (!converted)
            return Refuse(error, tabFaxDest, edFaxNumber);

        orv::fax::TCaseLinkArgs link;
        link.Ask = LumaqActive;
        sent = orv::fax::InviaFaxFileToServer(*m_srv, lineID, MainDoc, FaxAttach, 0, PrefissoCentr,
                                              Destinatari.dests(), cover, report, print, Window, link, this, errors,
                                              this);
    }
    if (!sent) {
        tbpFax->setCurrentWidget(tabFaxDest);
        for (const AnsiString& line : errors)
            AppMessageBox(line, MsgBoxFlags::Error, this);
    }
    return true;
}

void TFrmSendFax::FormDestroy()
{
    if (m_destroyed)
        return;
    // Set before any of the work, so that a nested or later call finds it done. A spool file that
    // is already gone (ENOENT) is not logged as an error.
    m_destroyed = true;
    // The printed document is this program's from its start: whatever happens it goes with the window.
    if (!orv::chars::trim(m_spoolFile).empty() && ::unlink(m_spoolFile.c_str()) != 0 && errno != ENOENT)
        WriteErrorLog("Impossibile eliminare il file di spooling " + m_spoolFile + ".");
    if (!FatalErrorShown) {
        // The window is going: a failure here can only be noted.
        try {
            SalvaParametriLocali();
        } catch (const EOrvanto& e) {
            WriteErrorLog(e.message());
        }
    }
    // The connections are dropped last, after the settings are saved and the base class has
    // cleaned up. The m_srv object itself lives on until the members are destroyed.
    TFrmDlInviaFax::FormDestroy();
    DisconnectDatabase(SharedMySQLClientSlot());
    SrvDisconnectMain(*m_srv);
}

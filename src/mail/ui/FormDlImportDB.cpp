/*
 * Asks for the server, port and database of another installation and copies its archive under one
 * folder. The start button checks the fields, refuses the program's own server, tests that the
 * source answers, asks for confirmation and opens a second connection, after which runImport does
 * the copy. The copy runs inside the click handler, and its stop callback lets window events
 * through so that the user can still ask to stop. m_running and m_cancel carry the state between
 * these nested handlers.
 */
#include "FormDlImportDB.h"

#include "AppMessageBox.h"
#include "EventWait.h"
#include "HourglassCursor.h"
#include "LocalSettings.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "ServerConnection.h"
#include "ServerRequests.h"
#include "SistemaOptions.h"
#include "TextQt.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QVBoxLayout>

// `conn` is the destination database and is only borrowed, so it must outlive the dialog. The
// source connection, m_src, belongs to the dialog and is opened when an import starts.
TFrmDlImportDB::TFrmDlImportDB(std::int32_t folderID, QWidget* AOwner, const AnsiString& targetPath,
                               TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_folderID(folderID), m_targetPath(targetPath), m_conn(conn)
{
    setObjectName(QStringLiteral("FrmDlImportDB"));
    setWindowTitle(QStringLiteral("Importa archivi"));

    auto* destCaption = new QLabel(QStringLiteral("Cartella destinazione"), this);
    lbCartellaDestRoot = new QLabel(this);
    lbCartellaDestRoot->setObjectName(QStringLiteral("lbCartellaDestRoot"));
    // Plain text keeps a folder named "<b>x</b>" from being shown as formatted text.
    lbCartellaDestRoot->setTextFormat(Qt::PlainText);
    auto* group = new QGroupBox(QStringLiteral(" Archivi da importare "), this);
    // Host names and IPv6 addresses too, not only the 15 characters of an IPv4 address.
    edSrvAddressSrc = orv::ui::namedLineEdit(group, "edSrvAddressSrc", 255);
    orv::ui::keepCharsVisible(edSrvAddressSrc, 30);
    edSrvPortSrc = orv::ui::namedLineEdit(group, "edSrvPortSrc", 5);
    // The validator limits typing to digits, but it accepts numbers above 65535, the highest TCP
    // port, and the field can be left empty. The text therefore still goes through
    // CheckArchiveSource.
    edSrvPortSrc->setValidator(new QIntValidator(0, 99999, edSrvPortSrc));
    orv::ui::keepCharsVisible(edSrvPortSrc, 6);
    edNomeDBSrc = orv::ui::namedLineEdit(group, "edNomeDBSrc", 64);
    orv::ui::keepCharsVisible(edNomeDBSrc, 20);
    auto* grid = new QGridLayout(group);
    grid->addWidget(orv::ui::buddyLabel(group, QStringLiteral("&Indirizzo TCP/IP del server"), edSrvAddressSrc), 0, 0);
    grid->addWidget(edSrvAddressSrc, 0, 1);
    grid->addWidget(orv::ui::buddyLabel(group, QStringLiteral("&Porta del server"), edSrvPortSrc), 1, 0);
    grid->addWidget(edSrvPortSrc, 1, 1, Qt::AlignLeft);
    grid->addWidget(orv::ui::buddyLabel(group, QStringLiteral("&Nome database"), edNomeDBSrc), 2, 0);
    grid->addWidget(edNomeDBSrc, 2, 1);
    grid->setColumnStretch(1, 1);
    lbProgress = new QLabel(this);
    lbProgress->setObjectName(QStringLiteral("lbProgress"));
    lbProgress->setTextFormat(Qt::PlainText);
    btAvviaImport = orv::ui::namedButton(this, "btAvviaImport", QStringLiteral("&Avvia"));
    btAvviaImport->setDefault(true);
    btAnnullaImport = orv::ui::namedButton(this, "btAnnullaImport", QStringLiteral("Ann&ulla"));
    // Shown by runImport for the length of a run and hidden again when it ends.
    btAnnullaImport->setVisible(false);
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setVisible(false);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("C&hiudi"));

    auto* dest = new QHBoxLayout;
    dest->addWidget(destCaption);
    dest->addWidget(lbCartellaDestRoot, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(dest);
    layout->addWidget(group);
    layout->addWidget(lbProgress);
    layout->addLayout(orv::ui::buttonRow({btAvviaImport, btAnnullaImport}, {btConferma, btAnnulla}));

    orv::ui::tabOrder({edSrvAddressSrc, edSrvPortSrc, edNomeDBSrc, btAvviaImport, btAnnullaImport, btConferma,
                       btAnnulla});
    connect(btAvviaImport, &QPushButton::clicked, this, [this] { btAvviaImportClick(); });
    connect(btAnnullaImport, &QPushButton::clicked, this, [this] { btAnnullaImportClick(); });
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlImportDB::reject);
    // Comes last because it fills and focuses widgets created above.
    FormCreate();
}

TFrmDlImportDB::~TFrmDlImportDB() = default;

void TFrmDlImportDB::FormCreate()
{
    lbCartellaDestRoot->setText(orv::text::fromWin1252(m_targetPath));
    lbProgress->clear();
    edSrvAddressSrc->setFocus();
}

// A QDialog sends Esc and the window's close button through reject, as the close button of this
// form does, so one test covers these ways out.
void TFrmDlImportDB::reject()
{
    // During a run, leaving means asking to stop it.
    if (m_running) {
        btAnnullaImportClick();
        return;
    }
    TFrmGenericDialog::reject();
}

void TFrmDlImportDB::btAnnullaImportClick()
{
    // The click arrives through the event handling inside the run, so the copy waits while this
    // box is open. A yes only sets the flag, and the run ends when its stop callback returns it. A
    // no leaves the copy going.
    if (AppMessageBox("Annullare importazione archivi nella cartella \"" + m_targetPath + "\"?", MsgBoxFlags::YesNo,
                      this) == MsgBoxAnswer::IDYES)
        m_cancel = true;
    edNomeDBSrc->setFocus();
}

void TFrmDlImportDB::btAvviaImportClick()
{
    // Keeps a second import from starting inside the first, whose callback handles events.
    if (m_running)
        return;
    // The check reports which field is wrong, so the focus can go there, and it also gives the
    // port as a number for the steps below.
    const orv::mail::TArchiveSourceCheck check = orv::mail::CheckArchiveSource(
        orv::text::toWin1252(edSrvAddressSrc->text()), orv::text::toWin1252(edSrvPortSrc->text()), orv::text::toWin1252(edNomeDBSrc->text()));
    if (check.Field != orv::mail::TArchiveField::None) {
        AppMessageBox(check.Error, MsgBoxFlags::Error, this);
        QLineEdit* field = check.Field == orv::mail::TArchiveField::Address ? edSrvAddressSrc
                           : check.Field == orv::mail::TArchiveField::Port  ? edSrvPortSrc
                                                                            : edNomeDBSrc;
        field->setFocus();
        return;
    }
    const AnsiString address = orv::text::toWin1252(edSrvAddressSrc->text().trimmed());
    const AnsiString dbName = orv::text::toWin1252(edNomeDBSrc->text());
    // The configured address is preferred, and the URL stands in when there is none.
    const AnsiString ours =
        ParametriLocali.MsgServerAddr.empty() ? ParametriLocali.MsgServerURL : ParametriLocali.MsgServerAddr;
    // Source and destination must differ, or the archive would be copied into itself. This is
    // settled before the network is touched.
    if (orv::mail::IsSameServer(address, check.Port, ours, ParametriLocali.ServerSocketPort)) {
        AppMessageBox("Server relativo all'archivio sorgente coincidente con quello destinazione", MsgBoxFlags::Error,
                      this);
        return;
    }
    {
        // A throwaway connection that shows whether the messaging server answers before the user
        // is asked to confirm. Nothing is sent through it here, and it is dropped at once.
        QTcpSocket probe;
        AnsiString errorText;
        if (!SocketConnectWait(ParametriLocali.ConnectTimeoutMs, probe, address, errorText, check.Port, {})) {
            AppMessageBox(errorText, MsgBoxFlags::Error, this);
            return;
        }
        probe.abort();
    }
    if (AppMessageBox("Confermare importazione archivi nella cartella \"" + m_targetPath + "\"?", MsgBoxFlags::YesNo,
                      this) != MsgBoxAnswer::IDYES)
        return;
    AnsiString errorText;
    if (!orv::mail::ConnectArchiveDatabase(m_src, ParametriLocali.ConnectTimeoutMs, address, dbName, errorText)) {
        // Clears whatever the failed attempt left in m_src, so the next click starts afresh.
        DisconnectDatabase(m_src);
        AppMessageBox(errorText, MsgBoxFlags::Error, this);
        return;
    }
    // The dialog closes only after a complete import. Otherwise it stays open with its fields
    // filled in.
    if (runImport(address, check.Port))
        accept();
}

bool TFrmDlImportDB::runImport(const AnsiString& address, int port)
{
    // Put back however the run ends.
    struct Restore {
        // The destructor runs on each return and on an exception. It lives until runImport ends,
        // so the window is still in its running state while the result boxes below are open. The
        // hourglass member goes last, after the destructor body has closed the source connection.
        TFrmDlImportDB* w;
        HourglassCursor hourglass;
        ~Restore()
        {
            DisconnectDatabase(w->m_src);
            w->m_running = false;
            w->lbProgress->setVisible(false);
            w->btAvviaImport->setEnabled(true);
            w->btAnnullaImport->setVisible(false);
        }
    } restore{this, {}};
    m_running = true;
    // Cleared at the start, since a flag left over from a stopped run would end this one at its
    // first check.
    m_cancel = false;
    lbProgress->setVisible(true);
    btAvviaImport->setEnabled(false);
    btAnnullaImport->setVisible(true);

    // Comes after `restore` exists, so this early return also closes the source connection, and
    // before a single item is copied.
    if (const AnsiString error = DatabaseVersionError(m_src.get()); !error.empty()) {
        AppMessageBox(error, MsgBoxFlags::Error, this);
        return false;
    }
    // The two targets name the messaging servers of both sides, which the import needs besides the
    // two database connections. The source is known by address alone, our own by address and URL.
    TSocketTarget srcServer;
    SetSocketTarget(srcServer, address, {}, port);
    TSocketTarget dstServer;
    SetSocketTarget(dstServer, ParametriLocali.MsgServerAddr, ParametriLocali.MsgServerURL,
                    ParametriLocali.ServerSocketPort);
    orv::mail::TArchiveImport run(m_src.get(), m_conn, m_folderID, srcServer, dstServer,
                                  {[this](const AnsiString& text) { showProgress(text); },
                                   [this] {
                                       // Events are handled before the flag is read, so a stop
                                       // confirmed during this very call takes effect now and not
                                       // at the next check.
                                       orv::events::letEventsThrough();
                                       return m_cancel;
                                   }});
    orv::mail::TArchiveOutcome outcome{};
    // Only EOrvanto is turned into a box here. Another exception leaves the method, after
    // `restore` has put the window back.
    try {
        outcome = run.Run();
    } catch (const EOrvanto& e) {
        // The other installation's data or either database failed: what was copied stays, and the
        // dialog stays open for another try.
        AppMessageBox(orv::mail::ArchiveFailedText(m_targetPath, ShownErrorText(e)), MsgBoxFlags::Error, this);
        return false;
    }
    // A stop asked for by the user is not an error, but it also returns false, so the dialog
    // remains open.
    if (outcome == orv::mail::TArchiveOutcome::Stopped) {
        AppMessageBox(orv::mail::ArchiveStoppedText(), MsgBoxFlags::Warning, this);
        return false;
    }
    lbProgress->clear();
    // The closing text is given the faxes that the run found too large, so the user hears of them
    // even though the import counts as complete.
    AppMessageBox(orv::mail::ArchiveCompletedText(run.TooLargeFaxes()), MsgBoxFlags::Information, this);
    return true;
}

void TFrmDlImportDB::showProgress(const AnsiString& text)
{
    lbProgress->setText(orv::text::fromWin1252(text));
    // Drawn at once, because a normal update would wait for the event loop while the copy keeps
    // this thread busy.
    lbProgress->repaint();
}

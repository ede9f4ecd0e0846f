/*
 * Shows the fax print queue in a grid and lets the user refresh, print and delete its jobs, and
 * lets an administrator manage the spooler service of this computer. LoadRows reads the queue into
 * m_rows, and the grid's callbacks draw cells and set the buttons from that list. Grid row n
 * stands for m_rows[n - 1], so a job that must be found again after a reload is remembered by its
 * ID, not its row. Printing and deleting end with a reload. The spooler commands ask the service
 * for its state again before choosing which button to show.
 */
#include "FormCodaFax.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "BXDialogs.h"
#include "BXVLStringGrid.h"
#include "ChosenPrinter.h"
#include "CurrentUser.h"
#include "FaxJobPrint.h"
#include "FormDlScegliStampanteSpoolerLow.h"
#include "HourglassCursor.h"
#include "LocalSettings.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "PrinterParams.h"
#include "Processes.h"
#include "ScreenFit.h"
#include "ServiceControl.h"
#include "TextQt.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace {

using orv::fax::TSpoolerButton;
namespace svc = orv::svc;

constexpr const char* spoolerService = "OVSpoolerSrv";
// What a grid cell keeps beside its text: the grid line and the text's margins on both sides.
constexpr int cellTextMargin = 8;
constexpr const char* spoolerDisplayName = "Spooler coda fax";

const char* const startFailed = "Impossibile avviare lo spooler della coda fax: installazione non completata.";
const char* const installFailed = "Impossibile installare lo spooler della coda fax: installazione non completata.";

} // namespace

TFrmCodaFax::TFrmCodaFax(QWidget* AOwner, Env env) : TFrmGeneric(AOwner), m_env(std::move(env))
{
    setObjectName(QStringLiteral("FrmCodaFax"));
    setWindowTitle(QStringLiteral("Coda di stampa fax"));

    auto* central = new QWidget(this);
    setCentralWidget(central);
    grCodaFax = new TBXVLStringGrid(central);
    grCodaFax->setObjectName(QStringLiteral("grCodaFax"));
    grCodaFax->MultipleSelection = true;
    grCodaFax->SetRowSelect(true);
    // Column 0 is a narrow one without a title; the job's fields take columns 1 to CodaFaxColumns,
    // which is why the width arrays are read at c - 1.
    grCodaFax->SetColCount(orv::fax::CodaFaxColumns + 1);
    grCodaFax->SetColWidths(0, 11);
    static constexpr int widths[orv::fax::CodaFaxColumns] = {115, 110, 60, 60, 90, 110, 50, 80, 80, 120};
    // The columns of short fixed values (the moment, the kind, the state, the pages) show them
    // whole at any font and scale; the design widths were made for a smaller font.
    const QFontMetrics metrics(grCodaFax->font());
    // Measures sample texts in the grid's own font and returns the widest, plus the room a cell
    // keeps around its text.
    const auto widest = [&metrics](std::initializer_list<const char*> values) {
        int most = 0;
        for (const char* v : values)
            most = std::max(most, metrics.horizontalAdvance(orv::text::fromWin1252(v)));
        return most + cellTextMargin;
    };
    // A 0 marks a column with no sample text, so the larger-of-two choice below keeps its design
    // width. If the date sample measured 140, its column would take 140 instead of the designed
    // 115.
    const int contents[orv::fax::CodaFaxColumns] = {
        widest({"00-00-0000 00:00:00"}),
        widest({"Solo copertina fax", "Fax completo", "Fax senza copertina", "Rapporto invio"}),
        widest({" FALLITO", " Inviato", " Ricevuto"}),
        0, 0, 0, widest({"   9999"}), 0, 0, 0};
    for (int c = 1; c <= orv::fax::CodaFaxColumns; ++c)
        grCodaFax->SetColWidths(c, std::max(widths[c - 1], contents[c - 1]));
    for (int c = 1; c <= orv::fax::CodaFaxColumns; ++c)
        grCodaFax->SetCells(c, 0, orv::fax::CodaFaxColumnTitle(c));
    grCodaFax->KeepColumnsVisible();

    btAggiorna = orv::ui::namedButton(central, "btAggiorna", QStringLiteral("&Aggiorna"));
    btStampa = orv::ui::namedButton(central, "btStampa", QStringLiteral("Sta&mpa"));
    btElimina = orv::ui::namedButton(central, "btElimina", QStringLiteral("&Elimina"));
    btInstallSpooler = orv::ui::namedButton(central, "btInstallSpooler", QStringLiteral("Installa sp&ooler"));
    btInstallSpooler->setToolTip(QStringLiteral("Installa spooler stampa fax su questo computer"));
    btUninstallSpooler = orv::ui::namedButton(central, "btUninstallSpooler", QStringLiteral("Disinstalla sp&ooler"));
    btUninstallSpooler->setToolTip(QStringLiteral("Disinstalla spooler stampa fax da questo computer"));
    btScegliStampanteSpooler =
        orv::ui::namedButton(central, "btScegliStampanteSpooler", QStringLiteral("S&cegli stampante"));
    btScegliStampanteSpooler->setToolTip(QStringLiteral("Scegli la stampante per l'eventuale spooler su questo computer"));
    btEsci = orv::ui::namedButton(central, "btEsci", QStringLiteral("E&sci"));

    auto* column = new QVBoxLayout(central);
    column->addWidget(grCodaFax, 1);
    // Install and remove share one place: only one of them is ever shown.
    // Printing ends the usual visit, so it stands beside the closing button.
    column->addLayout(orv::ui::buttonRow({btAggiorna, btElimina, btInstallSpooler, btUninstallSpooler,
                                          btScegliStampanteSpooler},
                                         {btStampa, btEsci}));
    orv::ui::tabOrder({grCodaFax, btAggiorna, btElimina, btInstallSpooler, btUninstallSpooler,
                       btScegliStampanteSpooler, btStampa, btEsci});
    resize(900, 420);

    // The grid's callbacks are in place before FormCreate loads the rows, so the first load can
    // already draw its cells and set the buttons.
    grCodaFax->OnGetRecord = [this](TBXVLStringGrid*, int Ind) { grCodaFaxGetRecord(Ind); };
    grCodaFax->OnRowChange = [this](TBXVLStringGrid*, int Ind) { grCodaFaxRowChange(Ind); };
    // Lets eventFilter see the grid's key presses before the grid handles them.
    grCodaFax->installEventFilter(this);
    connect(btAggiorna, &QPushButton::clicked, this, orv::ui::guarded([this] { btAggiornaClick(); }));
    connect(btStampa, &QPushButton::clicked, this, orv::ui::guarded([this] { btStampaClick(); }));
    connect(btElimina, &QPushButton::clicked, this, orv::ui::guarded([this] { btEliminaClick(); }));
    connect(btInstallSpooler, &QPushButton::clicked, this, orv::ui::guarded([this] { btInstallSpoolerClick(); }));
    connect(btUninstallSpooler, &QPushButton::clicked, this, orv::ui::guarded([this] { btUninstallSpoolerClick(); }));
    connect(btScegliStampanteSpooler, &QPushButton::clicked, this,
            orv::ui::guarded([this] { btScegliStampanteSpoolerClick(); }));
    connect(btEsci, &QPushButton::clicked, this, [this] { btEsciClick(); });
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, [this] { btEsciClick(); });

    // Runs last, because it uses the buttons, the grid and the layout built above.
    FormCreate();
}

TFrmCodaFax::~TFrmCodaFax() = default;

void TFrmCodaFax::FormCreate()
{
    TFrmGeneric::FormCreate();
    // Both rights are needed to manage the spooler. The machine's right is not even asked for when
    // the user is no program administrator.
    const bool admin = m_env.programAdmin && machineAdmin();
    // Nobody else is shown the spooler's state, so nobody else waits for it.
    const int state = admin ? services().QueryServiceState({}, spoolerService) : svc::StateNotInstalled;
    // Buttons are shown or hidden before the opening size is worked out, because a layout leaves
    // hidden widgets out of its minimum size.
    showSpoolerButton(orv::fax::SpoolerButtonFor(admin, m_env.programAdmin, state));
    btScegliStampanteSpooler->setVisible(admin);
    // The design size, fitted to the screen, and never smaller than the layout needs: at a larger
    // font or scale the grid's columns and the buttons shown need more than the design gave them.
    const QSize opening = orv::ui::fitToScreen(*this, size()).expandedTo(minimumSizeHint());
    resize(opening);
    setMinimumSize(opening);
    LoadRows(-1);
    grCodaFax->setFocus();
}

// A check supplied in the environment takes the place of the system's own. It is called again at
// every use, so the answer may change while the window is open.
bool TFrmCodaFax::machineAdmin() const
{
    return m_env.machineAdmin ? m_env.machineAdmin() : IsUserAdmin();
}

// The supplied service control is only borrowed: it must outlive the window, since each spooler
// command comes here for it.
svc::ServiceControl& TFrmCodaFax::services() const
{
    return m_env.services ? *m_env.services : svc::systemServices();
}

void TFrmCodaFax::showSpoolerButton(TSpoolerButton button)
{
    // Each button has its own test, so a value that is neither Install nor Uninstall hides both.
    btInstallSpooler->setVisible(button == TSpoolerButton::Install);
    btUninstallSpooler->setVisible(button == TSpoolerButton::Uninstall);
}

void TFrmCodaFax::btEsciClick()
{
    close();
}

bool TFrmCodaFax::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grCodaFax && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Delete is consumed even while the button is disabled, so the grid never acts on it. The
        // handlers are called directly here, hence the same guarded wrapper the button clicks
        // have.
        if (key == Qt::Key_Delete) {
            if (btElimina->isEnabled())
                orv::ui::guarded([this] { btEliminaClick(); })();
            return true;
        }
        if (key == Qt::Key_F5) {
            orv::ui::guarded([this] { btAggiornaClick(); })();
            return true;
        }
    }
    return TFrmGeneric::eventFilter(watched, event);
}

// Reads the queue again and makes the job with this ID the current row. A job found at index 2
// becomes grid row 3; one no longer in the queue gives row 1, and an empty queue gives row 0.
// Callers pass -1 when they have no job to return to.
void TFrmCodaFax::LoadRows(int selectID)
{
    {
        const HourglassCursor busy;
        m_rows = orv::fax::LeggiRigheCodaFax(m_env.conn, m_env.userId);
    }
    const int count = static_cast<int>(m_rows.size());
    const auto found = std::find_if(m_rows.begin(), m_rows.end(),
                                    [selectID](const orv::fax::TCodaFaxRow& r) { return r.Job.ID == selectID; });
    const int index = found == m_rows.end() ? 0 : static_cast<int>(found - m_rows.begin());
    // A first setting by row count alone; grCodaFaxRowChange narrows it to what the current row
    // allows.
    btStampa->setEnabled(count > 0);
    btElimina->setEnabled(count > 0);
    // The selection is held as row numbers, which may stand for other jobs after a reload;
    // clearing it keeps a later delete from taking those.
    grCodaFax->ClearSelection();
    grCodaFax->SetRecordCount(count, count > 0 ? index + 1 : 0, false);
}

// Turns the grid's row into an index of m_rows, or -1 when no job is current, as on the header row
// 0 or with an empty queue.
int TFrmCodaFax::currentIndex() const
{
    const int index = grCodaFax->Row() - 1;
    return index >= 0 && index < static_cast<int>(m_rows.size()) ? index : -1;
}

int TFrmCodaFax::currentID() const
{
    const int index = currentIndex();
    return index < 0 ? -1 : m_rows[static_cast<std::size_t>(index)].Job.ID;
}

// Fills one grid row when the grid asks for it. A row outside the loaded list is ignored.
void TFrmCodaFax::grCodaFaxGetRecord(int Ind)
{
    const int index = Ind - 1;
    if (index < 0 || index >= static_cast<int>(m_rows.size()))
        return;
    const orv::fax::TCodaFaxRow& row = m_rows[static_cast<std::size_t>(index)];
    for (int c = 1; c <= orv::fax::CodaFaxColumns; ++c)
        grCodaFax->SetCells(c, Ind, orv::fax::CodaFaxCellText(row, c));
}

void TFrmCodaFax::grCodaFaxRowChange(int Ind)
{
    const int index = Ind - 1;
    if (index < 0 || index >= static_cast<int>(m_rows.size()))
        return;
    // What may be done depends on the job itself, so both buttons follow the current row.
    const auto commands = orv::fax::CodaFaxRowCommands(m_rows[static_cast<std::size_t>(index)]);
    btStampa->setEnabled(commands.Stampa);
    btElimina->setEnabled(commands.Elimina);
}

void TFrmCodaFax::btAggiornaClick()
{
    // The ID is taken before the reload, so the same job stays current even if others were added
    // or removed above it.
    LoadRows(currentID());
    grCodaFax->setFocus();
}

void TFrmCodaFax::btStampaClick()
{
    const int index = currentIndex();
    // The job's own permission is asked again, since LoadRows enables the button by row count
    // alone.
    if (index < 0 || !orv::fax::CodaFaxRowCommands(m_rows[static_cast<std::size_t>(index)]).Stampa)
        return;
    const auto dialog = PrintDialogFor(this);
    if (!dialog->Execute())
        return;
    // Works on a copy, so the row in m_rows stays as loaded until the reload below replaces it.
    TArCodaFaxEle job = m_rows[static_cast<std::size_t>(index)].Job;
    orv::fax::TJobResult result;
    try {
        const HourglassCursor busy;
        result = orv::fax::StampaJobCodaFax(m_env.conn, job, orv::ui::PrinterParamsOf(dialog->Printer()), {},
                                            orv::ui::OutputFileOf(dialog->Printer()));
    } catch (const EMySqlError&) {
        // Database errors go on to the caller's handling; this clause stands first so that the
        // broader one below does not turn them into a printing message.
        throw;
    } catch (const EOrvanto& e) {
        // A printer that fails or refuses the job is said; the queue stays as it was.
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
        return;
    }
    // A job that was not printed is explained only when a reason came back. The queue is reloaded
    // either way, to show the job's state as it is now stored.
    if (result.Outcome == orv::fax::TJobOutcome::NotPrinted && !result.Reason.empty())
        AppMessageBox(result.Reason, MsgBoxFlags::Error, this);
    LoadRows(job.ID);
}

// Deletes the selected rows after a confirmation, then returns to a neighbouring job. The row to
// keep is chosen before anything is removed and remembered by ID, because the numbers shift: if
// rows 2 and 3 go and the grid keeps row 4, m_rows[3] gives the ID, and after the reload that job
// is found at row 2. With no row to keep, -1 leads to the first one.
void TFrmCodaFax::btEliminaClick()
{
    const TVLArrayInteger selected = grCodaFax->GetSelectedRows();
    if (selected.empty())
        return;
    const int keepRow = grCodaFax->RowToKeepAfterRemove(selected);
    const int keepID = keepRow >= 1 && keepRow <= static_cast<int>(m_rows.size())
                           ? m_rows[static_cast<std::size_t>(keepRow - 1)].Job.ID
                           : -1;
    const AnsiString question = selected.size() == 1
                                    ? AnsiString("Confermare eliminazione della riga selezionata?")
                                    : "ATTENZIONE: selezione multipla.\r\nConfermare eliminazione delle " +
                                          std::to_string(selected.size()) + " righe selezionate?";
    if (AppMessageBox(question, MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    // The grid counts its rows from 1, the list from 0: selected rows 2 and 5 become indexes 1 and
    // 4.
    std::vector<int> indexes;
    indexes.reserve(selected.size());
    for (const int row : selected)
        indexes.push_back(row - 1);
    orv::fax::TCodaFaxDeleted done;
    {
        const HourglassCursor busy;
        done = orv::fax::EliminaRigheCodaFax(m_env.conn, m_rows, indexes);
    }
    // Reloaded before the warning, so the list behind the message already shows which jobs remain.
    LoadRows(keepID);
    if (done.Skipped > 0)
        AppMessageBox("Uno o più messaggi non sono stati eliminati per la mancanza del relativo permesso.",
                      MsgBoxFlags::Warning, this);
}

// Edits the printer settings the spooler on this computer reads. Cancelling the dialog leaves the
// stored settings alone. The closing notice depends on the uninstall button being shown, which
// stands for an installed spooler; without one there is no next cycle to announce.
void TFrmCodaFax::btScegliStampanteSpoolerClick()
{
    TParamsStampante params;
    try {
        params = StrToParamsStampante(SpoolerIniFileName(), {});
    } catch (const EOrvanto&) {
        // A settings file the reader refuses is replaced by the choice made now.
        params = TParamsStampante{};
    }
    TFrmDlScegliStampanteSpoolerLow dialog(params, this, false);
    dialog.setWindowTitle(QStringLiteral("Scegli stampante per lo spooler di questo computer"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        SalvaStampanteSpooler(dialog.Params);
    } catch (const EMySqlError&) {
        // As in printing, a database error is passed on, while other failures to save are shown
        // here and end the command.
        throw;
    } catch (const EOrvanto& e) {
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
        return;
    }
    // The daemon reads its settings at every pass: nothing needs to be reinstalled.
    if (!btUninstallSpooler->isHidden())
        AppMessageBox("La nuova stampante sarà usata dallo spooler a partire dal prossimo ciclo di stampa.",
                      MsgBoxFlags::Information, this);
}

// Installs and starts the spooler, or just starts one already installed. The order matters: rights
// first, then the user's consent, then a count of the waiting jobs, because a started spooler
// begins sending them to the printer. Only after both questions is the service touched.
void TFrmCodaFax::btInstallSpoolerClick()
{
    if (!machineAdmin()) {
        AppMessageBox("L'installazione dello spooler della coda fax può essere eseguita solo con i diritti di "
                      "Amministratore di sistema: impossibile continuare.",
                      MsgBoxFlags::Error, this);
        return;
    }
    if (AppMessageBox("Confermare l'installazione dello spooler della coda fax?\r\n\r\n(ATTENZIONE: se si desidera "
                      "configurare la stampante utilizzata dallo spooler è necessario farlo prima dell'installazione "
                      "dello spooler stesso)",
                      MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    // A second confirmation is asked only when jobs are waiting; an empty queue goes straight on.
    const std::int64_t waiting = orv::fax::ContaRigheDaStampare(m_env.conn);
    if (waiting > 0 &&
        AppMessageBox("Risultano " + std::to_string(waiting) +
                          " righe da stampare: installando lo spooler queste saranno inviate alla stampante. "
                          "Proseguire comunque?",
                      MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;

    svc::ServiceControl& control = services();
    // Three cases follow: already running, which needs only a message; not installed or unreadable
    // (a negative state), which is installed and started; and any other state, taken as installed
    // but not running, which is only started.
    const int state = control.QueryServiceState({}, spoolerService);
    if (state == svc::StateRunning) {
        AppMessageBox("Lo spooler della coda fax risulta già installato ed in esecuzione.", MsgBoxFlags::Information,
                      this);
    } else if (state == svc::StateNotInstalled || state < 0) {
        // A state that cannot be read (systemctl missing or failing) is not taken for an installed
        // spooler: enabling it then fails and says so.
        bool installed = false;
        bool started = false;
        {
            const HourglassCursor busy;
            installed = control.InstallService(spoolerService, spoolerDisplayName, {});
            // Starting is tried only after a successful installation, so the messages below can
            // tell which of the two steps failed.
            started = installed && control.StartServiceWait(spoolerService);
        }
        if (!installed)
            AppMessageBox(installFailed, MsgBoxFlags::Error, this);
        else if (!started)
            AppMessageBox(startFailed, MsgBoxFlags::Error, this);
        else
            AppMessageBox("Installazione dello spooler della coda fax completata con successo.",
                          MsgBoxFlags::Information, this);
    } else {
        AppMessageBox("Lo spooler della coda fax risulta già installato. Adesso si proverà ad avviarlo.",
                      MsgBoxFlags::Information, this);
        bool started = false;
        {
            const HourglassCursor busy;
            started = control.StartServiceWait(spoolerService);
        }
        if (!started)
            AppMessageBox(startFailed, MsgBoxFlags::Error, this);
    }
    // The state is read again instead of being inferred from the steps above: a spooler that was
    // installed but did not start still needs its uninstall button. When the state cannot be read,
    // the buttons stay as they are.
    const int now = control.QueryServiceState({}, spoolerService);
    if (now != svc::StateNotInstalled && now >= 0)
        showSpoolerButton(TSpoolerButton::Uninstall);
}

// Removes the spooler after checking the rights and asking for confirmation. It may have been
// removed elsewhere since the window opened, so its state is read first.
void TFrmCodaFax::btUninstallSpoolerClick()
{
    if (!machineAdmin()) {
        AppMessageBox("La disinstallazione dello spooler della coda fax può essere eseguita solo con i diritti di "
                      "Amministratore di sistema: impossibile continuare.",
                      MsgBoxFlags::Error, this);
        return;
    }
    if (AppMessageBox("Confermare la disinstallazione dello spooler della coda fax?", MsgBoxFlags::YesNo, this) !=
        MsgBoxAnswer::IDYES)
        return;
    svc::ServiceControl& control = services();
    // Only a definite "not installed" skips the removal. A state that cannot be read still goes on
    // to RemoveService, whose result decides the message.
    if (control.QueryServiceState({}, spoolerService) == svc::StateNotInstalled) {
        AppMessageBox("Spooler della coda fax non installato.", MsgBoxFlags::Information, this);
    } else {
        bool removed = false;
        {
            const HourglassCursor busy;
            removed = control.RemoveService(spoolerService);
        }
        if (removed)
            AppMessageBox("Disinstallazione dello spooler della coda fax completata con successo.",
                          MsgBoxFlags::Information, this);
        else
            AppMessageBox("Impossibile chiudere lo spooler della coda fax: disinstallazione non completata.",
                          MsgBoxFlags::Error, this);
    }
    // The install button returns only once the service is reported as gone; after a failed removal
    // the uninstall button stays, so the user can try again.
    if (control.QueryServiceState({}, spoolerService) == svc::StateNotInstalled)
        showSpoolerButton(TSpoolerButton::Install);
}

// Opens the queue window with the session's connection, user and program rights, read once here
// and kept by the window.
void TFaxPrintQueueService::OpenFaxPrintQueue(QWidget* owner)
{
    TFrmCodaFax::Env env;
    env.conn = SharedMySQLClient();
    env.userId = CurrUserIDValue();
    env.programAdmin = CurrUserIsAdmin;
    auto* window = new TFrmCodaFax(owner, std::move(env));
    // The window deletes itself when closed, so it is created with new and not used after
    // OpenModal.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->OpenModal();
}

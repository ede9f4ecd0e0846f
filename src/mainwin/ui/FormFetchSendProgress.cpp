/*
 * Shows the progress of the server's mail work, one row per account. Progress arrives through
 * UpdateAccountProgress and SetAccountStatus, which keep m_rows and the list widget in the same
 * order, so an index in one is valid in the other. Timer1Timer derives m_busy from the row
 * statuses, and that flag decides whether btAnnulla stops the work or closes the window, and
 * whether closing is refused. Stop, kill and finished notices are posted to the owner window,
 * while the deletion of a message is requested over the server connection.
 */
#include "FormFetchSendProgress.h"

#include "Accounts.h"
#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "MainWindowEvents.h"
#include "FetchSendProgress.h"
#include "FormDlRecvEMailError.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "ServerConnection.h"
#include "TextQt.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace orv::mainwin;
using orv::services::mainWindowEvent;

namespace {

// Without a shared database client the address is empty, and the row is shown all the same.
AnsiString accountAddress(std::int32_t account)
{
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return {};
    return GetEMailAccountIndirizzo(conn, account);
}

} // namespace

TProgressNoticeEvent::TProgressNoticeEvent(int notice, std::int32_t accountID)
    : QEvent(mainWindowEvent(notice)), AccountID(accountID)
{
}

TFrmFetchSendProgress::TFrmFetchSendProgress(TSrvConnection& connection, QWidget* owner)
    : TFrmGeneric(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("FrmFetchSendProgress"));
    setWindowTitle(QStringLiteral("Controllo messaggi"));
    // No border icons but the title; kept above the main window while the server works.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);

    auto* body = new QWidget(this);
    setCentralWidget(body);
    auto* layout = new QVBoxLayout(body);

    grAccount = new QListWidget(body);
    grAccount->setObjectName(QStringLiteral("grAccount"));
    grAccount->setAccessibleName(QStringLiteral("Account"));
    grAccount->setSelectionMode(QAbstractItemView::SingleSelection);
    grAccount->setMinimumWidth(400);
    layout->addWidget(grAccount, 1);

    Animate1 = new QProgressBar(body);
    Animate1->setObjectName(QStringLiteral("Animate1"));
    // With minimum and maximum both 0, Qt shows a moving busy indicator instead of a percentage.
    Animate1->setRange(0, 0);
    Animate1->setTextVisible(false);
    Animate1->setVisible(false);
    layout->addWidget(Animate1);

    auto* buttons = new QHBoxLayout;
    lbAnnullaInCorso = new QLabel(QStringLiteral("Annullamento in corso..."), body);
    lbAnnullaInCorso->setObjectName(QStringLiteral("lbAnnullaInCorso"));
    lbAnnullaInCorso->setVisible(false);
    buttons->addWidget(lbAnnullaInCorso);
    buttons->addStretch(1);
    // The two offers share one place: at most one of them shows.
    btKillThread = orv::ui::namedButton(body, "btKillThread", QStringLiteral("I&nterrompi l'operazione corrente"));
    btKillThread->setVisible(false);
    buttons->addWidget(btKillThread);
    btViewMsgDetails = orv::ui::namedButton(body, "btViewMsgDetails", QStringLiteral("&Visualizza dettagli"));
    btViewMsgDetails->setVisible(false);
    buttons->addWidget(btViewMsgDetails);
    btAnnulla = orv::ui::namedButton(body, "btAnnulla", QStringLiteral("&Annulla"));
    btAnnulla->setDefault(true);
    buttons->addWidget(btAnnulla);
    layout->addLayout(buttons);

    orv::ui::tabOrder({grAccount, btKillThread, btViewMsgDetails, btAnnulla});

    // Esc closes, which a busy window refuses, as its close box would.
    auto* escape = new QAction(this);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(escape);
    connect(escape, &QAction::triggered, this, &QWidget::close);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Apart from the first row, which triggers an update at once, a new status can take up to
    // three seconds to reach m_busy, the animation and the button text.
    Timer1->setInterval(3000);
    connect(Timer1, &QTimer::timeout, this, orv::ui::guarded([this] { Timer1Timer(); }));
    connect(btAnnulla, &QPushButton::clicked, this, orv::ui::guarded([this] { btAnnullaClick(); }));
    connect(btKillThread, &QPushButton::clicked, this, orv::ui::guarded([this] { btKillThreadClick(); }));
    connect(btViewMsgDetails, &QPushButton::clicked, this, orv::ui::guarded([this] { btViewMsgDetailsClick(); }));
    // Qt counts rows from 0 and this class from 1. When no row is current Qt reports -1, which
    // becomes 0 and hides both offers.
    connect(grAccount, &QListWidget::currentRowChanged, this,
            [this](int index) { orv::ui::runGuarded([&] { grAccountSelectCell(index + 1); return true; }); });

    resize(560, 220);
    FormCreate();
    setMinimumSize(size());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Sets the button text and the animation now rather than at the first tick.
    Timer1Timer();
    Timer1->start();
}

TFrmFetchSendProgress::~TFrmFetchSendProgress() = default;

QWidget* TFrmFetchSendProgress::ownerForm() const
{
    return parentWidget();
}

// Rows are numbered from 1: the account in m_rows[0] is row 1. An unknown account gives -1.
int TFrmFetchSendProgress::FindAccountRow(std::int32_t account) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].Account == account)
            return static_cast<int>(i) + 1;
    return -1;
}

// Rows outside the list give 0, so a caller may pass currentRow() + 1 even when nothing is
// selected.
std::int32_t TFrmFetchSendProgress::RowStatus(int row) const
{
    return row >= 1 && static_cast<std::size_t>(row) <= m_rows.size() ? m_rows[static_cast<std::size_t>(row - 1)].Status
                                                                       : 0;
}

void TFrmFetchSendProgress::SetAccountStatus(std::int32_t account, std::int32_t status,
                                             const TParamsEMailHeader* header, const AnsiString& text)
{
    AnsiString address;
    // The address costs a database lookup, so it is fetched just for status -11 and for those that
    // offer the kill; for the others it stays empty.
    if (status == -11 || OffersKill(status))
        address = accountAddress(account);
    const QString shown = orv::text::fromWin1252(ProgressRowText(status, text, address));
    const int row = FindAccountRow(account);
    if (row < 0) {
        // The row goes into m_rows before the list widget changes, because selecting it calls
        // grAccountSelectCell, which reads m_rows.
        m_rows.push_back({account, status, header ? std::optional(*header) : std::nullopt});
        grAccount->addItem(shown);
        if (m_rows.size() == 1) {
            grAccount->setCurrentRow(0);
            Timer1Timer();
        }
        return;
    }
    TRow& r = m_rows[static_cast<std::size_t>(row - 1)];
    r.Status = status;
    grAccount->item(row - 1)->setText(shown);
    // A push without a header leaves the earlier one in place, so the details stay available.
    if (header)
        r.Header = *header;
    // The buttons describe the selected row; a change in another row must not alter them.
    if (grAccount->currentRow() == row - 1)
        showButtons(row);
}

bool TFrmFetchSendProgress::UpdateAccountProgress(std::int32_t account, std::int32_t value, Direction direction,
                                                  const TParamsEMailHeader* header, const AnsiString& text,
                                                  AnsiString& totals, std::int64_t& total)
{
    // An account without a row is passed over here: nothing is added or counted, but the totals
    // are still returned.
    if (const int row = FindAccountRow(account); row > 0) {
        AnsiString shown = text;
        // A positive value is both the status and a number of messages to add. With m_received at
        // 3, a receive push of 2 makes it 5. If the push has no text, the row's present text is
        // passed on instead.
        if (value > 0) {
            if (shown.empty())
                shown = orv::text::toWin1252(grAccount->item(row - 1)->text());
            (direction == Direction::Send ? m_sent : m_received) += value;
        }
        SetAccountStatus(account, value, header, shown);
    }
    bool stillWorking = false;
    // Looks at all the rows, including the one just updated: a single account still working makes
    // the result true.
    for (const TRow& r : m_rows)
        stillWorking = stillWorking || IsStillWorkingStatus(r.Status);
    totals = ProgressTotalsText(m_sent, m_received);
    total = m_sent + m_received;
    return stillWorking;
}

void TFrmFetchSendProgress::showButtons(int row)
{
    if (row <= 0) {
        btKillThread->setVisible(false);
        btViewMsgDetails->setVisible(false);
        return;
    }
    // Indexes without a check, so callers must not pass a row beyond the list; grAccountSelectCell
    // filters those out.
    const TRow& r = m_rows[static_cast<std::size_t>(row - 1)];
    btKillThread->setVisible(m_killAllowed && OffersKill(r.Status));
    btViewMsgDetails->setVisible(OffersDetails(r.Status, r.Header ? &*r.Header : nullptr));
}

void TFrmFetchSendProgress::grAccountSelectCell(int row)
{
    if (row > static_cast<int>(m_rows.size()))
        return;
    showButtons(row);
}

void TFrmFetchSendProgress::Timer1Timer()
{
    // Worked out afresh from all the rows at each tick, so the flag falls back once the last busy
    // status has gone.
    m_busy = false;
    for (const TRow& r : m_rows)
        m_busy = m_busy || IsBusyStatus(r.Status);
    Animate1->setVisible(m_busy);
    if (m_busy) {
        btAnnulla->setText(QStringLiteral("&Annulla"));
        grAccount->setCursor(Qt::WaitCursor);
    } else {
        // Ends the cancelling state set by btAnnullaClick or btKillThreadClick: the notice and the
        // wait cursor stay until no row is busy.
        lbAnnullaInCorso->setVisible(false);
        btAnnulla->setText(QStringLiteral("C&hiudi"));
        grAccount->unsetCursor();
        unsetCursor();
    }
}

void TFrmFetchSendProgress::btAnnullaClick()
{
    QWidget* owner = ownerForm();
    if (!owner)
        return;
    if (!m_busy) {
        close();
        return;
    }
    // Posts one stop notice for each busy account, and Qt takes ownership of the posted events.
    // The rows are not touched here; the window becomes idle when new statuses arrive.
    for (const TRow& r : m_rows)
        if (IsBusyStatus(r.Status))
            QCoreApplication::postEvent(owner, new TProgressNoticeEvent(orv::services::EvProgressStop, r.Account));
    setCursor(Qt::WaitCursor);
    lbAnnullaInCorso->setVisible(true);
}

void TFrmFetchSendProgress::btKillThreadClick()
{
    QWidget* owner = ownerForm();
    const int row = grAccount->currentRow() + 1;
    if (!owner || row <= 0 || !OffersKill(RowStatus(row)))
        return;
    m_hold = true;
    Timer1->stop();
    // The account is remembered rather than the row, so that its present status can be looked up
    // again after the questions. The second question is asked only after a yes to the first.
    const std::int32_t account = m_rows[static_cast<std::size_t>(row - 1)].Account;
    const bool confirmed =
        AppMessageBox("ATTENZIONE\r\nQuesta funzionalità consente la brusca interruzione dell'operazione "
                      "selezionata:\r\nsi deve proseguire solo se si è sicuri che tale operazione sia veramente "
                      "bloccata. Proseguire?",
                      MsgBoxFlags::YesNo, this) == MsgBoxAnswer::IDYES &&
        AppMessageBox("Interrompere veramente l'operazione selezionata?", MsgBoxFlags::YesNo, this) ==
            MsgBoxAnswer::IDYES;
    // The pushes went on while the questions were open: the row may have moved on.
    const int now = FindAccountRow(account);
    if (confirmed && now > 0 && OffersKill(RowStatus(now))) {
        QCoreApplication::postEvent(owner, new TProgressNoticeEvent(orv::services::EvProgressKill, account));
        setCursor(Qt::WaitCursor);
        lbAnnullaInCorso->setVisible(true);
        // The window stays until the user closes it.
    } else {
        // Released when nothing was posted. After a posted kill, m_hold stays set until closeEvent
        // clears it.
        m_hold = false;
    }
    Timer1->start();
}

void TFrmFetchSendProgress::btViewMsgDetailsClick()
{
    const int row = grAccount->currentRow() + 1;
    if (!ownerForm() || row <= 0 || RowStatus(row) != -8 || !m_rows[static_cast<std::size_t>(row - 1)].Header)
        return;
    m_hold = true;
    Timer1->stop();
    const std::int32_t account = m_rows[static_cast<std::size_t>(row - 1)].Account;
    // Copied, not referenced: the dialog runs an event loop, in which a push may replace the
    // header or make m_rows grow and move its elements.
    const TParamsEMailHeader header = *m_rows[static_cast<std::size_t>(row - 1)].Header;
    // A header without a UIDL opens no dialog and sends no request.
    if (!header.UIDL.empty()) {
        TFrmDlRecvEMailError dialog(account, this, header);
        if (dialog.exec() == TFrmDlRecvEMailError::ResultAbort) {
            const TParamsEMailHeader sent = PopRequestHeader(header, dialog.edNoEMailHeaderUID->isChecked());
            TSrvRequest request("DEL_POP_EMAIL");
            request.setParam(1, account);
            // No answer is awaited: the server reports through the progress pushes.
            m_connection.InviaRichiesta(request, ParamsEMailHeaderToText(sent));
        }
    }
    m_hold = false;
    Timer1->start();
}

void TFrmFetchSendProgress::closeEvent(QCloseEvent* event)
{
    // The hold is released even if the closing is then refused. The refusal relies on m_busy as
    // the last timer run left it.
    m_hold = false;
    if (m_busy) {
        event->ignore();
        return;
    }
    // The finished notice concerns no single account, hence the 0. Being posted, it reaches the
    // owner after this handler has returned.
    if (QWidget* owner = ownerForm())
        QCoreApplication::postEvent(owner, new TProgressNoticeEvent(orv::services::EvProgressFinished, 0));
    TFrmGeneric::closeEvent(event);
}

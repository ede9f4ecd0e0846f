#pragma once

// "Controllo messaggi": while the messaging server sends and fetches the mail of e-mail accounts,
// one line per account with the server's latest text, the counts of messages sent and received,
// and the commands to stop the accounts still busy, to end an account whose work is stuck and to
// look at a POP3 message the server failed to fetch. Modeless and on top; the main window opens
// it, feeds it from its push handler and frees it once it may (the hold flag is clear).

#include "FormGeneric.h"
#include "MailBodies.h"

#include <QEvent>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;
class TSrvConnection;

// A notice of the progress window to its owner, carrying the account concerned (stop, kill) or
// none (finished).
class TProgressNoticeEvent : public QEvent {
public:
    TProgressNoticeEvent(int notice, std::int32_t accountID);
    std::int32_t AccountID;
};

class TFrmFetchSendProgress : public TFrmGeneric {
    Q_OBJECT
public:
    enum class Direction { Receive = 0, Send = 1 };

    // `connection` carries "DEL_POP_EMAIL"; the owner receives the window's notices.
    TFrmFetchSendProgress(TSrvConnection& connection, QWidget* owner);
    ~TFrmFetchSendProgress() override;

    QListWidget* grAccount = nullptr;
    QPushButton* btAnnulla = nullptr;
    QPushButton* btKillThread = nullptr;
    QPushButton* btViewMsgDetails = nullptr;
    QLabel* lbAnnullaInCorso = nullptr;
    QProgressBar* Animate1 = nullptr;  // shows that work is running
    QTimer* Timer1 = nullptr;

    void SetAccountStatus(std::int32_t account, std::int32_t status, const TParamsEMailHeader* header,
                          const AnsiString& text);
    // The end of an account's work: true while some account is still working; `totals` is the
    // totals text, `total` the messages sent and received together.
    bool UpdateAccountProgress(std::int32_t account, std::int32_t value, Direction direction,
                               const TParamsEMailHeader* header, const AnsiString& text, AnsiString& totals,
                               std::int64_t& total);
    // The row of the account, from 1; -1 when it has none.
    [[nodiscard]] int FindAccountRow(std::int32_t account) const;

    // A dialog of the window is open or a kill was asked: the owner must not free the window.
    [[nodiscard]] bool Hold() const noexcept { return m_hold; }
    [[nodiscard]] bool Busy() const noexcept { return m_busy; }
    [[nodiscard]] std::int32_t RowStatus(int row) const;

    void Timer1Timer();
    void btAnnullaClick();
    void btKillThreadClick();
    void btViewMsgDetailsClick();
    void grAccountSelectCell(int row);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct TRow {
        std::int32_t Account = 0;
        std::int32_t Status = 0;
        std::optional<TParamsEMailHeader> Header;
    };
    void showButtons(int row);
    [[nodiscard]] QWidget* ownerForm() const;

    TSrvConnection& m_connection;
    std::vector<TRow> m_rows;
    bool m_busy = false;
    bool m_hold = false;
    bool m_killAllowed = true;
    std::int64_t m_sent = 0;
    std::int64_t m_received = 0;
};

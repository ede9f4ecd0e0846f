#include "FormDlInviaSMS.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "AppServices.h"
#include "IRecipientPicker.h"
#include "FaxDestList.h"
#include "HourglassCursor.h"
#include "MessageStore.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "SharedHelpers.h"
#include "SmsText.h"
#include "TextChars.h"
#include "TextQt.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

using orv::fax::TArFaxDest;
using orv::text::fromWin1252;
using orv::text::toWin1252;

namespace {

constexpr const char* recordGone = "Record eliminato da un altro utente.";

// Line breaks are stored as CR LF, as every stored text has them; the field works with LF.
QString storedToField(const AnsiString& stored)
{
    QString text = fromWin1252(stored);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

AnsiString fieldToStored(const QString& field)
{
    QString text = field;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar(u'\n'), QStringLiteral("\r\n"));
    return toWin1252(text);
}

QString charactersText(int value)
{
    return QStringLiteral("N° caratteri: ") + QString::number(value);
}

QString partsText(int value)
{
    return QStringLiteral("N° messaggi frazionati: ") + QString::number(value);
}

} // namespace

TFrmDlInviaSMS::TFrmDlInviaSMS(bool existingDraft, QWidget* AOwner, const TArFaxDest& destinations, bool forward,
                               const AnsiString& lineAddress, const AnsiString& organisation, std::int32_t msgID,
                               Mode mode)
    : TFrmGenericDialog(AOwner), m_existingDraft(existingDraft), m_mode(mode), m_msgID(msgID),
      m_lineAddress(lineAddress), m_organisation(organisation), m_forward(forward)
{
    setObjectName(QStringLiteral("FrmDlInviaSMS"));
    setWindowTitle(QStringLiteral("Invia SMS"));

    // Created in the order of the window, so that Tab follows it.
    edDescrizione = orv::ui::namedLineEdit(this, "edDescrizione", 255);
    edSMSNumber = orv::ui::namedLineEdit(this, "edSMSNumber", 255);
    btAddSMSNumber = orv::ui::namedButton(this, "btAddSMSNumber", QStringLiteral("Aggi&ungi"));
    btAddSMSNumber->setDefault(true);
    btRubricaSearch = new QToolButton(this);
    btRubricaSearch->setObjectName(QStringLiteral("btRubricaSearch"));
    btRubricaSearch->setText(QStringLiteral("..."));
    btRubricaSearch->setToolTip(QStringLiteral("Cerca nella rubrica (Ctrl+R)"));
    btRubricaSearch->setAccessibleName(QStringLiteral("Cerca nella rubrica"));
    ListBoxDestinatari = new QListWidget(this);
    ListBoxDestinatari->setObjectName(QStringLiteral("ListBoxDestinatari"));
    btRemoveSMSNumber = orv::ui::namedButton(this, "btRemoveSMSNumber", QStringLiteral("&Rimuovi"));
    edFlashSMS = orv::ui::namedCheckBox(this, "edFlashSMS", QStringLiteral("Messaggio di tipo &flash"));
    edTesto = new QPlainTextEdit(this);
    edTesto->setObjectName(QStringLiteral("edTesto"));
    edTesto->setTabChangesFocus(true);
    lbNumCh = new QLabel(this);
    lbNumCh->setObjectName(QStringLiteral("lbNumCh"));
    lbNumMsg = new QLabel(this);
    lbNumMsg->setObjectName(QStringLiteral("lbNumMsg"));
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Invia"));
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* lbDescrizione = orv::ui::buddyLabel(this, QStringLiteral("&Descrizione"), edDescrizione);
    lbSMSNumber = orv::ui::buddyLabel(this, QStringLiteral("&Numero del destinatario"), edSMSNumber);
    lbSMSNumber->setObjectName(QStringLiteral("lbSMSNumber"));
    auto* lbTesto = orv::ui::buddyLabel(this, QStringLiteral("&Testo"), edTesto);

    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(lbDescrizione, row, 0);
    grid->addWidget(edDescrizione, row++, 1, 1, 3);
    grid->addWidget(lbSMSNumber, row, 0);
    grid->addWidget(edSMSNumber, row, 1);
    grid->addWidget(btAddSMSNumber, row, 2);
    grid->addWidget(btRubricaSearch, row++, 3);
    grid->addWidget(ListBoxDestinatari, row, 1);
    grid->addWidget(btRemoveSMSNumber, row++, 2, Qt::AlignTop);
    grid->addWidget(edFlashSMS, row++, 1, 1, 3);
    grid->addWidget(lbTesto, row, 0, Qt::AlignTop);
    grid->addWidget(edTesto, row++, 1, 1, 3);
    auto* counters = new QHBoxLayout;
    counters->addWidget(lbNumCh);
    counters->addStretch();
    counters->addWidget(lbNumMsg);
    grid->addLayout(counters, row++, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    ListBoxDestinatari->setMaximumHeight(ListBoxDestinatari->fontMetrics().height() * 5 + 8);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(orv::ui::buttonRow({}, {btConferma, btAnnulla}));
    resize(520, 440);

    actCercaInRubriche = new QAction(this);
    actCercaInRubriche->setObjectName(QStringLiteral("actCercaInRubriche"));
    actCercaInRubriche->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    actCercaInRubriche->setShortcutContext(Qt::WindowShortcut);
    addAction(actCercaInRubriche);

    connect(btAddSMSNumber, &QPushButton::clicked, this, orv::ui::guarded([this] { btAddSMSNumberClick(); }));
    connect(btRemoveSMSNumber, &QPushButton::clicked, this, [this] { btRemoveSMSNumberClick(); });
    connect(btRubricaSearch, &QToolButton::clicked, this, orv::ui::guarded([this] { btRubricaSearchClick(); }));
    connect(actCercaInRubriche, &QAction::triggered, this, orv::ui::guarded([this] { actCercaInRubricheExecute(); }));
    connect(edTesto, &QPlainTextEdit::textChanged, this, [this] { edTestoChange(); });
    connect(edFlashSMS, &QCheckBox::clicked, this, [this] { edFlashSMSClick(); });
    connect(btConferma, &QPushButton::clicked, this, &QDialog::accept);
    connect(btAnnulla, &QPushButton::clicked, this, &QDialog::reject);

    ListBoxDestinatari->viewport()->installEventFilter(this);
    ListBoxDestinatari->viewport()->setMouseTracking(true);
    FormCreate(destinations);
}

void TFrmDlInviaSMS::FormCreate(const TArFaxDest& destinations)
{
    Description.clear();
    SMSText.clear();
    Flash = false;
    lbNumCh->setText(charactersText(0));
    lbNumMsg->setText(partsText(0));

    const orv::fax::TSMSDialogStart start =
        orv::fax::LoadSMSDialogStart(SharedMySQLClient(), m_msgID, m_organisation, m_lineAddress);
    const bool draft = m_mode == Mode::Draft;
    QWidget* focus = nullptr;
    if (m_msgID > 0) {
        if (!draft)
            setWindowTitle(m_forward ? QStringLiteral("Inoltra SMS") : QStringLiteral("Reinvia SMS"));
        if (start.Loaded) {
            edDescrizione->setText(fromWin1252(start.Loaded->Description));
            edTesto->setPlainText(storedToField(start.Loaded->SMSText));
            edFlashSMS->setChecked(start.Loaded->Flash);
        }
    }
    if (draft) {
        setWindowTitle(m_existingDraft ? QStringLiteral("Modifica bozza SMS") : QStringLiteral("Nuova bozza SMS"));
        for (QWidget* w : std::initializer_list<QWidget*>{lbSMSNumber, edSMSNumber, ListBoxDestinatari, btAddSMSNumber,
                                                         btRemoveSMSNumber, btRubricaSearch})
            w->hide();
        Destinations.assign({}, orv::fax::TDestListStyle::NameNumber);
        btConferma->setText(QStringLiteral("&Salva"));
        btConferma->setDefault(true);
        focus = edTesto;
    }
    if (start.CannotTypeNumber) {
        edSMSNumber->setEnabled(false);
        focus = edTesto;
    }
    FirstSMSPartLength = start.FirstPartLength;
    if (!m_lineAddress.empty())
        setWindowTitle(windowTitle() + QStringLiteral(" - Linea SMS: ") + fromWin1252(m_organisation)
                       + QStringLiteral(" - ") + fromWin1252(m_lineAddress));
    if (!draft) {
        Destinations.assign(destinations, orv::fax::TDestListStyle::NameNumber);
        showDestinations(Destinations.count() - 1);
        if (Destinations.count() > 0) {
            focus = edTesto;
        }
    }
    // The picker is the only way to numbers for a user who may not type them; without one the
    // search and its shortcut stay off.
    const bool picker = orv::services::hasService(orv::services::TService::RecipientPicker);
    btRubricaSearch->setEnabled(picker);
    actCercaInRubriche->setEnabled(picker);
    edTestoChange();
    if (focus)
        focus->setFocus();
    m_initialDescription = edDescrizione->text();
    m_initialText = edTesto->toPlainText();
    m_modified = false;
}

void TFrmDlInviaSMS::btAddSMSNumberClick()
{
    const int added = Destinations.addTyped(toWin1252(edSMSNumber->text()));
    if (added >= 0) {
        edSMSNumber->clear();
        showDestinations(added);
        m_modified = true;
    }
    edSMSNumber->setFocus();
}

void TFrmDlInviaSMS::btRemoveSMSNumberClick()
{
    const int row = ListBoxDestinatari->currentRow();
    if (row >= 0 && row < Destinations.count()) {
        showDestinations(Destinations.remove(row));
        m_modified = true;
    }
    ListBoxDestinatari->setFocus();
}

void TFrmDlInviaSMS::btRubricaSearchClick()
{
    orv::services::IRecipientPicker* picker = orv::services::appServices().RecipientPicker;
    if (!picker)
        return;
    orv::services::TRecipientPickerRequest request;
    request.Modo = 3;
    request.Lists[static_cast<std::size_t>(TResultListTab::ReplyTo)] = &m_rubricheResult;
    request.ActiveTab = TResultListTab::ReplyTo;
    if (!picker->PickRecipients(request, this))
        return;
    const HourglassCursor hourglass;
    showDestinations(Destinations.mergePicked(m_rubricheResult.Elementi));
    m_modified = true;
}

void TFrmDlInviaSMS::showDestinations(int index)
{
    ListBoxDestinatari->clear();
    for (const AnsiString& text : Destinations.texts())
        ListBoxDestinatari->addItem(fromWin1252(text));
    if (index >= 0 && index < ListBoxDestinatari->count())
        ListBoxDestinatari->setCurrentRow(index);
}

void TFrmDlInviaSMS::showDestHint(bool rightButton, QPoint globalPos)
{
    const int row = ListBoxDestinatari->currentRow();
    const bool selected = row >= 0 && row < Destinations.count() && ListBoxDestinatari->item(row)->isSelected();
    const auto hint = orv::fax::DestListHint(rightButton, Destinations, selected ? row : -1);
    if (!hint)
        return;
    m_hintAt = globalPos;
    m_hintShown = true;
    QToolTip::showText(globalPos, fromWin1252(*hint), ListBoxDestinatari);
}

bool TFrmDlInviaSMS::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListBoxDestinatari->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton || mouse->button() == Qt::LeftButton)
                showDestHint(mouse->button() == Qt::RightButton, mouse->globalPosition().toPoint());
        } else if (event->type() == QEvent::MouseMove && m_hintShown) {
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            if (orv::fax::DestListHintGone(m_hintAt.x(), m_hintAt.y(), at.x(), at.y())) {
                QToolTip::hideText();
                m_hintShown = false;
            }
        }
    }
    return TFrmGenericDialog::eventFilter(watched, event);
}

void TFrmDlInviaSMS::actCercaInRubricheExecute()
{
    if (btRubricaSearch->isVisible() && btRubricaSearch->isEnabled())
        btRubricaSearchClick();
}

void TFrmDlInviaSMS::edTestoChange()
{
    const orv::fax::TSMSSplit split =
        orv::fax::SplitSMSText(fieldToStored(edTesto->toPlainText()), FirstSMSPartLength, false);
    lbNumCh->setText(charactersText(split.LastLength));
    lbNumMsg->setText(partsText(split.Parts));
}

void TFrmDlInviaSMS::edFlashSMSClick()
{
    m_modified = true;
}

bool TFrmDlInviaSMS::edited() const
{
    return m_modified || edDescrizione->text() != m_initialDescription || edTesto->toPlainText() != m_initialText;
}

bool TFrmDlInviaSMS::refuseNonLatin(QWidget* field, const QString& text, const char* fieldName)
{
    if (orv::text::fitsWin1252(text))
        return false;
    AppMessageBox("Il campo \"" + AnsiString(fieldName) +
                      "\" contiene caratteri non consentiti: usare solo lettere, cifre e simboli dell'alfabeto latino.",
                  MsgBoxFlags::Error, this);
    field->setFocus();
    return true;
}

bool TFrmDlInviaSMS::FormCloseQuery(bool confirmed)
{
    if (!confirmed) {
        if (!edited())
            return true;
        const char* question = m_mode == Mode::Draft ? "Annullare le modifiche?" : "Annullare l'operazione?";
        return AppMessageBox(question, MsgBoxFlags::YesNo, this) == MsgBoxAnswer::IDYES;
    }
    btConferma->setFocus();
    if (m_mode != Mode::Draft && Destinations.count() == 0) {
        AppMessageBox("Il numero del destinatario è necessario.", MsgBoxFlags::Error, this);
        if (edSMSNumber->isEnabled())
            edSMSNumber->setFocus();
        return false;
    }
    // The stored texts are Windows-1252: a character outside it would be stored as '?'.
    if (refuseNonLatin(edDescrizione, edDescrizione->text(), "Descrizione")
        || refuseNonLatin(edTesto, edTesto->toPlainText(), "Testo"))
        return false;
    const AnsiString description = orv::chars::trim(toWin1252(edDescrizione->text()));
    const AnsiString text = orv::chars::trim(fieldToStored(edTesto->toPlainText()));
    const bool flash = edFlashSMS->isChecked();
    if (text.empty()) {
        AppMessageBox("SMS vuoto.", MsgBoxFlags::Error, this);
        edTesto->setFocus();
        return false;
    }
    const orv::fax::TSMSSplit padded = orv::fax::SplitSMSText(text, FirstSMSPartLength, true);
    if (padded.Parts > 1
        && AppMessageBox(orv::fax::SMSPartsQuestion(flash, FirstSMSPartLength), MsgBoxFlags::YesNo, this)
               != MsgBoxAnswer::IDYES) {
        edTesto->setFocus();
        return false;
    }
    Description = description;
    Flash = flash;
    SMSText = orv::fax::SMSTextToSend(padded, flash, FirstSMSPartLength);
    return true;
}

void TFrmDlInviaSMS::accept()
{
    if (FormCloseQuery(true)) {
        QToolTip::hideText();
        QDialog::accept();
    }
}

void TFrmDlInviaSMS::reject()
{
    if (FormCloseQuery(false)) {
        QToolTip::hideText();
        QDialog::reject();
    }
}

// --- Drafts -----------------------------------------------------------------------------------------

bool EditSMSDraft(std::int32_t msgID, QWidget* AOwner)
{
    TMySQLClient* conn = SharedMySQLClient();
    if (!FindSMSDraft(conn, msgID)) {
        AppMessageBox(recordGone, MsgBoxFlags::Error, AOwner);
        return false;
    }
    TFrmDlInviaSMS dialog(true, AOwner, {}, false, {}, {}, msgID, TFrmDlInviaSMS::Mode::Draft);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (!UpdateSMSDraft(conn, msgID, TSMSDraft{dialog.Description, dialog.Flash, dialog.SMSText})) {
        AppMessageBox(recordGone, MsgBoxFlags::Error, AOwner);
        return false;
    }
    return true;
}

bool TSmsDraftEditorService::EditSMSDraft(std::int32_t msgID, QWidget* owner)
{
    return ::EditSMSDraft(msgID, owner);
}

std::optional<orv::services::TNewSMSDraft> TSmsDraftEditorService::NewSMSDraft(QWidget* owner)
{
    TFrmDlInviaSMS dialog(false, owner, {}, false, {}, {}, 0, TFrmDlInviaSMS::Mode::Draft);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return orv::services::TNewSMSDraft{dialog.Description, dialog.SMSText, dialog.Flash};
}

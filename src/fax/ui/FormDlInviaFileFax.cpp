/*
 * Prepares and checks the send-fax dialog for a main document taken from a file, or for a stored
 * fax being resent or forwarded. The constructor copies the caller's arguments into the inherited
 * fields, adds its own controls to the inherited tabs and then runs FormCreate, which fills
 * everything from m_args. Browsing replaces MainDoc, and FormCloseQuery settles the prefix, the
 * cover and the conversion of the documents on OK. A resend to the same recipients takes a shorter
 * path through both FormCreate and FormCloseQuery, with just the send-time tab in view.
 */
#include "FormDlInviaFileFax.h"

#include "AppMessageBox.h"
#include "BXDialogs.h"
#include "BXRadioGroup.h"
#include "FaxDocs.h"
#include "HourglassCursor.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "TextChars.h"
#include "TextQt.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QDateEdit>
#include <QTabWidget>
#include <QTreeWidget>

#include <filesystem>

using orv::text::fromWin1252;
using orv::text::toWin1252;

TFrmDlInviaFileFax::TFrmDlInviaFileFax(const TArgs& args, QWidget* AOwner) : TFrmDlInviaFax(AOwner), m_args(args)
{
    // These copies must precede FormCreate below, since Resending() reads the two ids there to
    // choose the caption and hide the file controls.
    IDFaxResend = args.IDFax;
    IDCoverResend = args.IDCover;
    Window = args.Window;
    LineAddress = args.LineAddress;
    LineOrganization = args.LineOrganization;

    lbedNomeFile = new QLabel(tabFaxDest);
    lbedNomeFile->setObjectName(QStringLiteral("lbedNomeFile"));
    lbedNomeFile->setTextFormat(Qt::PlainText);
    lbedNomeFile->setWordWrap(true);
    // Framed as a field, so that the caption beside it has something to name even while empty.
    lbedNomeFile->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    btSfoglia = orv::ui::namedButton(tabFaxDest, "btSfoglia", QStringLiteral("S&foglia"));
    lblbNomeFile = orv::ui::buddyLabel(tabFaxDest, QStringLiteral("Nome file"), btSfoglia);
    lblbNomeFile->setObjectName(QStringLiteral("lblbNomeFile"));
    // The cast is unchecked: it relies on the base constructor having already given the tab a
    // QGridLayout, as does the one for tabJobTTS further down.
    auto* destGrid = static_cast<QGridLayout*>(tabFaxDest->layout());
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(lbedNomeFile, 1);
    fileRow->addWidget(btSfoglia);
    destGrid->addWidget(lblbNomeFile, 11, 0);
    destGrid->addLayout(fileRow, 11, 1, 1, 2);
    QWidget::setTabOrder(btAnteprimaFax, btSfoglia);

    edFaxPrefissoCentr2 = new QComboBox(tabJobTTS);
    edFaxPrefissoCentr2->setObjectName(QStringLiteral("edFaxPrefissoCentr2"));
    lbFaxPrefissoCentr2 = orv::ui::buddyLabel(tabJobTTS, QStringLiteral("&Prefisso centralino"), edFaxPrefissoCentr2);
    lbFaxPrefissoCentr2->setObjectName(QStringLiteral("lbFaxPrefissoCentr2"));
    auto* timeGrid = static_cast<QGridLayout*>(tabJobTTS->layout());
    timeGrid->addWidget(lbFaxPrefissoCentr2, 6, 1);
    timeGrid->addWidget(edFaxPrefissoCentr2, 6, 2, 1, 2);
    QWidget::setTabOrder(edJobTTS4, edFaxPrefissoCentr2);
    // Stays hidden unless FormCreate finds both ReinviaStessiDest and ChoosePrefissoCentr set.
    lbFaxPrefissoCentr2->hide();
    edFaxPrefissoCentr2->hide();

    connect(btSfoglia, &QPushButton::clicked, this, [this] { btSfogliaClick(); });
    setWindowTitle(QStringLiteral("Invia fax da file"));
    // Called last because FormCreate uses the controls built above. During construction the
    // virtual call stops at this class, so an override in a further descendant would not run here.
    FormCreate();
}

void TFrmDlInviaFileFax::FormCreate()
{
    TFrmDlInviaFax::FormCreate();
    InitControls();
    ChosenCover = 0;
    lbedNomeFile->clear();
    ClearFaxAttach(MainDoc);

    std::error_code ec;
    // The error_code overload keeps a failed lookup from throwing. A name that is empty or not
    // found falls back to the stored document, and with IDFax 0 that leaves no main document at
    // all.
    if (!m_args.FileName.empty() && std::filesystem::exists(std::filesystem::path(m_args.FileName), ec)) {
        MainDoc.FileName = m_args.FileName;
        lbedNomeFile->setText(fromWin1252(m_args.FileName));
    } else {
        MainDoc.IDFax = m_args.IDFax;
        MainDoc.NumPages = m_args.NumPages;
    }

    // A non-empty AttachText wins over Attachments; the two are not merged.
    FaxAttach = !m_args.AttachText.empty() ? FaxAttachFromText(m_args.AttachText) : m_args.Attachments;

    QString caption = windowTitle();
    if (Resending()) {
        caption = m_args.Inoltra ? QStringLiteral("Inoltra fax") : QStringLiteral("Reinvia fax");
        for (QWidget* w : std::initializer_list<QWidget*>{lbedNomeFile, lblbNomeFile, btSfoglia, btAddFaxAttach,
                                                          btRemoveFaxAttach})
            w->hide();
        lvFaxAttach->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    ListFaxAttach();
    if (!m_args.LineAddress.empty()) {
        caption += QStringLiteral(" - Linea fax: ") + fromWin1252(m_args.LineOrganization) + QStringLiteral(" - ")
                   + fromWin1252(m_args.LineAddress);
    }
    setWindowTitle(caption);

    Destinatari.assign(m_args.Destinatari, orv::fax::TDestListStyle::LabelDashNumber);
    // Selects the last destination; with an empty list the index is 0 - 1 = -1, which stands for
    // none.
    SelectDest(Destinatari.count() - 1);

    // The same recipients are kept, so this caption replaces the one set above, even when Inoltra
    // is set.
    if (m_args.ReinviaStessiDest) {
        QString sameCaption = QStringLiteral("Reinvia fax");
        if (!m_args.LineAddress.empty()) {
            sameCaption += QStringLiteral(" - Linea fax: ") + fromWin1252(m_args.LineOrganization)
                           + QStringLiteral(" - ") + fromWin1252(m_args.LineAddress);
        }
        setWindowTitle(sameCaption);
        if (ChoosePrefissoCentr) {
            // The inherited prefix box sits on the tab hidden below, so its items, choice and
            // enabled state are mirrored in the second box on the send-time tab.
            edFaxPrefissoCentr2->clear();
            for (int i = 0; i < edFaxPrefissoCentr->count(); ++i)
                edFaxPrefissoCentr2->addItem(edFaxPrefissoCentr->itemText(i));
            edFaxPrefissoCentr2->setCurrentIndex(edFaxPrefissoCentr->currentIndex());
            edFaxPrefissoCentr2->setEnabled(edFaxPrefissoCentr->isEnabled());
            lbFaxPrefissoCentr2->setEnabled(edFaxPrefissoCentr->isEnabled());
            lbFaxPrefissoCentr2->show();
            edFaxPrefissoCentr2->show();
        }
        tbpFax->setTabVisible(tbpFax->indexOf(tabFaxDest), false);
        tbpFax->setTabVisible(tbpFax->indexOf(tabFaxAttach), false);
        tbpFax->setCurrentWidget(tabJobTTS);
        // Enter would otherwise add a number on a tab that is not there.
        btAddFaxNumber->setDefault(false);
        btConferma->setDefault(true);
        rgTipoJobTTS->setFocus();
    }
    // Reset last, so that filling the dialog does not count as a change by the user.
    Modified = false;
}

void TFrmDlInviaFileFax::btSfogliaClick()
{
    TBXOpenDialog dialog(this);
    dialog.Filter = FaxDocumentFilter();
    if (dialog.Execute()) {
        // Empties the previous main document first, so that the new file name goes into a cleared
        // record.
        ClearFaxAttach(MainDoc);
        MainDoc.FileName = toWin1252(dialog.FileName);
        lbedNomeFile->setText(dialog.FileName);
        Modified = true;
    }
    edFaxNumber->setFocus();
}

// The inherited checks come first and can keep the dialog open; a cancel that passes them needs
// nothing more. On OK each refusal returns false through Refuse, and PrefissoCentr is assigned
// just before the successful returns.
bool TFrmDlInviaFileFax::FormCloseQuery(bool confirmed)
{
    if (!TFrmDlInviaFax::FormCloseQuery(confirmed))
        return false;
    if (!confirmed)
        return true;

    // This path returns before the cover and conversion steps, so ChosenCover keeps the 0 set in
    // FormCreate and MainDoc and FaxAttach are left as they were loaded.
    if (m_args.ReinviaStessiDest) {
        if (!ChoosePrefissoCentr) {
            PrefissoCentr = orv::chars::trim(toWin1252(edFaxPrefissoCentr->currentText()));
            return true;
        }
        const AnsiString second = orv::chars::trim(toWin1252(edFaxPrefissoCentr2->currentText()));
        if (const auto refusal = orv::fax::DeferredPrefixRefusal(true, SendTimeControls().Tipo, second,
                                                                 DefaultPrefissoCentr))
            return Refuse(*refusal, tabJobTTS, rgTipoJobTTS);
        PrefissoCentr = second;
        return true;
    }

    ChosenCover = FillCoverParam();
    // One source is enough. With no file, IDFax 0 and IDCoverResend 0, a ChosenCover of -1 is
    // refused, while layout 0 passes as a fax made of its cover. FaxAttach is not consulted.
    if (MainDoc.FileName.empty() && MainDoc.IDFax <= 0 && IDCoverResend <= 0 && ChosenCover < 0)
        return Refuse("Fax vuoto.", tabFaxDest, edFaxNumber);
    AnsiString error;
    bool converted = false;
    {
        const HourglassCursor hourglass;
        try {
            converted = orv::fax::ConvertFaxAttach(true, MainDoc, FaxAttach, error);
        } catch (const EOrvanto& e) {
            // The exception leaves converted false, so its text reaches the user through the same
            // refusal as an ordinary failure.
            error = ShownErrorText(e);
        }
    }
    // Once stored, the main document is the one the rows belong to: it cannot be swapped any more.
    if (MainDoc.IDFax > 0 && btSfoglia->isVisibleTo(this))
        btSfoglia->setEnabled(false);
    // Tested after the button is handled, so a failed conversion that left MainDoc.IDFax set still
    // goes through that step before the user tries again.
    if (!converted)
        return Refuse(error, tabFaxDest, edFaxNumber);
    PrefissoCentr = orv::chars::trim(toWin1252(edFaxPrefissoCentr->currentText()));
    return true;
}

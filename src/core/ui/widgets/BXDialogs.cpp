#include "BXDialogs.h"

#include "AppServices.h"
#include "FileFilter.h"
#include "IPrinterChoice.h"
#include "ScreenFit.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QGroupBox>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

#include <utility>

bool TBXCommonDialog::Execute()
{
    QWidget* window = ownerWindow();
    const QPointer<QWidget> focused = window ? window->focusWidget() : nullptr;
    const bool ok = TaskModalDialog();
    if (window && focused) {
        window->activateWindow();
        focused->setFocus(Qt::ActiveWindowFocusReason);
    }
    return ok;
}

QString DocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

namespace {

// The dates of Qt's file list, written in the program's (Italian) locale with the month's name:
// the list writes them in the session's locale, English on a machine set to C.
class FileListDates : public QIdentityProxyModel {
public:
    static constexpr int dateColumn = 3;
    static QString format() { return QStringLiteral("d MMM yyyy HH:mm"); }

    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == dateColumn) {
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                const QDateTime when = files->lastModified(mapToSource(index));
                if (when.isValid())
                    return QLocale().toString(when, format());
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// The date column as wide as its longest date, so that none is cut.
void widenDateColumn(QFileDialog& dialog)
{
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;
    const QFontMetrics metrics = view->fontMetrics();
    int widest = metrics.horizontalAdvance(
        QLocale().toString(QDateTime(QDate(2000, 1, 1), QTime(0, 0)), FileListDates::format()));
    for (int month = 1; month <= 12; ++month)
        widest = std::max(widest, metrics.horizontalAdvance(QLocale().toString(
                                      QDateTime(QDate(2000, month, 28), QTime(23, 58)), FileListDates::format())));
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 8;
    QHeaderView* header = view->header();
    header->resizeSection(FileListDates::dateColumn,
                          std::max({header->sectionSize(FileListDates::dateColumn), widest + margins,
                                    header->sectionSizeHint(FileListDates::dateColumn)}));
}

} // namespace

bool TBXFileDialog::runFileDialog(Mode mode, const QString& defaultTitle)
{
    QFileDialog dialog(ownerWindow());
    dialog.setProxyModel(new FileListDates(&dialog));
    widenDateColumn(dialog);
    dialog.setWindowTitle(Title.isEmpty() ? defaultTitle : Title);
    dialog.setAcceptMode(mode == Mode::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(mode == Mode::Save       ? QFileDialog::AnyFile
                       : mode == Mode::OpenMany ? QFileDialog::ExistingFiles
                                                : QFileDialog::ExistingFile);
    // The list shows each description as written; the patterns stay behind it.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    const auto filters = orv::files::convertFileFilter(Filter);
    if (!filters.filters.isEmpty()) {
        dialog.setNameFilters(filters.filters);
        const auto at = filters.origins.indexOf(FilterIndex);
        dialog.selectNameFilter(filters.filters.at(at < 0 ? 0 : at));
    }
    if (!DefaultExt.isEmpty())
        dialog.setDefaultSuffix(DefaultExt);
    dialog.setDirectory(InitialDir.isEmpty() ? DocumentsFolder() : InitialDir);
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);

    if (dialog.exec() != QDialog::Accepted)
        return false;
    Files = dialog.selectedFiles();
    FileName = Files.value(0);
    const QString selected = dialog.selectedNameFilter();
    auto chosen = filters.filters.indexOf(selected);
    if (chosen < 0)
        chosen = filters.descriptions.indexOf(selected);
    if (chosen >= 0)
        FilterIndex = filters.origins.at(chosen);
    return !FileName.isEmpty();
}

bool TBXOpenDialog::TaskModalDialog()
{
    return runFileDialog(AllowMultiSelect ? Mode::OpenMany : Mode::Open, QStringLiteral("Apri"));
}

bool TBXSaveDialog::TaskModalDialog()
{
    return runFileDialog(Mode::Save, QStringLiteral("Salva con nome"));
}

bool TBXColorDialog::TaskModalDialog()
{
    QColorDialog dialog(Color, ownerWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Color = dialog.selectedColor();
    return true;
}

namespace {

// Words of Qt's print dialog that its Italian catalogue leaves in English.
void italianPrintDialogWords(QWidget& dialog)
{
    static const std::pair<const char16_t*, const char16_t*> words[] = {
        {u"Pages", u"Pagine"},
        {u"Double Sided Printing", u"Stampa fronte/retro"},
        {u"Off", u"Solo fronte"},
        {u"Long side binding", u"Rilegatura sul lato lungo"},
        {u"Short side binding", u"Rilegatura sul lato corto"},
    };
    const auto italian = [](const QString& text) -> QString {
        for (const auto& [english, translated] : words)
            if (text == QStringView(english))
                return QString::fromUtf16(translated);
        return {};
    };
    for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
        if (const QString t = italian(b->text()); !t.isEmpty())
            b->setText(t);
    for (QGroupBox* g : dialog.findChildren<QGroupBox*>())
        if (const QString t = italian(g->title()); !t.isEmpty())
            g->setTitle(t);
    for (QLabel* l : dialog.findChildren<QLabel*>())
        if (const QString t = italian(l->text()); !t.isEmpty())
            l->setText(t);
}

} // namespace

TBXPrintDialog::TBXPrintDialog(QWidget* AOwner) : TBXCommonDialog(AOwner) {}

TBXPrintDialog::~TBXPrintDialog() = default;

QPrinter& TBXPrintDialog::Printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

std::unique_ptr<TBXPrintDialog> PrintDialogFor(QWidget* owner)
{
    if (auto* provider = orv::services::appServices().PrinterChoice)
        return provider->MakePrintDialog(owner);
    auto dialog = std::make_unique<TBXPrintDialog>(owner);
    dialog->Printer().setOutputFormat(QPrinter::PdfFormat);
    return dialog;
}

bool TBXPrintDialog::TaskModalDialog()
{
    QPrinter& printer = Printer();
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
    QPrintDialog dialog(&printer, ownerWindow());
    // Building the dialog sets the printer to the system's default queue, else to the first queue
    // it lists, which can be the fax printer: a printer meant for a file goes back to it, and the
    // dialog then opens on its file entry ("Stampa su file (PDF)").
    if (toFile)
        printer.setOutputFormat(QPrinter::PdfFormat);
    // Printing to a PDF file stays offered whether or not a print service lists any queue.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange);
    italianPrintDialogWords(dialog);
    if (MaxPage > 0)
        dialog.setMinMax(MinPage, MaxPage);
    if (PrintRange == TPrintRange::prPageNums) {
        dialog.setPrintRange(QAbstractPrintDialog::PageRange);
        if (FromPage > 0 && ToPage >= FromPage)
            printer.setFromTo(FromPage, ToPage);
    } else {
        dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    }
    // Placed by us, at the size its layout gives it, over its owner and whole on the screen: Qt's
    // own placement let it pass the screen's edge.
    dialog.adjustSize();
    orv::ui::placeOver(dialog, ownerWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (dialog.printRange() == QAbstractPrintDialog::PageRange) {
        PrintRange = TPrintRange::prPageNums;
        FromPage = printer.fromPage();
        ToPage = printer.toPage();
    } else {
        PrintRange = TPrintRange::prAllPages;
    }
    return true;
}

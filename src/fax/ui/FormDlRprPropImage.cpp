/*
 * Edits the size and the bitmap of one picture element in a modal dialog. The constructor decodes
 * the stored bytes for the preview, and a file that loads replaces both that preview and the bytes
 * held ready for storing. Sizes are read from the fields when the preview is drawn and again on
 * OK. The element is held by reference, so it must outlive the dialog, and btOKClick is where the
 * edits are written to it.
 */
#include "FormDlRprPropImage.h"

#include "AppMessageBox.h"
#include "BXDialogs.h"
#include "CoverPictures.h"
#include "CoverPropFields.h"
#include "HourglassCursor.h"
#include "NamedControls.h"
#include "TextQt.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>

using orv::text::toWin1252;
using orv::ui::buddyLabel;

namespace {

// Bytes a decoded picture may take: four per pixel at the bound, with room to spare.
constexpr int pictureAllocationMB = static_cast<int>(orv::fax::maxCoverPicturePixels * 4 / (1024 * 1024)) + 16;

} // namespace

TFrmDlRprPropImage::TFrmDlRprPropImage(orv::fax::TCampoMF& Element, QWidget* AOwner)
    : TFrmGenericDialog(AOwner), m_element(Element)
{
    setObjectName(QStringLiteral("FrmDlRprPropImage"));
    setWindowTitle(QStringLiteral("Proprietà"));

    edLarghezza = orv::fax::ui::numberField(this, "edLarghezza", Element.Width);
    edAltezza = orv::fax::ui::numberField(this, "edAltezza", Element.Height);
    imAnteprima = new QLabel(this);
    imAnteprima->setObjectName(QStringLiteral("imAnteprima"));
    imAnteprima->setFixedSize(previewFrame, previewFrame);
    imAnteprima->setFrameShape(QFrame::Box);
    imAnteprima->setAlignment(Qt::AlignCenter);
    btSfoglia = orv::ui::namedButton(this, "btSfoglia", QStringLiteral("&Sfoglia"));
    std::tie(btOK, btAnnulla) = orv::ui::okCancelButtons(this);

    auto* grid = new QGridLayout;
    grid->addWidget(buddyLabel(this, QStringLiteral("&Larghezza immagine (0.1 mm)"), edLarghezza), 0, 0);
    grid->addWidget(edLarghezza, 0, 1);
    grid->addWidget(buddyLabel(this, QStringLiteral("&Altezza immagine (0.1 mm)"), edAltezza), 1, 0);
    grid->addWidget(edAltezza, 1, 1);
    grid->addWidget(imAnteprima, 0, 2, 3, 1);
    grid->addWidget(btSfoglia, 2, 0);
    grid->setColumnStretch(3, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(orv::ui::buttonRow({}, {btOK, btAnnulla}));

    // A stored picture that cannot be read keeps its bytes: only a picture chosen here replaces it.
    (void)orv::fax::LoadPictureFromString(m_picture, 'G', Element.Valore);

    // editingFinished comes on Enter or when the field loses focus, so the preview is not rescaled
    // at every digit typed.
    connect(edLarghezza, &QLineEdit::editingFinished, this, &TFrmDlRprPropImage::showPreview);
    connect(edAltezza, &QLineEdit::editingFinished, this, &TFrmDlRprPropImage::showPreview);
    connect(btSfoglia, &QPushButton::clicked, this, &TFrmDlRprPropImage::btSfogliaClick);
    connect(btOK, &QPushButton::clicked, this, &TFrmDlRprPropImage::btOKClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlRprPropImage::reject);

    showPreview();
    adjustSize();
    edLarghezza->setFocus();
}

// Starts from the stored sizes, so a field whose text is not accepted as a number falls back to
// them. Sizes below 1 count as 1, which also keeps the divisions from dividing by zero. Typed 400
// by 300 gives 105 by 105 * 300 / 400 = 78, and 2000 by 10 would give 0 and is raised to 1. The
// 64-bit type keeps the product from overflowing with large sizes.
QSize TFrmDlRprPropImage::PreviewSize() const
{
    std::int32_t width = m_element.Width;
    std::int32_t height = m_element.Height;
    orv::fax::ReadIntIfValid(width, toWin1252(edLarghezza->text()));
    orv::fax::ReadIntIfValid(height, toWin1252(edAltezza->text()));
    const std::int64_t w = std::max<std::int64_t>(1, width);
    const std::int64_t h = std::max<std::int64_t>(1, height);
    if (w >= h)
        return {previewSide, static_cast<int>(std::max<std::int64_t>(1, previewSide * h / w))};
    return {static_cast<int>(std::max<std::int64_t>(1, previewSide * w / h)), previewSide};
}

void TFrmDlRprPropImage::showPreview()
{
    if (m_picture.isNull()) {
        imAnteprima->clear();
        return;
    }
    // The picture is stretched to the typed proportions, not its own, so the preview shows the
    // distortion those sizes cause.
    imAnteprima->setPixmap(QPixmap::fromImage(m_picture.scaled(PreviewSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void TFrmDlRprPropImage::btSfogliaClick()
{
    TBXOpenDialog dialog(this);
    dialog.Filter = QStringLiteral("bitmap (*.bmp); jpeg (*.jpeg; *.jpg)|*.bmp;*.jpeg;*.jpg");
    dialog.InitialDir = m_folder;
    if (!dialog.Execute())
        return;
    // Remembered before loading, so the next browse starts in this folder even when the file is
    // refused.
    m_folder = QFileInfo(dialog.FileName).absolutePath();
    LoadPictureFile(dialog.FileName);
}

bool TFrmDlRprPropImage::LoadPictureFile(const QString& path)
{
    AnsiString failure;
    {
        HourglassCursor busy;
        QImageReader reader(path);
        // The format comes from the file's content and not its suffix: a JPEG named .bmp is
        // accepted, a PNG named .bmp is refused below.
        reader.setDecideFormatFromContent(true);
        reader.setAllocationLimit(pictureAllocationMB);
        const QByteArray format = reader.format();
        const QSize size = reader.size();
        QImage image;
        // The checks run from the cheapest to the full decoding, and the first that fails gives
        // the message. The pixel count is tested before read() so that an oversized picture is not
        // decoded; where the header gives no size, the allocation limit still bounds the memory.
        if (!QFileInfo(path).isFile()) {
            failure = "Impossibile aprire il file \"" + toWin1252(path) + "\".";
        } else if (format != "bmp" && format != "jpeg") {
            failure = "Il file \"" + toWin1252(path) + "\" non contiene un'immagine bitmap o JPEG.";
        } else if (size.isValid()
                   && static_cast<std::int64_t>(size.width()) * size.height() > orv::fax::maxCoverPicturePixels) {
            failure = "L'immagine è troppo grande (" + std::to_string(size.width()) + " × " + std::to_string(size.height())
                + " pixel): sono ammessi al massimo " + std::to_string(orv::fax::maxCoverPicturePixels / 1'000'000)
                + " milioni di pixel.";
        } else if (!reader.read(&image)) {
            failure = "Impossibile leggere l'immagine del file \"" + toWin1252(path) + "\": il file è danneggiato.\n"
                + toWin1252(reader.errorString());
        } else {
            // Stored as a bitmap of the same size, the form every workstation reads.
            m_bytes = orv::fax::SaveGraphicToString(image);
            // The move empties the local image, so the bytes must be made from it first.
            m_picture = std::move(image);
            m_chosen = true;
        }
    }
    // Done outside the block above, so the busy cursor object is gone before the message box waits
    // for the user. A picture chosen earlier is dropped too, and with m_chosen false OK leaves the
    // element's stored bytes as they were.
    if (!failure.empty()) {
        m_picture = QImage();
        m_bytes.clear();
        m_chosen = false;
        showPreview();
        AppMessageBox(failure, MsgBoxFlags::Error, this);
        return false;
    }
    showPreview();
    return true;
}

void TFrmDlRprPropImage::btOKClick()
{
    orv::fax::ui::readNumber(edLarghezza, m_element.Width);
    orv::fax::ui::readNumber(edAltezza, m_element.Height);
    if (m_chosen)
        m_element.Valore = m_bytes;
    accept();
}

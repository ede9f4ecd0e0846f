#pragma once

#include "CoverPages.h"
#include "FormGeneric.h"

#include <QImage>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// "Proprietà" of a picture element of the cover designer: its size and the picture, chosen from a
// bitmap or JPEG file and stored as bitmap bytes. OK writes into the element given.
class TFrmDlRprPropImage : public TFrmGenericDialog {
    Q_OBJECT
public:
    // Side of the preview's frame and of the preview's longer side, in pixels.
    static constexpr int previewFrame = 107;
    static constexpr int previewSide = 105;

    TFrmDlRprPropImage(orv::fax::TCampoMF& Element, QWidget* AOwner);

    QLineEdit* edLarghezza = nullptr;
    QLineEdit* edAltezza = nullptr;
    QLabel* imAnteprima = nullptr;
    QPushButton* btSfoglia = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    void btSfogliaClick();
    // Loads the picture of `path`; false (the picture cleared, the reason shown) when the file is
    // missing, not a bitmap or JPEG picture, damaged or too large.
    bool LoadPictureFile(const QString& path);
    void btOKClick();

    // The size of the preview inside its frame: the longer side 105 pixels, the other in the
    // proportions of the sizes typed.
    [[nodiscard]] QSize PreviewSize() const;

private:
    void showPreview();

    orv::fax::TCampoMF& m_element;
    QImage m_picture;
    AnsiString m_bytes;        // the chosen picture as stored
    bool m_chosen = false;     // a picture was loaded from a file
    QString m_folder;
};

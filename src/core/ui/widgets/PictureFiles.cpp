/*
 * Tests a picture by decoding it in full; a missing file and a failed decode end in the same
 * message.
 */
#include "PictureFiles.h"

#include "AppMessageBox.h"
#include "TextQt.h"

#include <QFileInfo>
#include <QImageReader>

bool AcceptPictureFile(const QString& fileName, QWidget* owner)
{
    if (QFileInfo(fileName).isFile()) {
        QImageReader reader(fileName);
        // The content picks the decoder, so a PNG named .jpg still passes.
        reader.setDecideFormatFromContent(true);
        if (!reader.read().isNull())
            return true;
    }
    AppMessageBox("Impossibile leggere l'immagine \"" + orv::text::toWin1252(fileName) +
                      "\": formato non supportato o file danneggiato.",
                  MsgBoxFlags::Error, owner);
    return false;
}

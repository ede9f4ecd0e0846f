#pragma once

// The signature picture of a user: read from a BMP or JPEG file and kept as BMP bytes, the form
// the cover pages read from Utenti.FirmaBitmap.

#include "Errors.h"

class QImage;
class QString;

struct TSignatureLoad {
    bool ok = false;
    AnsiString bitmap;      // BMP bytes when ok
    AnsiString error;       // the Italian text to show when not ok
    bool tooLarge = false;  // refused for its size: the picture shown stays as it was
};

// Reads a picture file and redraws it as a bitmap of the same size. A file that cannot be read
// gives its error; a picture whose bitmap would pass orv::users::MaxFirmaBitmap is refused.
[[nodiscard]] TSignatureLoad LoadSignaturePicture(const QString& file);

// The stored bytes as an image to show; a null image when they are empty or unreadable.
[[nodiscard]] QImage SignatureImage(const AnsiString& bitmap);

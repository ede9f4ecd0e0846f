#include "FaxPreview.h"

#include "AppMessageBox.h"
#include "CoverRender.h"
#include "CoverVars.h"
#include "FaxDocs.h"
#include "FaxPageOps.h"
#include "FileHelpers.h"
#include "FormViewFax.h"
#include "HourglassCursor.h"
#include "MimeFiles.h"
#include "MySqlLayer.h"

#include <QString>

#include <filesystem>

namespace orv::fax {

namespace {

// The cover of the preview, converted; false with the reason when it cannot be made.
bool prepareCover(std::int32_t IDCover, std::int32_t IDCoverRow, TRemoveFileOnExit& temp, TFaxAttach& cover,
                  AnsiString& error)
{
    ClearFaxAttach(cover);
    if (IDCover <= 0) {
        if (IDCoverRow > 0)
            cover.IDFax = IDCoverRow;
        return true;
    }
    // Rendered as the submission renders it, so the server converts the same PostScript it will
    // get with the job; the fax printer itself writes no files here.
    AnsiString ps;
    if (!RenderCoverToPostScript(IDCover, ps, error)) {
        if (error.empty())
            error = "La copertina scelta non contiene pagine.";
        return false;
    }
    temp.file = GetTempPSFileName();
    SaveStringToFile(ps, temp.file);
    cover.FileName = orv::mime::AnsiFromPath(temp.file);
    cover.Kind = 2;
    TArFaxAttach none;
    return ConvertFaxAttach(false, cover, none, error);
}

} // namespace

void AnteprimaFax(std::int32_t IDCover, const TFaxAttach& main, std::int32_t IDCoverRow, QWidget* owner,
                  const TArFaxAttach& attachments)
{
    // Copies: what the server converts for the preview stays out of the fax being composed.
    TFaxAttach document = main;
    TArFaxAttach attached = attachments;
    TFaxAttach cover;
    TRemoveFileOnExit temp;  // the rendered cover, gone on every way out
    TBXTiffImg img;
    TArFaxPages pages;
    AnsiString error;
    const bool ready = [&] {
        const HourglassCursor hourglass;
        if (!ConvertFaxAttach(false, document, attached, error))
            return false;
        ExtraPages = document.NumPages;
        for (const TFaxAttach& a : attached)
            ExtraPages += a.NumPages;
        return prepareCover(IDCover, IDCoverRow, temp, cover, error) &&
               JoinFaxTIFF(SharedMySQLClient(), document, cover, attached, true, error, img, pages);
    }();
    if (!ready) {
        AppMessageBox(error, MsgBoxFlags::Error, owner);
        return;
    }
    // The viewer is the user's to look at: no hourglass over it.
    TFrmViewFax viewer(std::move(img), std::move(pages), 0, 0.75, false, owner);
    viewer.setWindowTitle(QString::fromUtf16(previewCaption));
    viewer.ShowModal();
}

} // namespace orv::fax

#include "MsgFaxPages.h"

#include "BFSMsg.h"
#include "MySqlLayer.h"

#include <algorithm>
#include <utility>

namespace orv::fax {

namespace {

struct StoredFax {
    AnsiString Tiff;
    AnsiString Rotations;
};

// The TIFF bytes and turns of one Fax row; empty when the row is missing.
StoredFax readFaxRow(TMySQLClient* conn, std::int32_t id)
{
    StoredFax fax;
    if (id <= 0)
        return fax;
    // Only the two columns used: the row also holds the PostScript and PDF forms of the document.
    const auto res = BXMySQLQuery(conn, "SELECT FaxTIFF, RotateTIFFInfo FROM Fax WHERE ID = " + sqlInt(id),
                                  KeepResult::Yes);
    if (res && res->rowCount() == 1) {
        fax.Tiff = FieldAsBytes(res, "FaxTIFF");
        // A leading blank is the first page's "no turn": the text is read untrimmed.
        fax.Rotations = FieldAsBytes(res, "RotateTIFFInfo");
    }
    return fax;
}

// Takes the bytes into an empty image; 0 pages (and the image left empty) when they hold no page.
int loadImage(AnsiString&& bytes, std::int32_t faxID, TBXTiffImg& image)
{
    if (bytes.empty())
        return 0;
    int pages = 0;
    if (!LoadTiffImg(std::move(bytes), pages, image) || pages <= 0) {
        FreeTiffImg(image);
        return 0;
    }
    image.IDFax = faxID;
    return pages;
}

int rotationOf(char c)
{
    return c == '1' ? 1 : c == '2' ? 2 : c == '3' ? 3 : 0;
}

} // namespace

AnsiString PadRotateTIFFInfo(std::string_view Text, int Count)
{
    if (Count <= 0)
        return {};
    AnsiString out(Text.substr(0, static_cast<std::size_t>(Count)));
    out.resize(static_cast<std::size_t>(Count), ' ');
    return out;
}

void LoadMsgFaxTIFF(TMySQLClient* conn, TBFSMsg& Msg, TBXTiffImg& Document, TBXTiffImg& Cover, TArFaxPages& Pages)
{
    Pages.clear();
    StoredFax document = readFaxRow(conn, Msg.IDFax);
    StoredFax cover = readFaxRow(conn, Msg.IDFaxCover);
    Msg.FaxPages = loadImage(std::move(document.Tiff), Msg.IDFax, Document);
    Msg.CoverPages = loadImage(std::move(cover.Tiff), Msg.IDFaxCover, Cover);
    if (Msg.FaxPages == 0 && Msg.CoverPages == 0)
        return;
    const AnsiString rotations =
        PadRotateTIFFInfo(cover.Rotations, Msg.CoverPages) + PadRotateTIFFInfo(document.Rotations, Msg.FaxPages);
    Pages.resize(rotations.size());
    std::transform(rotations.begin(), rotations.end(), Pages.begin(), [](char c) {
        TArFaxPagesEle page;
        page.Rotation = rotationOf(c);
        return page;
    });
}

void LoadFaxRowTIFF(TMySQLClient* conn, std::int32_t IDFax, TBXTiffImg& Document, TArFaxPages& Pages)
{
    TBFSMsg row;
    row.IDFax = IDFax;
    TBXTiffImg noCover;
    LoadMsgFaxTIFF(conn, row, Document, noCover, Pages);
}

} // namespace orv::fax

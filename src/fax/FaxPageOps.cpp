/*
 * Turns, joins and saves the pages of a fax, whose page order is the cover, then the document,
 * then any attachments. The page entries run parallel to the joined image, so a page's turn is
 * found by its position alone. Joining works either on images already in memory or on Fax rows
 * read again from the database, and the save functions join first and then write the result with
 * the turns applied. Failures come back as false, in some functions with a text; only
 * SaveFaxAsTIFF shows messages itself.
 */
#include "FaxPageOps.h"

#include "AppMessageBox.h"
#include "BFSMsg.h"
#include "FileHelpers.h"
#include "HourglassCursor.h"
#include "MsgFaxPages.h"
#include "SharedHelpers.h"
#include "MySqlLayer.h"
#include "SqlLiterals.h"
#include "TextChars.h"

#include <algorithm>
#include <memory>

namespace orv::fax {

namespace {

// An image counts only when it holds at least one page.
bool holdsPages(const TBXTiffImg& img)
{
    return img.isLoaded() && img.pageCount() > 0;
}

// Only 1 to 3 count as a turn; anything else becomes 0 and is not wrapped, so 5 gives 0 rather
// than 1.
int reduceTurns(int turns)
{
    return turns >= 1 && turns <= 3 ? turns : 0;
}

// Writes one character per page, in page order, with the trailing blanks cut off. The text is
// escaped because it goes into a quoted SQL literal.
void storeRotations(TMySQLClient* conn, std::int32_t idFax, std::string_view text)
{
    (void)BXMySQLQuery(conn, "UPDATE Fax SET RotateTIFFInfo = '" + EscapeSqlText(orv::chars::trimRight(text))
                                 + "' WHERE ID = " + sqlInt(idFax));
}

// Whether the Fax row holds TIFF bytes at all: a row whose bytes give no page is damaged, a
// missing or empty one simply adds nothing.
bool rowHasTiff(TMySQLClient* conn, std::int32_t idFax)
{
    // The server measures the column, so the bytes themselves are not transferred just to learn
    // whether there are any.
    const auto res = BXMySQLQuery(conn, "SELECT LENGTH(FaxTIFF) AS Size FROM Fax WHERE ID = " + sqlInt(idFax),
                                  KeepResult::Yes);
    return res && res->rowCount() == 1 && FieldAsInteger(res, "Size") > 0;
}

constexpr const char* badStream = "Stream TIFF non valido";

// The pages of one document of a join, kept alive until the join has read them.
struct JoinParts {
    // Owns the images that `list` points to. Each image sits in its own heap block, so its address
    // stays valid when this vector grows.
    std::vector<std::unique_ptr<TBXTiffImg>> images;
    TArTiffImg list;
    // One entry per page over all documents added so far, in the same order as `list`.
    TArFaxPages pages;
};

// Adds one document; false with ErrorText when its bytes are damaged.
bool addDocument(TMySQLClient* conn, const TFaxAttach& doc, JoinParts& parts, AnsiString& ErrorText)
{
    // A Fax row takes precedence over held bytes: TIFFData is looked at only when IDFax is not
    // positive.
    auto image = std::make_unique<TBXTiffImg>();
    if (doc.IDFax > 0) {
        TArFaxPages pages;
        LoadFaxRowTIFF(conn, doc.IDFax, *image, pages);
        if (!holdsPages(*image)) {
            if (!rowHasTiff(conn, doc.IDFax))
                return true;
            ErrorText = badStream;
            return false;
        }
        parts.pages.insert(parts.pages.end(), pages.begin(), pages.end());
    } else if (!doc.TIFFData.empty()) {
        int count = 0;
        if (!LoadTiffImg(doc.TIFFData, count, *image) || count <= 0) {
            ErrorText = badStream;
            return false;
        }
        // Held bytes carry no stored turns, so their pages get default entries. They are still
        // needed to keep later documents' entries aligned with their pages.
        parts.pages.resize(parts.pages.size() + static_cast<std::size_t>(count));
    } else {
        return true;
    }
    // The raw pointer has to be taken before the next line moves the owner away.
    parts.list.push_back({image.get(), image->pageCount()});
    parts.images.push_back(std::move(image));
    return true;
}

} // namespace

void RotateFaxPages(TMySQLClient* conn, const TBXTiffImg& Document, const TBXTiffImg& Cover, TArFaxPages& Pages,
                    int PageIndex, bool AllPages, int QuarterTurns)
{
    if (Pages.empty())
        return;
    const int count = static_cast<int>(Pages.size());
    for (int i = 0; i < count; ++i) {
        if (!AllPages && i != PageIndex)
            continue;
        // Both parts are at most 3, so the sum is at most 6 and one subtraction is enough: 3 + 2 =
        // 5 becomes 1.
        int turned = reduceTurns(Pages[i].Rotation) + reduceTurns(QuarterTurns);
        while (turned > 3)
            turned -= 4;
        SetPageRotation(Pages[i], turned);
    }
    const bool hasDocument = holdsPages(Document);
    const bool hasCover = holdsPages(Cover);
    // Without a loaded image the turns stay in Pages and nothing is stored.
    if (!hasDocument && !hasCover)
        return;
    const std::size_t coverPages = hasCover ? static_cast<std::size_t>(Cover.pageCount()) : 0;
    const AnsiString text = FormatRotateTIFFInfo(Pages);
    // FormatRotateTIFFInfo trims the end; each row takes its part of the full-length text.
    AnsiString full = text;
    // Padding restores one character per page, so the text can be cut by page count. With a cover
    // of 2 pages and 5 pages in all, the cover's row gets characters 0 and 1 and the document's
    // row gets 2 to 4.
    full.resize(Pages.size(), ' ');
    if (hasCover && Cover.IDFax > 0)
        storeRotations(conn, Cover.IDFax, std::string_view(full).substr(0, std::min(coverPages, full.size())));
    // The start is capped at the text length because substr throws when it begins past the end,
    // which could happen if Pages held fewer entries than the cover has pages.
    if (hasDocument && Document.IDFax > 0)
        storeRotations(conn, Document.IDFax, std::string_view(full).substr(std::min(coverPages, full.size())));
}

bool JoinFaxCoverAndDocument(const TBXTiffImg& Document, const TBXTiffImg& Cover, TBXTiffImg& Img)
{
    TArTiffImg list;
    // The images' own page counts: a message record's counts may be stale.
    if (holdsPages(Cover))
        list.push_back({&Cover, Cover.pageCount()});
    if (holdsPages(Document))
        list.push_back({&Document, Document.pageCount()});
    // `list` still points at Document and Cover, so Img must be a different object from both. It
    // is emptied even when there turns out to be nothing to join.
    FreeTiffImg(Img);
    if (list.empty())
        return false;
    int count = 0;
    return JoinTiffImages(Img, count, list);
}

bool JoinFaxTIFF(TMySQLClient* conn, const TFaxAttach& Document, const TFaxAttach& Cover,
                 const TArFaxAttach& Attachments, bool WithAttachments, AnsiString& ErrorText, TBXTiffImg& Img,
                 TArFaxPages& Pages)
{
    ErrorText.clear();
    Pages.clear();
    JoinParts parts;
    // The order of these calls fixes the page order, and the first damaged document stops the join
    // with its own error text.
    if (!addDocument(conn, Cover, parts, ErrorText) || !addDocument(conn, Document, parts, ErrorText))
        return false;
    if (WithAttachments) {
        for (const TFaxAttach& attach : Attachments)
            if (!addDocument(conn, attach, parts, ErrorText))
                return false;
    }
    if (parts.list.empty()) {
        ErrorText = "Fax vuoto";
        return false;
    }
    // Img is left as it was until there is something to join, so the earlier failures do not touch
    // it.
    FreeTiffImg(Img);
    int count = 0;
    if (!JoinTiffImages(Img, count, parts.list)) {
        ErrorText = "Impossibile unire le pagine del fax.";
        return false;
    }
    // Handed over only after a successful join; on every failure Pages stays empty.
    Pages = std::move(parts.pages);
    return true;
}

bool SaveFaxTIFFData(const TBXTiffImg& Document, const TBXTiffImg& Cover, const TArFaxPages& Pages, std::string& Data)
{
    Data.clear();
    TBXTiffImg joined;
    return JoinFaxCoverAndDocument(Document, Cover, joined) && SaveTiffPages(joined, Pages, Data);
}

bool SaveFaxPageTIFF(const TBXTiffImg& Document, const TBXTiffImg& Cover, const TArFaxPages& Pages, int PageIndex,
                     std::string& Data)
{
    Data.clear();
    TBXTiffImg joined;
    return JoinFaxCoverAndDocument(Document, Cover, joined) && SaveTiffPage(joined, Pages, PageIndex, Data);
}

bool WholeFaxTIFFData(TMySQLClient* conn, const TBFSMsg& Msg, AnsiString& ErrorText, std::string& Data,
                      const AnsiString& UnreadableText)
{
    Data.clear();
    TFaxAttach document;
    TFaxAttach cover;
    ClearFaxAttach(document);
    ClearFaxAttach(cover);
    // Only the row ids are set, so JoinFaxTIFF reads pages and turns from the database, not from
    // what a viewer holds. An id of 0 adds no pages.
    document.IDFax = Msg.IDFax;
    cover.IDFax = Msg.IDFaxCover;
    TBXTiffImg joined;
    TArFaxPages pages;
    if (!JoinFaxTIFF(conn, document, cover, FaxAttachFromText(Msg.Attachments), true, ErrorText, joined, pages))
        return false;
    if (!SaveTiffPages(joined, pages, Data)) {
        ErrorText = UnreadableText;
        // Drops whatever was written before the page that failed, so the caller never gets part of
        // a fax.
        Data.clear();
        return false;
    }
    return true;
}

bool SaveFaxAsTIFF(TMySQLClient* conn, const TBFSMsg& Msg, const TBXTiffImg& Document, const TBXTiffImg& Cover,
                   const TArFaxPages& Pages, const std::filesystem::path& FileName, QWidget* Owner)
{
    const TArFaxAttach attachments = FaxAttachFromText(Msg.Attachments);
    bool withAttachments = false;
    if (!attachments.empty()) {
        // Asked before the busy cursor appears. Any answer other than yes or no ends the save
        // before a file is touched.
        switch (AppMessageBox("Includere anche gli allegati?", MsgBoxFlags::YesNoCancel, Owner)) {
        case MsgBoxAnswer::IDYES: withAttachments = true; break;
        case MsgBoxAnswer::IDNO: break;
        default: return false;
        }
    }
    HourglassCursor busy;
    std::string data;
    // With attachments the fax is rebuilt from its rows, and Document, Cover and Pages are not
    // used. Without them the images and turns passed in are saved.
    if (withAttachments) {
        AnsiString error;
        if (!WholeFaxTIFFData(conn, Msg, error, data)) {
            AppMessageBox(error, MsgBoxFlags::Error, Owner);
            return false;
        }
    } else if (!SaveFaxTIFFData(Document, Cover, Pages, data)) {
        AppMessageBox("Impossibile salvare il fax: una pagina non è leggibile.", MsgBoxFlags::Error, Owner);
        return false;
    }
    try {
        SaveStringToFile(data, FileName);
    } catch (const EOrvanto& e) {
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, Owner);
        return false;
    }
    return true;
}

AnsiString FaxAttachSaveName(std::string_view attachName)
{
    AnsiString name = MakeSafeFileName(attachName);
    const auto dot = name.rfind('.');
    // Four characters from the last dot are compared, so both "a.tif" and "a.TIFF" keep their
    // names, while "a.pdf" becomes "a.pdf.tiff".
    const AnsiString extension = dot == AnsiString::npos ? AnsiString() : name.substr(dot, 4);
    if (!orv::chars::sameTextAscii(extension, ".tif"))
        name += ".tiff";
    return name;
}

} // namespace orv::fax

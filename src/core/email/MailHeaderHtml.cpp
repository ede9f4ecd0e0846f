/*
 * Writes a message's date, sender, recipients, subject, attachments and folders as rows of an HTML
 * table and sets them above a body. BuildMailHeaderHTML settles the date and the folders first,
 * going to the database where the record is not enough, then appends the rows in display order.
 * HeaderTableRow makes each row and escapes its texts, while the body is joined as it stands. Rows
 * with an empty label continue the list begun by the row above.
 */
#include "MailHeaderHtml.h"

#include "BFSMsg.h"
#include "Folders.h"
#include "ItalianDates.h"
#include "MessageRow.h"
#include "MessageStore.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"

#include <string_view>
#include <vector>

using orv::chars::trim;

namespace {

// Copies byte by byte, so "a<b" becomes "a&lt;b" and an address in angle brackets is not taken for
// a tag.
AnsiString withoutAngleBrackets(std::string_view text)
{
    AnsiString out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// The name of a file without its folder, whichever separator the path was written with.
AnsiString fileNamePart(std::string_view path)
{
    // "C:\docs\a.pdf" and "/docs/a.pdf" both give "a.pdf"; a path that ends in a separator gives
    // an empty name.
    const std::size_t cut = path.find_last_of("/\\");
    return AnsiString(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// How the header names a folder: a standard sub-folder by its account folder and its role.
AnsiString folderText(TMySQLClient* conn, std::int32_t folderID)
{
    if (folderID < 1)
        return {};
    const auto folder = readFolderRow(conn, folderID);
    if (!folder)
        return {};
    const char* role = nullptr;
    switch (folder->Tipo) {
    case 'I': role = "\\In entrata"; break;
    case 'O': role = "\\In uscita"; break;
    case 'S': role = "\\Inviati"; break;
    case 'T': role = "\\Cestino"; break;
    // Other types carry their own name and need no look at the parent folder.
    default: return folder->Nome;
    }
    // An inbox below the account folder "Vendite" reads "Vendite\In entrata"; if the parent cannot
    // be read, the role stands alone.
    const auto account = readFolderRow(conn, folder->IDParent);
    return (account ? account->Nome : AnsiString()) + role;
}

} // namespace

AnsiString HeaderTableRow(const AnsiString& label, const AnsiString& value)
{
    return "<TR><TH align=left valign=\"top\"><FONT face=\"Arial\" size=2>" + withoutAngleBrackets(label) +
           "</FONT></TH> <TD valign=\"top\">&nbsp;&nbsp;</TD> <TD valign=\"top\"><FONT face=\"Arial\" size=2>" +
           withoutAngleBrackets(value) + "</FONT></TD></TR>\r\n";
}

AnsiString BuildMailHeaderHTML(TMySQLClient* conn, const TBFSMsg& msg, std::int32_t folderID, const AnsiString& body)
{
    AnsiString date = trim(msg.DTCreato);
    if (date.empty())
        date = trim(msg.DTRxTx);
    // The server is asked for its clock only when both stored dates are blank.
    if (date.empty())
        date = orv::itdate::FormatDateTime("dd-mm-yyyy hh:nn:ss", DatabaseNow(conn));

    std::vector<AnsiString> virtualFolders;
    if (msg.ID > 0) {
        const auto res = BXMySQLQuery(conn,
                                      "SELECT MsgVirtualFolders.IDCartella FROM MsgVirtualFolders INNER JOIN Cartelle ON "
                                      "Cartelle.ID = MsgVirtualFolders.IDCartella WHERE IDMsg = " +
                                          sqlInt(msg.ID) + " ORDER BY Cartelle.Ordine, Cartelle.Nome",
                                      KeepResult::Yes);
        // A virtual folder whose row cannot be read still adds an empty name, and so still counts
        // for the plural label below.
        for (; res && !res->eof(); res->next()) {
            const auto folder = readFolderRow(conn, FieldAsInteger(res, "IDCartella"));
            virtualFolders.push_back(folder ? folder->Nome : AnsiString());
        }
        // A message deleted meanwhile keeps the folder the caller knew.
        if (const auto own = orv::store::messagePlace(conn, msg.ID))
            folderID = own->IDCartella;
    }

    AnsiString rows = HeaderTableRow("Data:", date);
    rows += HeaderTableRow("Da:", msg.MsgFromEx.empty() ? msg.MsgFrom : msg.MsgFromEx);
    rows += HeaderTableRow("A:", msg.MsgTo);
    if (!trim(msg.MsgCc).empty())
        rows += HeaderTableRow("Cc:", msg.MsgCc);
    rows += HeaderTableRow("Oggetto:", msg.MsgSubject);
    for (std::size_t i = 0; i < msg.AttachList.size(); ++i)
        rows += HeaderTableRow(i == 0 ? "Allegati:" : "", fileNamePart(msg.AttachList[i].FileName));
    // The message's own folder takes the labelled row even when its text is empty; the virtual
    // folders follow without a label.
    rows += HeaderTableRow(virtualFolders.empty() ? "Cartella:" : "Cartelle:", folderText(conn, folderID));
    for (const AnsiString& name : virtualFolders)
        rows += HeaderTableRow("", name);

    return "<BODY><p><DIV><HR></DIV><TABLE cellspacing=0>" + rows + "</TABLE><DIV><HR></DIV><br></br></p>" + body +
           "</BODY>";
}

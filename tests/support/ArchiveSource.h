#pragma once

// Another installation's archive written straight into a test database, for the archive import's
// tests and benchmark, and the projection that compares an imported archive with its source.
// Header-only: it uses the core's fax document blocks, which the support library does not link.

#include "FaxAttach.h"
#include "SqlLiterals.h"
#include "TestDatabase.h"

#include <string>
#include <vector>

namespace orv::test {

// The fax document blocks naming `ids`.
inline std::string faxBlocksOf(const std::vector<std::int32_t>& ids)
{
    TArFaxAttach documents;
    for (const std::int32_t id : ids) {
        TFaxAttach d;
        d.IDFax = id;
        d.FileName = "documento " + std::to_string(id) + ".pdf";
        d.NumPages = 2;
        documents.push_back(d);
    }
    return FaxAttachToText(documents);
}

// Every kind of message, IDs 1..count, in nested folders (1 'Ufficio' with 2 'In entrata' and its
// 4 'Vecchi'; 3 'Progetti' is virtual): e-mails in pairs sharing one text, the first with an
// attachment and an account the destination lacks (9); e-mail drafts; faxes sharing their pages
// and a document, every other one with a cover, on fax line 4; SMS and SMS drafts. Virtual-folder
// rows for every seventh message, plus one naming a message and one a folder the source lacks.
inline void writeArchiveSource(TestDatabase& src, int count)
{
    src.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (1, 'Ufficio', 0, 'C', '9'), "
             "(2, 'In entrata', 1, 'I', '1'), (3, 'Progetti', 0, 'V', 'V'), (4, 'Vecchi', 2, ' ', '9')");
    src.exec("INSERT INTO Fax (ID, FaxTIFF, FaxPS, RotateTIFFInfo) VALUES (1, 'II*\\0pagine uno', NULL, '1 '),"
             " (2, 'II*\\0copertina', 'ps', ''), (3, '', 'documento', '')");
    const std::string documents = "'" + EscapeSqlText(faxBlocksOf({3})) + "'";
    std::string messages;
    std::string blobs;
    std::string virtualRows;
    const auto add = [](std::string& list, const std::string& row) { list += (list.empty() ? "" : ", ") + row; };
    for (int i = 1; i <= count; ++i) {
        const int kind = i % 6;
        const std::string id = std::to_string(i);
        const int f = 1 + i % 4;
        const std::string folder = std::to_string(f == 3 ? 4 : f);
        std::string tipo = "P";
        std::string blob = "0";
        std::string attachments = "''";
        std::string fax = "0";
        std::string cover = "0";
        std::string account = "0";
        switch (kind) {
        case 0: // e-mails sharing one text, the first with an attachment
        case 1:
            blob = std::to_string(count + 1 + i / 2);
            attachments = kind == 0 ? "'         5a.txt\\r\\n'" : "''";
            account = "9";
            break;
        case 2:
            tipo = "B";
            blob = id;
            break;
        case 3:
            tipo = "F";
            fax = "1";
            cover = i % 12 == 3 ? "2" : "0";
            attachments = documents;
            account = "4";
            break;
        case 4:
            tipo = "S";
            attachments = "'testo SMS " + id + "'";
            break;
        default:
            tipo = "U";
            attachments = "'bozza SMS " + id + "'";
            break;
        }
        // The body without attachments is kept only beside a text with attachments; the shared text
        // is first met on the message with one.
        if (blob != "0" && (kind != 1 || i == 1))
            add(blobs, "(" + blob + ", 'Subject: testo " + blob + "\\r\\n\\r\\ncorpo', '" +
                           (kind == 0 ? "corpo " + blob : std::string()) + "')");
        add(messages, "(" + id + ", " + folder + ", '" + tipo + "', " + blob + ", " + attachments + ", " + fax + ", " +
                          cover + ", " + account + ", 'mittente " + id + "', 'l''oggetto " + id + "', '2024-03-0" +
                          std::to_string(1 + i % 9) + " 10:00:00', 'S', 'R', 7, 12)");
        if (i % 7 == 1)
            add(virtualRows, "(" + id + ", 3)");
        if (i % 1000 == 0 || i == count) {
            if (!blobs.empty())
                src.exec("INSERT INTO MsgBlob (ID, Msg, MsgRawBody) VALUES " + blobs);
            src.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDMsgBlob, Attachments, IDFax, IDFaxCover, "
                     "IDAccount, MsgFrom, MsgSubject, DTRxTx, ReadOnly, RecvdSent, IdContattoFrom, JobID) VALUES " +
                     messages);
            blobs.clear();
            messages.clear();
        }
    }
    add(virtualRows, "(" + std::to_string(count + 999) + ", 3), (2, 77)");
    src.exec("INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES " + virtualRows);
}

// One line per message of `ids` (comma-separated, in that order of ID): the columns an imported
// message keeps, its folder by name, its text, raw body and fax pages by content, and its fax
// document blocks by length (their IDs are the destination's own).
inline std::vector<std::string> archiveMessageRows(TestDatabase& base, const std::string& ids)
{
    std::vector<std::string> out;
    for (const auto& v : base.column(
             "SELECT CONCAT_WS('|', m.MsgTipo, m.MsgFrom, m.MsgSubject, m.DTRxTx, m.ReadOnly, m.RecvdSent, "
             "c.Nome, IFNULL(MD5(b.Msg), '-'), IFNULL(b.MsgRawBody, '-'), IFNULL(MD5(f.FaxTIFF), '-'), "
             "IFNULL(MD5(k.FaxPS), '-'), IF(m.MsgTipo = 'F', LENGTH(m.Attachments), HEX(m.Attachments))) "
             "FROM Messaggi m LEFT JOIN Cartelle c ON c.ID = m.IDCartella LEFT JOIN MsgBlob b ON "
             "b.ID = m.IDMsgBlob LEFT JOIN Fax f ON f.ID = m.IDFax LEFT JOIN Fax k ON k.ID = m.IDFaxCover "
             "WHERE m.ID IN (" + ids + ") ORDER BY m.ID"))
        out.push_back(v.value_or("NULL"));
    return out;
}

} // namespace orv::test

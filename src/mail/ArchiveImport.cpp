/*
 * Copies another installation's folders, messages and virtual-folder memberships under one target
 * folder, reading from one database connection and writing to another. Free functions check the
 * typed source, tell whether it is this installation's own server, open the connection and word
 * the closing texts; the class does the copying. Its run goes in a fixed order, because each stage
 * fills the maps from source ID to new ID that the next one reads. Message texts and rows gather
 * in a shared run state and are written in batches, so a message's mapping is final only after the
 * write that includes it.
 */
#include "ArchiveImport.h"

#include "ImportMail.h"
#include "MessageRow.h"
#include "MessageStore.h"
#include "MySqlLayer.h"
#include "ServerRequests.h"
#include "SqlLiterals.h"
#include "TextChars.h"
#include "TextQt.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QString>

#include <algorithm>
#include <charconv>

namespace orv::mail {

namespace {

// A host name or address (IPv6 included) fits in this; a longer text is a mistake.
constexpr std::size_t maxAddressLength = 255;
// The longest database name the server accepts.
constexpr std::size_t maxDbNameLength = 64;
// The window gets a turn (and a stop is noticed) every so many messages and rows.
constexpr int messagesPerTurn = 10;
constexpr int virtualRowsPerTurn = 100;
// The texts and rows of this many messages are written together (and at a stop, before it).
constexpr int messagesPerWrite = 50;

// Every address `name` stands for; this machine's own when it names this machine.
struct ResolvedHost {
    bool local = false;
    QList<QHostAddress> addresses;
};

bool isThisMachine(const QHostAddress& address)
{
    if (address.isLoopback())
        return true;
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    return std::any_of(own.begin(), own.end(), [&](const QHostAddress& a) { return a.isEqual(address); });
}

// Goes from the cheapest test to the dearest: the names of this machine, then a literal address,
// then a lookup, which blocks until it is answered. A name that cannot be resolved comes back with
// no addresses and not local.
ResolvedHost resolve(const AnsiString& name)
{
    ResolvedHost out;
    const QString host = orv::text::fromWin1252(AnsiString(orv::chars::trimBlanks(name)));
    if (host.isEmpty() || host.compare(u"localhost", Qt::CaseInsensitive) == 0 ||
        host.compare(QHostInfo::localHostName(), Qt::CaseInsensitive) == 0) {
        // The addresses stay empty here, so a caller must look at the flag as well as the list.
        out.local = true;
        return out;
    }
    QHostAddress literal;
    if (literal.setAddress(host))
        out.addresses.push_back(literal);
    else
        out.addresses = QHostInfo::fromName(host).addresses();
    out.local = std::any_of(out.addresses.begin(), out.addresses.end(), isThisMachine);
    return out;
}

} // namespace

// Fields are checked in the order address, port, database name, and the first failure is returned
// at once, with Port still 0.
TArchiveSourceCheck CheckArchiveSource(std::string_view address, std::string_view port, std::string_view dbName)
{
    TArchiveSourceCheck c;
    const std::string_view a = orv::chars::trimBlanks(address);
    if (a.empty()) {
        c.Field = TArchiveField::Address;
        c.Error = "Specificare l'indirizzo IP del server";
        return c;
    }
    if (a.size() > maxAddressLength) {
        c.Field = TArchiveField::Address;
        c.Error = "L'indirizzo del server non può superare " + std::to_string(maxAddressLength) + " caratteri";
        return c;
    }
    const std::string_view p = orv::chars::trimBlanks(port);
    if (p.empty()) {
        c.Field = TArchiveField::Port;
        c.Error = "Specificare la porta del server";
        return c;
    }
    int number = 0;
    const auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), number);
    // The whole trimmed text must be the number: "3306x" stops before the end, "+3306" does not
    // parse, a value too big for an int sets the error code, and "70000" parses but is out of
    // range.
    if (ec != std::errc() || end != p.data() + p.size() || number < 1 || number > 65535) {
        c.Field = TArchiveField::Port;
        c.Error = "La porta del server deve essere un numero da 1 a 65535";
        return c;
    }
    if (orv::chars::trimBlanks(dbName).empty()) {
        c.Field = TArchiveField::DbName;
        c.Error = "Specificare il nome del database da cui importare";
        return c;
    }
    if (dbName.size() > maxDbNameLength) {
        c.Field = TArchiveField::DbName;
        c.Error = "Il nome del database non può superare " + std::to_string(maxDbNameLength) + " caratteri";
        return c;
    }
    c.Port = number;
    return c;
}

bool IsSameServer(const AnsiString& address, int port, const AnsiString& ourAddress, int ourPort)
{
    // Compared before any name is resolved, so different ports cost no lookup.
    if (port != ourPort)
        return false;
    const ResolvedHost theirs = resolve(address);
    const ResolvedHost ours = resolve(ourAddress);
    // Needed besides the address comparison: "localhost" carries no addresses, yet it matches this
    // machine's network address because both sides are flagged local.
    if (theirs.local && ours.local)
        return true;
    for (const QHostAddress& a : theirs.addresses)
        for (const QHostAddress& b : ours.addresses)
            if (a.isEqual(b))
                return true;
    return false;
}

bool ConnectArchiveDatabase(std::unique_ptr<TMySQLClient>& conn, int timeoutMs, const AnsiString& host,
                            const AnsiString& dbName, AnsiString& errorText)
{
    return ConnectDefaultDatabase(conn, timeoutMs, host, errorText, dbName, ServerTrust::Guarded);
}

AnsiString ArchiveStoppedText()
{
    return "Importazione archivi annullata da utente";
}

AnsiString ArchiveFailedText(const AnsiString& targetPath, const AnsiString& error)
{
    return "Importazione archivi interrotta da un errore: i messaggi già importati restano nella cartella \"" +
           targetPath + "\".\r\n\r\n" + orv::chars::trim(error);
}

// Both server targets are kept as references and both connections as plain pointers, so the caller
// must keep all four alive as long as this object.
TArchiveImport::TArchiveImport(TMySQLClient* src, TMySQLClient* dst, std::int32_t targetFolderID,
                               const TSocketTarget& srcServer, const TSocketTarget& dstServer,
                               TArchiveImportHooks hooks)
    : m_src(src), m_dst(dst), m_target(targetFolderID), m_srcServer(srcServer), m_dstServer(dstServer),
      m_hooks(std::move(hooks))
{
}

void TArchiveImport::progress(const AnsiString& text)
{
    if (m_hooks.Progress)
        m_hooks.Progress(text);
}

// Without a Pump hook the answer is no, and the run cannot be stopped.
bool TArchiveImport::stopAsked()
{
    return m_hooks.Pump && m_hooks.Pump();
}

// Picks the entries whose new ID is the FaxRowTooLarge marker instead of a row's ID. The map fills
// while messages are imported, so before the run ends the list covers only those handled so far.
std::vector<std::int32_t> TArchiveImport::TooLargeFaxes() const
{
    std::vector<std::int32_t> ids;
    for (const TConvIDEle& e : m_faxes)
        if (e.NewID == FaxRowTooLarge)
            ids.push_back(e.OldID);
    return ids;
}

AnsiString ArchiveCompletedText(const std::vector<std::int32_t>& tooLargeFaxes)
{
    AnsiString text = "Importazione archivi completata con successo";
    if (tooLargeFaxes.empty())
        return text;
    text += ".\r\n\r\nDocumenti fax troppo grandi per il database, non importati (ID nell'archivio di origine): ";
    // IDs 12 and 40 give "12, 40", and the return adds the closing full stop.
    for (std::size_t i = 0; i < tooLargeFaxes.size(); ++i)
        text += (i ? ", " : "") + std::to_string(tooLargeFaxes[i]);
    return text + ".";
}

// A message must have its mapping before this is called: the -1 set here replaces the ID it was
// given on import, and a mapping stored later would hide the loss.
void TArchiveImport::writeWaitingRows()
{
    for (const std::int32_t lost : WriteImportedRows(m_dst, m_run, m_dstServer, m_blobs))
        SetConvID(m_messages, lost, -1);
}

TArchiveOutcome TArchiveImport::Run()
{
    progress("Importazione cartelle in corso...");
    ImportFolders(m_src, m_dst, m_folders, m_target);
    progress("Importazione cartelle completata");

    progress("Importazione messaggi in corso...");
    const std::vector<std::int32_t> ids = orv::store::allMessageIDs(m_src);
    const std::string total = std::to_string(ids.size());
    // The texts and rows of several messages are written together; a stop first writes those of the
    // messages before it.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::size_t j = i + 1;
        progress("Importazione messaggio " + std::to_string(j) + " di " + total + " in corso...");
        // This comes before message j is imported, so every waiting message already has its
        // mapping. The first batch therefore holds messages 1 to 49, the next 50 to 99.
        if (j % messagesPerWrite == 0)
            writeWaitingRows();
        if (j % messagesPerTurn == 0 && stopAsked()) {
            writeWaitingRows();
            return TArchiveOutcome::Stopped;
        }
        std::int32_t newID = 0;
        try {
            newID = ImportMail(m_src, m_dst, ids[i], m_folders, m_blobs, m_faxes, m_target, m_srcServer,
                               m_dstServer, &m_run);
        } catch (const EOrvanto&) {
            // What was copied before the failure stays, the turn's waiting rows included.
            try {
                // Also marks the messages whose text did not arrive; a second failure here is
                // swallowed so that the rethrow below passes on the original one.
                writeWaitingRows();
            } catch (const EOrvanto&) {
                // The first failure is the one to report.
            }
            throw;
        }
        SetConvID(m_messages, ids[i], newID);
    }
    // Writes the last, partial batch. It must precede the virtual-folder stage, since it can still
    // turn a message's new ID into -1, and that stage would otherwise link a message whose text
    // was lost.
    writeWaitingRows();

    progress("Importazione messaggi nelle cartelle virtuali in corso...");
    std::vector<std::pair<std::int32_t, std::int32_t>> rows;
    {
        // The rows are copied to memory and the result is released at the end of this block,
        // before the first insert; the row count is then known for the progress text.
        const auto res = BXMySQLQuery(m_src, "SELECT * FROM MsgVirtualFolders ORDER BY ID_AUTO", KeepResult::Yes);
        for (; res && !res->eof(); res->next())
            rows.emplace_back(FieldAsInteger(res, "IDMsg"), FieldAsInteger(res, "IDCartella"));
    }
    const std::string rowTotal = std::to_string(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::size_t n = i + 1;
        progress("Importazione messaggio nelle cartelle virtuali " + std::to_string(n) + " di " + rowTotal +
                 " in corso...");
        // A stop at row 100 leaves that row out, while the memberships inserted from the 99 before
        // it stay.
        if (n % virtualRowsPerTurn == 0 && stopAsked())
            return TArchiveOutcome::Stopped;
        const std::int32_t msg = GetConvID(m_messages, rows[i].first);
        const std::int32_t folder = GetConvID(m_folders, rows[i].second);
        // Both ends must have been imported: a message mapped to 0 or -1 has no row here to link
        // to, so its membership is dropped without an error.
        if (msg > 0 && folder > 0)
            BXMySQLQuery(m_dst, "INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES(" + sqlInt(msg) + ", " +
                                    sqlInt(folder) + ")");
    }
    return TArchiveOutcome::Completed;
}

} // namespace orv::mail

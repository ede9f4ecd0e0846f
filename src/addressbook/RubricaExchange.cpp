#include "RubricaExchange.h"

#include "ExtRubriche.h"
#include "FileHelpers.h"
#include "LdifReader.h"
#include "LocalSettings.h"
#include "Msvcard.h"
#include "MultiRowInsert.h"
#include "MySqlLayer.h"
#include "RubricaEditing.h"
#include "RubricheComandi.h"
#include "SharedHelpers.h"
#include "SqlLiterals.h"
#include "TextChars.h"
#include "TextLines.h"
#include "Win1252.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Raised by a run's own callback to end a reader's walk when the user stops.
struct StopRun {};

AnsiString shownPath(const fs::path& p)
{
    return orv::text::utf8ToWin1252(p.string());
}

// Tells the progress callback; true when the run is to stop.
bool stopAfter(const TExchangeProgress& progress, int done, int total)
{
    return progress && !progress(done, total);
}

// Loads contact `id` of the export; false when it is gone. An external book's failure raises.
bool loadForExport(TMySQLClient* conn, const TContattiDaEsportare& what, std::int32_t id, TArContattiEle& rec,
                   TArExpRecapiti& recapiti)
{
    if (what.Book < 0)
        return LoadContattoExp(conn, id, rec, recapiti).has_value();
    LoadExtContattoExp(what.Book, what.Books, id, recapiti, rec);
    return true;
}

// Runs over the contacts of an export, handing each loaded one (with its 1-based position) to
// `take`, which says whether it gave any text.
TExportResult exportRun(TMySQLClient* conn, const TContattiDaEsportare& what, const TExchangeProgress& progress,
                        const std::function<bool(int, const TArContattiEle&, const TArExpRecapiti&)>& take)
{
    TExportResult result;
    const int total = static_cast<int>(what.IDs.size());
    TArContattiEle rec;
    TArExpRecapiti recapiti;
    for (int i = 0; i < total; ++i) {
        if (loadForExport(conn, what, what.IDs[static_cast<std::size_t>(i)], rec, recapiti) &&
            take(i + 1, rec, recapiti))
            ++result.Esportati;
        else
            ++result.Saltati;
        if (i + 1 < total && stopAfter(progress, i + 1, total)) {
            result.Interrotto = true;
            break;
        }
    }
    return result;
}

bool isPerson(const TArContattiEle& c)
{
    return !c.IsLista && c.LinkContatto == 0;
}

// The number of entries of an LDIF text: its "dn:" lines.
int countLdifEntries(std::string_view text)
{
    int entries = 0;
    std::size_t pos = 0;
    for (std::string_view line; orv::text::nextLine(text, pos, line);) {
        if (line.empty() || line.front() == ' ')
            continue;
        AnsiString value;
        if (ParseLdifLine(line, value) == 0)
            ++entries;
    }
    return entries;
}

// The number of "BEGIN:VCARD" marks of a text (any case), complete cards or not.
int countVCardBegins(std::string_view text)
{
    int begins = 0;
    for (std::size_t pos = orv::str::findText(text, "BEGIN:VCARD"); pos != std::string_view::npos;
         pos = orv::str::findText(text, "BEGIN:VCARD", pos + 1))
        ++begins;
    return begins;
}

// The marker files of `kind` in the folder (any case of the name).
std::vector<fs::path> markerFiles(int kind)
{
    std::vector<fs::path> out;
    const fs::path folder = CartellaRubricheEsterne();
    const AnsiString name = PseudoRubricaName(kind);
    if (folder.empty() || name.empty())
        return out;
    const AnsiString wanted = name + ".rub";
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) &&
            orv::chars::sameText1252(orv::text::utf8ToWin1252(it->path().filename().string()), wanted))
            out.push_back(it->path());
    }
    return out;
}

} // namespace

// --- Menu ----------------------------------------------------------------------------------------

TStrumentiMenu AbilitaStrumenti(TStrumentiMenu state, int nodeKind)
{
    switch (nodeKind) {
    case NodoRubrica::Rubrica:
        return {true, true, true};
    case NodoRubrica::Gruppo:
        return {true, false, false};
    case NodoRubrica::RubricaEsterna:
        return {true, true, false};
    case NodoRubrica::Lista:
    case NodoRubrica::ListaEsterna:
    case NodoRubrica::GruppoEsterno:
        state.Esporta = false;
        state.Importa = false;
        return state;
    default:
        return state;
    }
}

// --- What an export takes ------------------------------------------------------------------------

std::vector<std::int32_t> ContattiRubricaExp(TMySQLClient* conn, std::int32_t bookID)
{
    std::vector<std::int32_t> ids;
    const auto res = BXMySQLQuery(conn,
                                  "SELECT Contatti.ID FROM Contatti WHERE Contatti.IDRubrica = " + sqlInt(bookID) +
                                      " ORDER BY CONCAT(Contatti.RagSoc, Contatti.Nome), Contatti.ID",
                                  KeepResult::Yes);
    if (!res)
        return ids;
    ids.reserve(static_cast<std::size_t>(res->rowCount()));
    for (; !res->eof(); res->next())
        ids.push_back(FieldIntegerAt(res.get(), 0));
    return ids;
}

std::vector<std::int32_t> RigheRubricaEsterna(int count)
{
    std::vector<std::int32_t> rows;
    for (int row = 1; row <= count; ++row)
        rows.push_back(row);
    return rows;
}

AnsiString NomeFileEsportazione(std::string_view name)
{
    return MakeSafeFileName(orv::chars::trim(name));
}

fs::path VCardFileName(const fs::path& folder, int position)
{
    char name[32];
    std::snprintf(name, sizeof name, "%06d.vcf", position);
    return folder / name;
}

// --- Exports -------------------------------------------------------------------------------------

TExportResult ExportVCard(TMySQLClient* conn, const TContattiDaEsportare& what, const fs::path& file,
                          const TExchangeProgress& progress)
{
    AnsiString text;
    const TExportResult result =
        exportRun(conn, what, progress, [&](int, const TArContattiEle& rec, const TArExpRecapiti& recapiti) {
            const AnsiString card = ContattoToVCard(rec, recapiti);
            text += card;
            return !card.empty();
        });
    // A stopped run leaves an existing file as it was rather than replacing it with a part.
    if (!result.Interrotto)
        SaveStringToFile(text, file);
    return result;
}

TExportResult ExportVCardFolder(TMySQLClient* conn, const TContattiDaEsportare& what, const fs::path& folder,
                                const TExchangeProgress& progress)
{
    return exportRun(conn, what, progress,
                     [&](int position, const TArContattiEle& rec, const TArExpRecapiti& recapiti) {
                         const AnsiString card = ContattoToVCard(rec, recapiti);
                         if (card.empty())
                             return false;
                         SaveStringToFile(card, VCardFileName(folder, position));
                         return true;
                     });
}

TExportResult ExportCSV(TMySQLClient* conn, const TContattiDaEsportare& what, const TCsvExport& options,
                        const fs::path& file, const TExchangeProgress& progress)
{
    std::vector<std::optional<TArContattiEle>> records;
    records.reserve(what.IDs.size());
    const TExportResult result =
        exportRun(conn, what, progress, [&](int, const TArContattiEle& rec, const TArExpRecapiti&) {
            records.emplace_back(rec);
            return true;
        });
    if (!result.Interrotto)
        SaveStringToFile(CsvExportText(records, options), file);
    return result;
}

AnsiString EsportazioneMessaggio(const TExportResult& result, const AnsiString& target, bool folder)
{
    const AnsiString where = folder ? " nella cartella \"" + target + "\"." : " nel file \"" + target + "\"";
    AnsiString text = result.Esportati == 1 ? "Esportato 1 contatto" + where
                                            : "Esportati " + std::to_string(result.Esportati) + " contatti" + where;
    if (result.Saltati == 1)
        text += "\r\n1 contatto non esportato perché non più presente o non leggibile.";
    else if (result.Saltati > 1)
        text += "\r\n" + std::to_string(result.Saltati) +
                " contatti non esportati perché non più presenti o non leggibili.";
    // A stopped folder export keeps the files it wrote; a stopped file export writes nothing.
    if (result.Interrotto)
        text += folder ? "\r\nEsportazione interrotta." : "\r\nEsportazione interrotta: il file non è stato scritto.";
    return text;
}

// --- Imports -------------------------------------------------------------------------------------

namespace {

// Contacts are stored in batches of this many, each in one transaction: a few statements per
// batch instead of several per contact. A stop stores the batch up to the current contact first.
constexpr std::size_t contattiPerBatch = 500;

// Stores the records of an import run in batches, telling the progress after each record; a stop
// ends the reader's walk once what came before it is stored.
struct ImportRun {
    TMySQLClient* conn;
    std::int32_t bookID;
    const TExchangeProgress& progress;
    int total = 0;
    TImportResult result{};
    std::vector<TArContattiEle> pending{};
    std::vector<std::int32_t> groups{};
    std::vector<std::int32_t*> newIDs{};

    // `newID`, when given, receives the contact's ID once its batch is stored.
    void store(const TArContattiEle& rec, std::int32_t group = 0, std::int32_t* newID = nullptr)
    {
        if (pending.empty())
            pending.reserve(contattiPerBatch);
        pending.push_back(rec);
        groups.push_back(group);
        newIDs.push_back(newID);
        const bool stop = stopAfter(progress, result.Importati + static_cast<int>(pending.size()) + result.Scartati,
                                    total);
        if (stop || pending.size() >= contattiPerBatch)
            flush();
        if (stop) {
            result.Interrotto = true;
            throw StopRun{};
        }
    }

    void flush()
    {
        if (pending.empty())
            return;
        std::vector<TContattoDaImportare> batch;
        batch.reserve(pending.size());
        for (std::size_t i = 0; i < pending.size(); ++i)
            batch.push_back({&pending[i], groups[i]});
        std::vector<std::size_t> cut;
        const std::vector<std::int32_t> ids =
            StoreImportedContatti(conn, batch, ' ', bookID, result.IDImportazione, &cut);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] == 0) {
                result.TroppoGrandi.push_back(nomeMostrato(pending[i]));
                continue;
            }
            if (newIDs[i])
                *newIDs[i] = ids[i];
            ++result.Importati;
        }
        for (std::size_t i : cut)
            if (ids[i] != 0)
                result.Accorciati.push_back(nomeMostrato(pending[i]));
        pending.clear();
        groups.clear();
        newIDs.clear();
    }

    // Runs a reader's walk over the records, then stores what is left of the last batch. A stop
    // ends the walk with what came before it stored; a database error leaves the batches stored
    // before the failing one; a reader's failure stores what it handed over first. Either failure
    // ends the run in result.Errore.
    template <class Walk>
    void run(Walk&& walk)
    {
        AnsiString failure;
        try {
            try {
                walk();
            } catch (const StopRun&) {
                return;
            } catch (const EMySqlError&) {
                throw;
            } catch (const ERigaEliminata&) {
                throw;
            } catch (const EOrvanto& e) {
                failure = ShownErrorText(e);
            }
            flush();
        } catch (const EMySqlError& e) {
            failure = ShownErrorText(e);
        } catch (const ERigaEliminata& e) {
            // The book (or a group) was deleted on another workstation: nothing more goes into it.
            failure = e.message();
        }
        result.Errore = failure;
    }

    // How the warning names a record: its display name, else what else names it, shortened.
    static AnsiString nomeMostrato(const TArContattiEle& rec)
    {
        AnsiString name = orv::chars::trim(rec.Nome);
        for (const AnsiString* other : {rec.EMail.empty() ? nullptr : &rec.EMail.front(), &rec.RagSoc, &rec.PrimoNome})
            if (name.empty() && other)
                name = orv::chars::trim(*other);
        if (name.empty())
            return "(senza nome)";
        constexpr std::size_t shown = 60;
        return name.size() > shown ? name.substr(0, shown) + "..." : name;
    }
};

} // namespace

TImportResult ImportLdifFile(TMySQLClient* conn, const fs::path& file, std::int32_t bookID,
                             const TExchangeProgress& progress)
{
    const AnsiString text = ReadExchangeFile(file);
    ImportRun run{conn, bookID, progress, countLdifEntries(text)};
    int handed = 0;
    run.run([&] { handed = ReadLdif(text, [&](const TArContattiEle& rec) { run.store(rec); }); });
    if (!run.result.Interrotto && run.result.Errore.empty())
        run.result.Scartati = std::max(0, run.total - handed);
    return run.result;
}

TImportResult ImportVCardFiles(TMySQLClient* conn, const std::vector<fs::path>& files, std::int32_t bookID,
                               const TExchangeProgress& progress)
{
    // Every file is read before anything is stored: one that cannot be read stores nothing. Each
    // file says by itself in which charset its cards are.
    std::vector<TExchangeBytes> texts;
    texts.reserve(files.size());
    for (const fs::path& file : files)
        texts.push_back(ExchangeFileBytes(ReadExchangeFileBytes(file)));

    std::vector<std::pair<AnsiString, TVCardCharset>> cards;
    int begins = 0;
    for (const TExchangeBytes& text : texts) {
        begins += countVCardBegins(text.Bytes);
        for (AnsiString& card : SplitVCards(text.Bytes))
            cards.emplace_back(std::move(card), text.Utf8 ? TVCardCharset::Utf8 : TVCardCharset::Windows1252);
    }
    texts.clear();

    ImportRun run{conn, bookID, progress, begins};
    // A mark without its end is a card that cannot be read.
    run.result.Scartati = std::max(0, begins - static_cast<int>(cards.size()));
    run.run([&] {
        TArContattiEle rec;
        for (const auto& [card, charset] : cards) {
            VCardToContatto(card, rec, &run.result.NonLetti, charset);
            run.store(rec);
        }
    });
    return run.result;
}

TImportResult ImportCSVFile(TMySQLClient* conn, const fs::path& file, const TCsvImport& how, std::int32_t bookID,
                            const TExchangeProgress& progress)
{
    const AnsiString text = ReadExchangeFile(file, MaxCsvFileBytes);
    ImportRun run{conn, bookID, progress, 0};
    run.run([&] {
        run.result.Scartati = ReadCSVContatti(text, how.Colonne, how.Separatore, how.Qualificatore, how.Intestazione,
                                              [&](const TArContattiEle& rec) { run.store(rec); });
    });
    return run.result;
}

namespace {

// The members of a list the import has just made, in one transaction that holds the book and the
// list as every change under a list does, and the contacts shared: a deletion of one of them on
// another workstation waits for the commit (and then takes the membership away with the contact),
// or went first, and the contact is left out here.
void addImportedMembers(TMySQLClient* conn, std::int32_t bookID, std::int32_t listID,
                        const std::vector<std::int32_t>& members)
{
    if (members.empty())
        return;
    RepeatRefusedChange(conn, [&] {
        TMySQLTransaction transaction(conn);
        BloccaRiga(conn, TRigaRubrica::Lista, listID, TRowLock::Exclusive, bookID);
        const std::vector<std::int32_t> present = LockFoundRowsByID(conn, "Contatti", members, TRowLock::Shared);
        TMultiRowInsert rows(conn, "INSERT INTO ListeDistrEle (IDLista, TipoEle, IDEle)");
        for (const std::int32_t id : members)
            if (std::binary_search(present.begin(), present.end(), id))
                rows.add("(" + sqlInt(listID) + ", 'C', " + sqlInt(id) + ")");
        rows.flush();
        transaction.Commit();
    });
}

} // namespace

TImportResult ImportRubricaEsterna(TMySQLClient* conn, TArRubrica& book, std::int32_t bookID,
                                   const TExchangeProgress& progress)
{
    int total = 0;
    for (const TArContattiEle& c : book.Contatti)
        total += isPerson(c) ? 1 : 0;
    for (const TArGruppiEle& g : book.Gruppi)
        for (const TArContattiEle& c : g.Contatti)
            total += isPerson(c) ? 1 : 0;
    ImportRun run{conn, bookID, progress, total};

    run.run([&] {
        // Contacts outside groups, then each group with its contacts. Each new ID is written back
        // into its record once its batch is stored; the lists below need them.
        const auto storeContacts = [&](TArContatti& contacts, std::int32_t group) {
            for (TArContattiEle& c : contacts)
                if (isPerson(c))
                    run.store(c, group, &c.ID);
        };
        storeContacts(book.Contatti, 0);
        for (TArGruppiEle& g : book.Gruppi) {
            const AnsiString name(std::string_view(g.Nome).substr(0, MaxNomeGruppoImportato));
            const std::int32_t groupID = InserisciRiga(conn, TRigaRubrica::Gruppo, bookID, name);
            storeContacts(g.Contatti, groupID);
        }
        run.flush();
        for (const TArListeDistrEle& l : book.Liste) {
            const AnsiString name(std::string_view(l.Lista.Nome).substr(0, MaxNomeGruppoImportato));
            const std::int32_t listID = InserisciRiga(conn, TRigaRubrica::Lista, bookID, name);
            // Only members that are imported contacts; a one-off address has no contact to name.
            std::set<std::int32_t> added;
            std::vector<std::int32_t> members;
            for (const TArContattiEle& m : l.Membri)
                if (const std::int32_t id = ResolveContatto(book, m).ID; id >= 1 && added.insert(id).second)
                    members.push_back(id);
            addImportedMembers(conn, bookID, listID, members);
        }
    });
    return run.result;
}

namespace {

AnsiString contattiScartati(const TImportResult& result)
{
    if (result.Interrotto)
        return "Importazione interrotta: " +
               (result.Importati == 1 ? AnsiString("importato 1 contatto.")
                                      : "importati " + std::to_string(result.Importati) + " contatti.");
    if (result.Importati == 0 && result.Scartati == 0 && result.TroppoGrandi.empty() && result.Errore.empty())
        return "Nessun contatto da importare trovato nel file.";
    if (result.Scartati == 1)
        return "1 contatto non importato perché non leggibile o senza nome.";
    if (result.Scartati > 1)
        return std::to_string(result.Scartati) + " contatti non importati perché non leggibili o senza nome.";
    return {};
}

// The names of a warning line in double quotes: the first ten, then how many more.
AnsiString nomiContatti(const std::vector<AnsiString>& names)
{
    constexpr std::size_t listed = 10;
    AnsiString out;
    for (std::size_t i = 0; i < names.size() && i < listed; ++i)
        out += (i > 0 ? ", \"" : "\"") + names[i] + "\"";
    if (names.size() > listed)
        out += " e altri " + std::to_string(names.size() - listed);
    return out;
}

void addLine(AnsiString& text, const AnsiString& line)
{
    if (line.empty())
        return;
    if (!text.empty())
        text += "\r\n";
    text += line;
}

} // namespace

AnsiString ImportazioneAvviso(const TImportResult& result)
{
    AnsiString text = contattiScartati(result);
    if (result.TroppoGrandi.size() == 1)
        addLine(text, "1 contatto non importato perché troppo grande per il database: " +
                          nomiContatti(result.TroppoGrandi) + ".");
    else if (!result.TroppoGrandi.empty())
        addLine(text, std::to_string(result.TroppoGrandi.size()) +
                          " contatti non importati perché troppo grandi per il database: " +
                          nomiContatti(result.TroppoGrandi) + ".");
    if (result.Accorciati.size() == 1)
        addLine(text, "1 contatto importato con dati accorciati perché troppo lunghi: " +
                          nomiContatti(result.Accorciati) + ".");
    else if (!result.Accorciati.empty())
        addLine(text, std::to_string(result.Accorciati.size()) +
                          " contatti importati con dati accorciati perché troppo lunghi: " +
                          nomiContatti(result.Accorciati) + ".");
    if (!result.NonLetti.empty())
        addLine(text, "Dati dei biglietti da visita non importati (la rubrica non li prevede): " +
                          DescriviNonLetti(result.NonLetti) + ".");
    return text;
}

AnsiString ImportazioneErrore(const TImportResult& result)
{
    AnsiString text = "Importazione interrotta da un errore: " +
                      (result.Importati == 1 ? AnsiString("importato 1 contatto.")
                                             : "importati " + std::to_string(result.Importati) + " contatti.");
    if (const AnsiString warning = ImportazioneAvviso(result); !warning.empty())
        text += "\r\n" + warning;
    return text + "\r\n\r\n" + orv::chars::trim(result.Errore);
}

// --- Dynamic books -------------------------------------------------------------------------------

fs::path CartellaRubricheEsterne()
{
    return GetAppDataFolder();
}

bool RubricaDinamicaAttiva(int kind)
{
    return !markerFiles(kind).empty();
}

void SetRubricaDinamica(int kind, bool on)
{
    const AnsiString name = PseudoRubricaName(kind);
    const fs::path folder = CartellaRubricheEsterne();
    if (name.empty() || folder.empty())
        return;
    if (on) {
        if (RubricaDinamicaAttiva(kind))
            return;
        const fs::path file = folder / orv::text::win1252ToUtf8(name + ".rub");
        std::error_code ec;
        fs::create_directories(folder, ec);
        const int error = CreateFileExclusive(file);
        if (error != 0 && error != EEXIST)
            throw EOrvanto("Impossibile creare il file \"" + shownPath(file) + "\".");
        return;
    }
    for (const fs::path& file : markerFiles(kind)) {
        std::error_code ec;
        if (!fs::remove(file, ec) && ec)
            throw EOrvanto("Impossibile eliminare il file \"" + shownPath(file) + "\".");
    }
}

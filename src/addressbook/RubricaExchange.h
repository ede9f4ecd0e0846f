#pragma once

// Contacts moving in and out of the address books as the "Strumenti" menu of the address-book
// window runs it, without the window: which exchange commands a tree node enables, which contacts
// an export takes, the runs that write vCard and CSV files, the runs that store what LDIF, vCard
// and CSV files and the other mail programs' books hold, and the marker files that switch those
// books on as dynamic books. Every run reports its progress and stops after the current contact
// when asked; what was written or stored before stays.

#include "CsvContacts.h"
#include "ExchangeRecords.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

class TMySQLClient;
struct TArExtRub;

// --- Menu ----------------------------------------------------------------------------------------

// The three switches of the exchange menu.
struct TStrumentiMenu {
    bool Esporta = true;          // "Esporta contatti"
    bool InteraRubrica = true;    // "Intera rubrica"
    bool Importa = true;          // "&Importa contatti"

    friend bool operator==(const TStrumentiMenu&, const TStrumentiMenu&) = default;
};

// The switches for the selected node of kind `nodeKind` (NodoRubrica; -1 without one), from
// `state`: a stored book enables all, a group exports only its selection, an external book exports
// but imports nothing, a list (stored or external) and an external group neither export nor import.
// Without a node, or on any other node, nothing changes.
[[nodiscard]] TStrumentiMenu AbilitaStrumenti(TStrumentiMenu state, int nodeKind);

// --- What an export takes ------------------------------------------------------------------------

// The contacts of an export: stored contact IDs (Book < 0) or rows 1..n of external book `Book`.
struct TContattiDaEsportare {
    int Book = -1;                     // index in the window's external books; -1 the database
    TArExtRub* Books = nullptr;
    std::vector<std::int32_t> IDs;     // contact IDs or row numbers, in export order
};

// Every contact of stored book `bookID`, whatever its group, in the grid's order (by surname or
// company then name, then ID).
[[nodiscard]] std::vector<std::int32_t> ContattiRubricaExp(TMySQLClient* conn, std::int32_t bookID);
// The rows 1..`count` of an external book.
[[nodiscard]] std::vector<std::int32_t> RigheRubricaEsterna(int count);

// The file name an export proposes for `name` (a book's or a contact's).
[[nodiscard]] AnsiString NomeFileEsportazione(std::string_view name);
// The file of contact `position` (1-based) of an export to a folder: "000001.vcf" ...
[[nodiscard]] std::filesystem::path VCardFileName(const std::filesystem::path& folder, int position);

// --- Runs ----------------------------------------------------------------------------------------

// Told after each contact with the contacts done and the total (0 when not known); false stops the
// run after that contact.
using TExchangeProgress = std::function<bool(int done, int total)>;

struct TExportResult {
    int Esportati = 0;     // contacts written
    int Saltati = 0;       // gone, linked to what is gone, or without text
    bool Interrotto = false;

    friend bool operator==(const TExportResult&, const TExportResult&) = default;
};

// The vCards of the contacts concatenated into `file`, written once (replaced). An external book's
// read error raises "Rubrica esterna "<nome>":" CR LF + its text; nothing is written then.
TExportResult ExportVCard(TMySQLClient* conn, const TContattiDaEsportare& what, const std::filesystem::path& file,
                          const TExchangeProgress& progress = {});
// One vCard file per contact in `folder`, named by its position in the list (a skipped contact
// leaves its number unused), replacing files of that name. Files written before an error stay.
TExportResult ExportVCardFolder(TMySQLClient* conn, const TContattiDaEsportare& what,
                                const std::filesystem::path& folder, const TExchangeProgress& progress = {});
// The contacts as rows of `options` (header line first when asked) into `file`, written once.
TExportResult ExportCSV(TMySQLClient* conn, const TContattiDaEsportare& what, const TCsvExport& options,
                        const std::filesystem::path& file, const TExchangeProgress& progress = {});

// The closing message of an export: "Esportato 1 contatto nel file "<f>"" / "Esportati <n> contatti
// nella cartella "<f>"." and, when contacts were skipped, a line naming how many.
[[nodiscard]] AnsiString EsportazioneMessaggio(const TExportResult& result, const AnsiString& target, bool folder);

struct TImportResult {
    int Importati = 0;     // contacts stored
    int Scartati = 0;      // cards that failed, records without a name, entries that are no person
    bool Interrotto = false;
    std::int32_t IDImportazione = 0;   // the first stored ID, shared by every contact of the run
    std::map<AnsiString, int> NonLetti;  // vCard properties the contacts could not hold, by name
    // Names of the records not stored because even cut to their columns they pass the server's
    // max_allowed_packet, and of the contacts stored with values cut to their columns.
    std::vector<AnsiString> TroppoGrandi;
    std::vector<AnsiString> Accorciati;
    // The failure that ended the run (a database error, a file the reader could not go on with);
    // what was stored before it stays and is counted. Empty when the run went through.
    AnsiString Errore;

    friend bool operator==(const TImportResult&, const TImportResult&) = default;
};

// Each import stores into book `bookID`, group 0, through StoreImportedContatti; one import shares
// one IDImportazione. Files are read whole (ReadExchangeFile rules); a file that cannot be read
// raises before anything of it is stored. A failure while storing or reading ends the run with the
// batches stored before it kept, and is returned in Errore.
TImportResult ImportLdifFile(TMySQLClient* conn, const std::filesystem::path& file, std::int32_t bookID,
                             const TExchangeProgress& progress = {});
TImportResult ImportVCardFiles(TMySQLClient* conn, const std::vector<std::filesystem::path>& files,
                               std::int32_t bookID, const TExchangeProgress& progress = {});

// How the CSV import wizard reads a file.
struct TCsvImport {
    char Separatore = ';';
    char Qualificatore = CsvNessunQualificatore;
    bool Intestazione = true;   // the first line names the columns
    TCsvColonne Colonne;
};
TImportResult ImportCSVFile(TMySQLClient* conn, const std::filesystem::path& file, const TCsvImport& how,
                            std::int32_t bookID, const TExchangeProgress& progress = {});

// A book of another mail program into stored book `bookID`: its contacts outside groups, each
// group as a new Gruppi row with its contacts, each list as a new ListeDistr row whose members
// that are imported contacts become its ListeDistrEle rows (those deleted meanwhile on another
// workstation are left out). New IDs are written back into `book`.
TImportResult ImportRubricaEsterna(TMySQLClient* conn, TArRubrica& book, std::int32_t bookID,
                                   const TExchangeProgress& progress = {});

// The warning an import gives when it left entries or parts of them out; empty when it left none.
[[nodiscard]] AnsiString ImportazioneAvviso(const TImportResult& result);
// The error an import that ended on Errore shows: how many contacts were stored, the warning's
// lines, then the failure.
[[nodiscard]] AnsiString ImportazioneErrore(const TImportResult& result);

// --- Dynamic books -------------------------------------------------------------------------------

// The folder of the marker files (and descriptors): the user's data folder.
[[nodiscard]] std::filesystem::path CartellaRubricheEsterne();
// Whether the marker file of dynamic book `kind` (1-8) is there, its name compared ignoring case.
[[nodiscard]] bool RubricaDinamicaAttiva(int kind);
// Creates the empty marker file of `kind` when it is missing, or deletes every file of its name
// (any case). Raises EOrvanto naming the file when the folder refuses.
void SetRubricaDinamica(int kind, bool on);

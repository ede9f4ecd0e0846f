#pragma once

// What the small dialogs of the address books read and write: the names of books, groups and
// distribution lists, the members the list fillers add, the groups of a book, and the delivery
// addresses one contact offers when a single address is picked.

#include "ExtBookProvider.h"
#include "MySqlLayer.h"
#include "Recapiti.h"
#include "RubricheVisibili.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct TArExtRub;

// --- Names of books, groups and lists ------------------------------------------------------------

enum class TRigaRubrica { Rubrica, Gruppo, Lista };

// What tells the three name editors apart.
struct TRigaRubricaInfo {
    const char* Tabella;        // Rubriche, Gruppi, ListeDistr
    const char* Counter;        // the Sistema counter of new IDs
    const char* Eliminata;      // the row vanished under the user's feet
    const char* SenzaRubrica;   // a group or list inserted without a book; null for a book
    const char* Caption;        // "Rubrica:" ...
};
[[nodiscard]] const TRigaRubricaInfo& RigaRubricaInfo(TRigaRubrica kind) noexcept;

// The longest name the editors write (the columns are wider, for rows of older versions).
inline constexpr std::size_t MaxNomeRubrica = 50;

// A book, group, list or contact that another workstation deleted while this one still showed it:
// nothing was written, the text says what went (the window tells it and shows the rows again).
class ERigaEliminata : public EOrvanto {
public:
    using EOrvanto::EOrvanto;
};

inline constexpr const char* ContattoEliminatoDaAltri = "Contatto eliminato da un altro utente.";

// Row locks of the editing routines, held until the caller's transaction ends (TRowLock: shared
// for a row a change only writes under, exclusive for one it changes or deletes). Every editing
// routine takes books, groups, lists and contacts in that order, so that two of them never wait
// on each other. Every change that adds or deletes rows under a book, a group or a list holds that
// parent's row first, deletions under a book its book's row too (shared); a deletion of the parent
// holds it exclusively and then finds it empty with a plain read, which locks no range of an index
// that additions elsewhere would wait for. A company comes before its persons: a person's save
// holds its company (shared) before the person. Each change is one transaction that
// RepeatRefusedChange (MySqlLayer.h) runs again when the server turns it away.

// Reads row `id` of `kind` with a lock inside the caller's transaction; ERigaEliminata with the
// kind's text when it is gone. For a group or list `bookId` above 0 also requires that book, whose
// row is held (shared) first.
void BloccaRiga(TMySQLClient* conn, TRigaRubrica kind, std::int32_t id, TRowLock lock, std::int32_t bookId = 0);
// The same for several rows of one kind: ERigaEliminata when one of `ids` is gone.
void BloccaRighe(TMySQLClient* conn, TRigaRubrica kind, const std::vector<std::int32_t>& ids, TRowLock lock);
// The same for contacts: ERigaEliminata (ContattoEliminatoDaAltri) when one of `ids` is gone.
void BloccaContatti(TMySQLClient* conn, const std::vector<std::int32_t>& ids, TRowLock lock);

// The stored name of a row; empty when the row is gone.
[[nodiscard]] std::optional<AnsiString> LeggiNomeRiga(TMySQLClient* conn, TRigaRubrica kind, std::int32_t id);
// Inserts a row named `nome` (in book `bookId` for a group or list) with the next ID of its counter
// and returns that ID. A group or list with `bookId` below 1 raises EOrvanto with the kind's
// SenzaRubrica text before anything is written; a book deleted meanwhile raises ERigaEliminata.
[[nodiscard]] std::int32_t InserisciRiga(TMySQLClient* conn, TRigaRubrica kind, std::int32_t bookId,
                                         const AnsiString& nome);
// Renames row `id`; ERigaEliminata, with nothing written, when it is gone.
void RinominaRiga(TMySQLClient* conn, TRigaRubrica kind, std::int32_t id, const AnsiString& nome);

// --- Members of distribution lists ----------------------------------------------------------------

inline constexpr char EleContatto = 'C';
inline constexpr char EleGruppo = 'G';
inline constexpr const char* IDListaNonValido = "IDLista non valido: impossibile eseguire l'operazione richiesta.";

// Adds each of `ids` as a member of kind `tipoEle` to list `listId`, unless it is one already, in one
// transaction that holds the groups added (before the list, in the order above), the list and the
// contacts added: two workstations filling one list take turns, and a list, contact or group
// deleted meanwhile raises ERigaEliminata with nothing written. A list ID below 1
// raises IDListaNonValido with nothing written.
void AddElementiToLista(TMySQLClient* conn, std::int32_t listId, char tipoEle, const std::vector<std::int32_t>& ids);

// The groups of book `bookId`, by name.
[[nodiscard]] TArRubriche LeggiGruppiRubrica(TMySQLClient* conn, std::int32_t bookId);

// --- One delivery address of one contact ----------------------------------------------------------

// One row of the address picker.
struct TRecapitoScelta {
    AnsiString Appartenenza;   // "Personale" or the company's name
    AnsiString Recapito;
    AnsiString Note;           // CR LF already turned into blanks
    bool Predefinito = false;
    bool Automatico = false;
};

// The rows offered, and whether the "Appartenenza" column is shown.
struct TSceltaRecapito {
    std::vector<TRecapitoScelta> Righe;
    bool Appartenenza = false;
};

inline constexpr const char* AppartenenzaPersonale = "Personale";

// The addresses of kind `kind` (a Recapiti.Tipo code) of database contact `contactId`, defaults
// first in entry order. `tipoContatto` is the contact's kind (LatoSocieta for a company), `societa`
// the company name shown for the company's rows. "Appartenenza" is shown only for a person who has
// company-owned rows of that kind.
[[nodiscard]] TSceltaRecapito LeggiRecapitiContatto(TMySQLClient* conn, std::int32_t contactId, int kind,
                                                   char tipoContatto, const AnsiString& societa);
// The same for row `row` of external book `book`: `kind` 1 faxes, 2 mobiles, -2 phones, any other
// e-mails; the contact's list, then the company's (named by ExtRubNomeSocieta), the first entry of
// each the default. Provider failures pass through with the book's own text.
[[nodiscard]] TSceltaRecapito LeggiRecapitiEsterni(ExtBookProvider& provider, TArExtRub* books, int book, int row,
                                                  int kind);

// The picker's caption and the title of its address column by kind: 1 fax, 2 mobile, else e-mail
// (the caption then stays as designed: empty here).
[[nodiscard]] const char* RecapitoSceltaCaption(int kind) noexcept;
[[nodiscard]] const char* RecapitoSceltaHeader(int kind) noexcept;
// The "Predefinito" cell: "      Sì", "Automatico" or nothing.
[[nodiscard]] AnsiString PredefinitoCell(const TRecapitoScelta& row);
// The note that goes after the contact's name: its first 30 characters, trimmed.
[[nodiscard]] AnsiString NotaPerNome(std::string_view note);
// The row (0-based) whose address equals `address` ignoring case; -1 when none or `address` is empty.
[[nodiscard]] int RigaDelRecapito(const TSceltaRecapito& scelta, std::string_view address);

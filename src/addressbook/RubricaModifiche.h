#pragma once

// What the editing commands of the address-book window decide and write, without the window:
// where contacts can be moved, which tree node accepts a drop of contacts, the questions and
// refusals of moves and deletions, and the statements of each move and deletion. Each command's
// statements run in one transaction, and the checks that a book, list or group is empty read
// inside it with locks, so a row another workstation added meanwhile refuses the deletion.

#include "Errors.h"
#include "RubricheComandi.h"

#include <cstdint>
#include <map>
#include <vector>

class TMySQLClient;

// --- Destinations of a move ------------------------------------------------------------------------

// One entry of the "Sposta in" list.
struct TDestinazione {
    AnsiString Caption;          // a book's caption, five blanks and a group's name, or a list's name
    int Kind = NodoRubrica::Rubrica;   // Rubrica (the book itself), Gruppo or Lista
    std::int32_t IDRubrica = 0;
    std::int32_t ID = 0;         // the group or list; for a book its own ID

    friend bool operator==(const TDestinazione&, const TDestinazione&) = default;
};

// A stored book of the tree, in tree order, with its caption (trimmed).
struct TRubricaAlbero {
    std::int32_t ID = 0;
    AnsiString Caption;
};

// What the destinations depend on. `Gruppi` and `Liste` hold, by book, its groups and lists by name.
struct TOrigineSposta {
    int Kind = NodoRubrica::Rubrica;   // the selected node: Rubrica, Gruppo or Lista
    std::int32_t IDRubrica = 0;        // its book
    std::int32_t ID = 0;               // its own ID
    bool GroupInList = false;
    bool Searching = false;            // a search text is entered
    std::vector<TRubricaAlbero> Rubriche;
    std::map<std::int32_t, std::vector<TDestinazione>> Gruppi;
    std::map<std::int32_t, std::vector<TDestinazione>> Liste;
};

inline constexpr const char* RientroGruppo = "     ";

// The destinations offered for the contacts of node `o`: for a list the other lists of its book;
// for a group of a book its book, then the book's other groups; for a book the book itself while
// searching, then its groups; after a group or book every other stored book, each followed by its
// groups. Nothing for a group inside a list or any other node.
[[nodiscard]] std::vector<TDestinazione> DestinazioniSposta(const TOrigineSposta& o);

// The same with the groups and lists read from the database for the books of `o.Rubriche`.
[[nodiscard]] std::vector<TDestinazione> LeggiDestinazioniSposta(TMySQLClient* conn, TOrigineSposta o);

// The entry a drop on node `kind`/`id` chooses: for a book its first entry, for a list or group the
// entry with that ID; -1 when none.
[[nodiscard]] int DestinazioneDelDrop(const std::vector<TDestinazione>& dest, int kind, std::int32_t id);

// --- Drag and drop -------------------------------------------------------------------------------

// A tree node as the drop rules see it.
struct TNodoDrop {
    int Kind = -1;
    std::int32_t ID = 0;
    std::int32_t IDRubrica = 0;   // the node's stored book; 0 for external nodes
};

// Whether contacts shown for `selected` can be dropped on `target`: with a book or a group
// selected any other book or group; with a list selected another list of the same book; else
// nothing.
[[nodiscard]] bool AccettaDrop(const TNodoDrop& selected, const TNodoDrop& target);

// --- Questions and refusals ----------------------------------------------------------------------

[[nodiscard]] AnsiString DomandaSpostaFraRubriche();

// The confirmation of a contact deletion: `count` contacts (`nome` of the only one), removed only
// from list `lista` when it is not empty, `altreListe` when some of them are also in lists of
// other books.
[[nodiscard]] AnsiString DomandaEliminaContatti(std::size_t count, const AnsiString& nome, const AnsiString& lista,
                                               bool altreListe);

[[nodiscard]] AnsiString DomandaEliminaRubrica(const AnsiString& nome);
[[nodiscard]] AnsiString DomandaEliminaLista(const AnsiString& nome);
[[nodiscard]] AnsiString DomandaEliminaGruppo(const AnsiString& nome);
[[nodiscard]] AnsiString DomandaEliminaGruppoDaLista(const AnsiString& gruppo, const AnsiString& lista);
[[nodiscard]] AnsiString RifiutoEliminaRubrica(const AnsiString& nome);
[[nodiscard]] AnsiString RifiutoEliminaLista(const AnsiString& nome);
[[nodiscard]] AnsiString RifiutoEliminaGruppo(const AnsiString& nome);

// --- Statements ------------------------------------------------------------------------------------

// Whether some of `contacts` are members of a list of a book other than `book`.
[[nodiscard]] bool ContattiInListeDiAltreRubriche(TMySQLClient* conn, const std::vector<std::int32_t>& contacts,
                                                  std::int32_t book);
// Whether some of `contacts` are members of a list of a book other than their own.
[[nodiscard]] bool ContattiInListeFuoriRubrica(TMySQLClient* conn, const std::vector<std::int32_t>& contacts);

// Moves `contacts` from list `from` to list `to`: a contact the destination already holds only
// leaves the source. A destination deleted meanwhile raises ERigaEliminata with nothing written.
void SpostaContattiFraListe(TMySQLClient* conn, const std::vector<std::int32_t>& contacts, std::int32_t from,
                            std::int32_t to);

// Moves `contacts` into book `book` and group `group` (0 the book itself); with `togliDaListe`
// they first leave every list of another book. False, with nothing written, when the book or the
// group is gone.
bool SpostaContattiInRubrica(TMySQLClient* conn, const std::vector<std::int32_t>& contacts, std::int32_t book,
                             std::int32_t group, bool togliDaListe);

// Removes `contacts` from list `list` only.
void TogliContattiDaLista(TMySQLClient* conn, const std::vector<std::int32_t>& contacts, std::int32_t list);

// Deletes `contacts` with their addresses and memberships. Persons linked to a deleted company
// lose the link and keep its name in their company name when theirs is empty.
void EliminaContatti(TMySQLClient* conn, const std::vector<std::int32_t>& contacts);

// Deletions of tree nodes; false, with nothing written, when the node still holds elements. A node
// already gone counts as deleted.
[[nodiscard]] bool RubricaVuota(TMySQLClient* conn, std::int32_t book);
[[nodiscard]] bool ListaVuota(TMySQLClient* conn, std::int32_t list);
[[nodiscard]] bool GruppoVuoto(TMySQLClient* conn, std::int32_t group);
bool EliminaRubrica(TMySQLClient* conn, std::int32_t book);
bool EliminaLista(TMySQLClient* conn, std::int32_t list);
bool EliminaGruppo(TMySQLClient* conn, std::int32_t group);
void TogliGruppoDaLista(TMySQLClient* conn, std::int32_t group, std::int32_t list);

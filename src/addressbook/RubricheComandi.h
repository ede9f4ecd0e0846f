#pragma once

// The rules of the address-book window that need no window: which commands are enabled and shown
// for the node and the list in view (with the add button of the picker modes), and which node the
// window opens on from the book remembered in the local settings, and what it remembers on close.

#include "Errors.h"

#include <cstdint>
#include <vector>

// Kinds of address-book tree node (TDataNode::Tipo).
namespace NodoRubrica {
inline constexpr int Rubrica = 0;          // a book of the database
inline constexpr int Lista = 1;            // a distribution list
inline constexpr int Gruppo = 2;           // a group
inline constexpr int Destinatario = 3;     // a recipient
inline constexpr int RubricaEsterna = 4;   // an external book (ID = its index)
inline constexpr int ListaEsterna = 5;     // a list of an external book
inline constexpr int GruppoEsterno = 6;    // a group of an external book
} // namespace NodoRubrica

// The state of the window's commands; each flag covers the menu item and its toolbar button.
struct TComandiRubrica {
    bool NuovoContatto = true;
    bool NuovoContattoVisibile = true;         // the normal "Nuovo Contatto" item
    bool NuovoContattoDaListaVisibile = false; // the variant shown for lists
    bool NuovoContattoDaLista = false;
    bool NuovoGruppo = true;
    bool NuovaLista = true;
    bool Proprieta = true;
    bool SpostaContatto = true;
    bool Elimina = true;
    // The add button of the picker modes.
    bool Aggiungi = false;
    AnsiString AggiungiCaption;
    AnsiString AggiungiHint;

    friend bool operator==(const TComandiRubrica&, const TComandiRubrica&) = default;
};

// What the commands depend on.
struct TSituazioneRubrica {
    int Modo = 0;             // 0 browse, 1-3 the pickers
    bool TreeMode = true;     // the tree has (or last had) the focus; else the grid or the search box
    int NodeKind = -1;        // kind of the selected node (NodoRubrica); -1 without one
    bool GroupInList = false; // the selected node is a group shown under a list
    bool TreeEmpty = false;
    int GridRows = 0;
    bool SearchOnBook = false; // a search text is entered while a book node is selected
};

// Enables the commands for situation `s`, starting from `state`: commands the situation does not
// decide keep their state.
[[nodiscard]] TComandiRubrica AbilitaMenu(TComandiRubrica state, const TSituazioneRubrica& s);

// Selecting node `kind` (-1 none) switches the two "Nuovo Contatto" items and, in the picker
// modes, the add button's caption.
[[nodiscard]] TComandiRubrica SwitchNuovoContatto(TComandiRubrica state, int modo, int kind, bool groupInList);

// A whole tree built empty disables the commands that need a book; a tree with nodes enables them.
[[nodiscard]] TComandiRubrica AbilitaAlberoVuoto(TComandiRubrica state, bool treeEmpty);

// Whether an external book of kind `tipo` (0 and 10 descriptors, 1-4 the mail program's contacts,
// 5-8 the system address book, 9 the accounts book) shows in the tree: the books of other mail
// programs only where their contact source is available.
[[nodiscard]] bool RubricaEsternaMostrata(int tipo);

// The book remembered between openings (ParametriGenerali: IDCurrRubrica, NomeCurrRubrica,
// TipoCurrRubrica and FileCurrRubrica, the descriptor file name of an external book).
struct TRubricaRicordata {
    std::int32_t ID = 0;
    AnsiString Nome;
    int Tipo = 0;     // 0 a stored book, 4 an external one
    AnsiString File;  // empty for a stored book, the accounts book, and settings written before it

    friend bool operator==(const TRubricaRicordata&, const TRubricaRicordata&) = default;
};

// The node to select: its kind and ID; ID -1 selects nothing in particular (the first node).
struct TNodoRubrica {
    int Kind = 0;
    std::int32_t ID = -1;

    friend bool operator==(const TNodoRubrica&, const TNodoRubrica&) = default;
};

// The name of the accounts book that the e-mail picker adds first.
inline constexpr const char* NomeRubricaAccount = "Orvanto";

// The node the window opens on. `extFiles` holds the descriptor file name of each external book
// of the window by index (empty for books without one). An external book is found by its file
// name, so that a descriptor added before it does not make the window open another book; settings
// without a file name give the index as written (in mode 1 one more, since the accounts book
// comes first there).
[[nodiscard]] TNodoRubrica NodoRubricaRicordata(const TRubricaRicordata& r, int modo,
                                               const std::vector<AnsiString>& extFiles);

// What the window remembers of book node `kind` (0 or 4) with `id`, its caption and, for an
// external book, its descriptor file name.
[[nodiscard]] TRubricaRicordata RicordaRubrica(int kind, std::int32_t id, const AnsiString& caption,
                                               const AnsiString& file, int modo);

#pragma once

// External address books of a window: the descriptor books (".rub" files of the user's data folder
// naming a database, CSV files or the case-file product's xBase tables), the books of other mail
// programs switched on by empty marker files, and the accounts book. This file reads descriptors,
// lists and opens the books; searching them and reading their rows build on what it keeps here.
// Nothing is ever written to an external book.
//
// Descriptors are trusted configuration: their texts go into SQL statements and connection strings
// as written. They are read only from the user's own data folder, never from a message or a
// download.

#include "ExtBookProvider.h"
#include "ExtDataSources.h"
#include "ImportedContacts.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

class IniDocument;
class QWidget;

// One mapped field of a descriptor book.
struct TExtRubField {
    AnsiString NomeCampo;       // column, or xBase field or expression
    AnsiString CondPredef;      // condition that makes the value its list's default, parenthesised
    std::int32_t Tipo = 0;      // ExtRubCampo kind
    AnsiString Alias;           // "C1", "C2"... over the whole book
    AnsiString NomeCampoNote;   // column whose text is the value's note
    bool IsPredef = false;      // the value is always a default
};
using TArExtRubField = std::vector<TExtRubField>;

// One table of a descriptor book: the main table (its single field is the display name) or a
// field table.
struct TExtRubQuery {
    TArExtRubField Campi;
    AnsiString NomeTabella;
    AnsiString NomeTabellaMaster;   // an extra table of the FROM list
    AnsiString CondJoin;            // parenthesised; "@@<CampoIDMaster>@@" stands for the record's id
    AnsiString StrSelect;           // select text, without its WHERE part
    // The section's strOrderBy while the descriptor is read; " ORDER BY ..." (or empty) once opened.
    AnsiString StrOrder;
    // The table has a query of its own (the main table, and every joined table of an SQL book);
    // Rows holds its last result.
    bool HasQuery = false;
    std::unique_ptr<ExtRubRows> Rows;
    AnsiString NomeTag;             // xBase index tag that runs and orders the table
    AnsiString TagJoin;             // xBase index tag that finds a joined row
};
using TArExtRubQuery = std::vector<TExtRubQuery>;

// One distribution list of a descriptor book.
struct TExtRubListaDistr {
    AnsiString Nome;
    AnsiString CondFiltro;      // parenthesised
    AnsiString NomeTabella;     // extra table of the condition; empty without CondJoin or for the main table
    AnsiString CondJoin;        // parenthesised
};
using TArExtRubListaDistr = std::vector<TExtRubListaDistr>;

// One relation of the main table of an xBase book (section Relazione<n>).
struct TExtRubRelazione {
    int Numero = 0;             // n of the section
    AnsiString NomeTabella;
    AnsiString TagJoin;
    AnsiString CondJoin;
    AnsiString TipoJoin;
};

// Field kinds of the mapped fields, and the delivery-address list each feeds.
namespace ExtRubCampo {
inline constexpr std::int32_t Tel = -2;
inline constexpr std::int32_t Email = 5;
inline constexpr std::int32_t Fax = 1;
inline constexpr std::int32_t Cell = 2;
inline constexpr std::int32_t Indirizzo = -3;
inline constexpr std::int32_t Localita = -4;
inline constexpr std::int32_t Nazione = -5;
inline constexpr std::int32_t Alias = -6;
inline constexpr std::int32_t Titolo = -7;
} // namespace ExtRubCampo

// Kinds of external books.
namespace ExtRubTipo {
inline constexpr std::uint8_t Descrittore = 0;     // SQL book (ODBC or CSV)
inline constexpr std::uint8_t Outlook = 1;         // 1-4 the mail program's contacts
inline constexpr std::uint8_t OutlookExpress = 5;  // 5-8 the system address book
inline constexpr std::uint8_t Account = 9;         // the e-mail accounts
inline constexpr std::uint8_t XBase = 10;          // book of xBase tables
} // namespace ExtRubTipo

// The provider name that selects the xBase connector (compared exactly).
inline constexpr const char* ProviderXBase = "Brennix Software Tilvaro";

// One external book.
struct TExtRubEle {
    std::filesystem::path FileName;             // the descriptor or marker file
    std::unique_ptr<ExtRubDataSource> Conn;     // set for every opened descriptor book
    std::vector<TExtRubRelazione> Relazioni;
    AnsiString NomeRubrica, strConn, Driver, ProviderADO, DBPath, ExProps, Username, Password, strJolly;
    AnsiString UpperOpen, UpperClose;           // strUpperFunc + "(" and ")", or both empty
    bool NoJoin = true;
    bool IsCsv = false;
    TExtRubQuery MainTab;
    AnsiString CampoIDMaster;
    TArExtRubQuery Tabelle;                     // the field tables
    TArExtRubListaDistr Liste;
    std::uint8_t Tipo = 0;                      // ExtRubTipo
    bool Caricata = false;                      // contents of a mail program's or accounts book read
    TArRubrica Contenuto;
    TAr_pContatto Risultato;                    // contacts of the last search of such a book
    std::int32_t RigaCorrente = 0;

    // The connector of a book of xBase tables; null for other books.
    [[nodiscard]] ExtRubXBaseConn* XBase() const noexcept { return Conn ? Conn->XBase() : nullptr; }
};

// The external books of one window (or of one e-mail editor's address completion).
struct TArExtRub : std::vector<TExtRubEle> {};

// Appends one entry, with only its path set, per file "*.rub" (any case) of the user's data folder,
// in name order; sub-folders are skipped.
void ListExtRubFiles(TArExtRub& list);
// Whether the entry's file is the marker of a mail program's book ("Outlook fax.rub", any case);
// then sets its NomeRubrica and kind 1-8.
bool IsPseudoRubricaFile(TExtRubEle& entry);
// The name of a mail program's book of kind 1-8 (the top bit of the kind ignored); else empty.
[[nodiscard]] AnsiString PseudoRubricaName(int kind);

// Reads, validates and connects the descriptor book at `index`; false after an error message
// (error icon, `owner`), or silently when it has no NomeRubrica.
bool OpenExtRub(int index, TArExtRub& list, QWidget* owner);
// Reads a mail program's book of kind 1-8 into `book` (`wabFile`: a book file for kinds 5-8, or
// empty for the user's own) and keeps the contacts of the kind's filter. Other kinds do nothing.
void LoadPseudoRubrica(int kind, const AnsiString& wabFile, TArRubrica& book, QWidget* owner);

// The books of the user's data folder for a window, in file order: the list (null when there is no
// file) and, in `usable`, the books that opened and the mail programs' books. Books that fail are
// reported and left out. With `conAccount` the accounts book comes first, at index 0.
[[nodiscard]] TArExtRub* OpenExtRubriche(std::vector<TExtRubInfo>& usable, QWidget* owner, bool conAccount = false);

// Closes every book's results and connection and frees the list.
void CloseExtRubriche(TArExtRub* list) noexcept;

// --- The descriptor, step by step (also for the fuzz target and tests) ---------------------------

// Reads sections ParametriGenerali, CampoNome, Campo<Kind><n>, ListaDistr<n> and Relazione<n>
// into `e`, replacing its tables, lists and relations; the kind becomes 0.
void ReadExtRubDescriptor(const IniDocument& ini, TExtRubEle& e);
// Builds the select and order texts of an SQL book; the ending of the book's error message when the
// descriptor does not make a valid book, else empty.
[[nodiscard]] AnsiString BuildExtRubSelects(TExtRubEle& e);
// A table name as the book's statements write it (bracketed for CSV books).
[[nodiscard]] AnsiString ExtRubTableRef(const TExtRubEle& e, const AnsiString& nomeTabella);
// The book's error message: "Rubrica esterna "<name>"" + ending.
[[nodiscard]] AnsiString ExtRubBookError(const TExtRubEle& e, const AnsiString& ending);
// The book's connection error: the name, then the source's own text on a line of its own.
[[nodiscard]] AnsiString ExtRubConnError(const TExtRubEle& e, const AnsiString& text);

#pragma once

// The reading side of the external address books opened by ExtRubriche: the search of a book, its
// current row and accessors, the sixteen delivery-address lists of a row, the grid row and the
// recipient. Books are entries of a window's TArExtRub, addressed by their index.
//
// What a user types reaches an SQL book only as a bound value ('?' in the statement); the texts of
// the descriptor are trusted configuration and stand in the statement as written. A value read from
// a row (the record's key that joins a further table) is bound too.

#include "ExtRubriche.h"

#include <vector>

class TMySQLClient;

// An SQL statement with the values of its '?' marks, in order.
struct TExtRubStatement {
    AnsiString Sql;
    std::vector<AnsiString> Values;
};

// The search statement of SQL book `e` for search kind `kind` (0..6) and the trimmed `text`; `where`
// and `from` are the caller's parts of a list (both empty for the whole book). LIKE(field) reads
// " (" + opening + field + closing + " LIKE " + opening + "?" + closing + ")" with strJolly + text +
// strJolly bound. A kind with several mappings, plain or in joined tables, gives an OR of their
// clauses, each joined one with its own join condition.
[[nodiscard]] TExtRubStatement ExtRubSearchSql(const TExtRubEle& e, int kind, const AnsiString& text,
                                               const AnsiString& where, const AnsiString& from);

// The statement that reads the rows of joined table `t` for the record whose key is `idMaster`: its
// CondJoin with the record's key as a bound value.
[[nodiscard]] TExtRubStatement ExtRubJoinSql(const TExtRubEle& e, const TExtRubQuery& t, const AnsiString& idMaster);

// The search fields of an xBase book for a search kind: kind 0 the display-name field, kinds 1-6
// each field of the mappings of that kind once (ignoring case).
[[nodiscard]] std::vector<AnsiString> ExtRubXBaseSearchFields(const TExtRubEle& e, int kind);

// Adds `value` to `list` unless it is blank or already there; a default value (new or already
// there) becomes the list's default, the last one winning.
void AddRecapitoUnique(TArRecapito& list, std::int32_t tipo, const AnsiString& value, const AnsiString& note,
                       bool predefinito);

// The postal text from the first entry of each list (an empty list gives nothing): the town, the
// street in front, a country other than "ITALIA" (any case) after; CR LF between the parts in
// multi-line form, " - " otherwise.
[[nodiscard]] AnsiString FormatIndirizzoFromLists(const TArRecapito& street, const TArRecapito& town,
                                                  const TArRecapito& country, bool multiLine);

// --- Searching -------------------------------------------------------------------------------------

// The message of a search kind that a mail program's book does not search.
inline constexpr const char* RicercaNonGestita = "Tipo di ricerca ancora non gestito per questa rubrica";

// Which array of a mail program's or accounts book a search covers.
struct TExtRubNodo {
    enum class Kind { Rubrica, Gruppo, Lista };
    Kind Where = Kind::Rubrica;
    int Index = 0;
};

// Searches descriptor book `book` (SQL or xBase); the rows found. An error is shown as the book's
// connection error (error icon, `owner`) and gives 0 rows.
int ExtRubSearchDescrittore(TArExtRub& books, int book, int kind, const AnsiString& text, const AnsiString& where,
                            const AnsiString& from, QWidget* owner);

// Reads the contents of a mail program's book (kinds 1-8) or of the accounts book (kind 9, the
// system's e-mail accounts but the redirected ones, one contact each, read with `conn`) unless read
// already. True when this call read them (the caller then shows the book's groups and lists).
bool ExtRubCaricaContenuto(TExtRubEle& e, TMySQLClient* conn, QWidget* owner);

// Searches the contents of such a book under node `nodo`; the rows found. Kinds 2 and 3 are not
// searched there: the message is shown once and nothing is found.
int ExtRubSearchContenuto(TExtRubEle& e, const TExtRubNodo& nodo, int kind, const AnsiString& text, QWidget* owner);

// --- Rows of the last search -----------------------------------------------------------------------
// Failures raise EOrvanto with the source's own text.

void ExtRubGotoRow(TArExtRub& books, int book, int row);
[[nodiscard]] AnsiString ExtRubIDMaster(TArExtRub& books, int book);
[[nodiscard]] AnsiString ExtRubNome(TArExtRub& books, int book);
[[nodiscard]] bool ExtRubUsaEmailDitta(TArExtRub& books, int book);
[[nodiscard]] AnsiString ExtRubGroupName(TArExtRub& books, int book);
[[nodiscard]] AnsiString ExtRubNomeSocieta(TArExtRub& books, int book);
[[nodiscard]] TExtRubRecapiti ReadExtRubRecapiti(TArExtRub& books, int book, bool multiLine);

// The grid cells of row `row`; an error raises EOrvanto with the book's connection error.
[[nodiscard]] TContattoCells ExtRubRowCells(TArExtRub& books, int book, int row);
// What a recipient entry of row `row` carries for delivery kind `kind` (-2 phones, 1 fax, 2 mobile,
// any other e-mail).
[[nodiscard]] TRecapitoContatto ExtRubRecipient(TArExtRub& books, int book, int row, int kind);

#pragma once

// What a node of the address-book tree holds in the database: the groups and lists under a book,
// the groups of a list, and the parts of the contact search of a node and of the contact pickers.

#include "Errors.h"
#include "ExtBookProvider.h"

#include <cstdint>
#include <vector>

class TMySQLClient;

// A node under another: its ID, name and kind (NodoRubrica).
struct TNodoFiglio {
    std::int32_t ID = 0;
    AnsiString Nome;
    int Tipo = 0;

    friend bool operator==(const TNodoFiglio&, const TNodoFiglio&) = default;
};

// The nodes under node `id` of kind `tipo`: under a book its groups, then its lists, each by name;
// under a list the groups it holds, by name; nothing under any other node.
[[nodiscard]] std::vector<TNodoFiglio> LeggiFigliNodo(TMySQLClient* conn, int tipo, std::int32_t id);

// The search parts of the contacts a database node shows, ordered by name: a book those without a
// group (all of the book while `searching` a text), a list the contacts it holds, a group its
// contacts. Any other node gets the order alone.
[[nodiscard]] TContattiQuery ContattiNodoQuery(int tipo, std::int32_t bookID, std::int32_t nodeID, bool searching);
// The search parts of a list of an external book: the descriptor's table, join and filter.
[[nodiscard]] TContattiQuery ContattiListaEsternaQuery(const TExtRubListaInfo& list);

// The contacts of book `bookID` offered for a distribution list, by group and then by name.
[[nodiscard]] TContattiQuery ContattiPerListaQuery(std::int32_t bookID);
// The companies of book `bookID`, by name.
[[nodiscard]] TContattiQuery SocietaRubricaQuery(std::int32_t bookID);

// The name of book `bookID`; empty when it is not found.
[[nodiscard]] AnsiString NomeRubrica(TMySQLClient* conn, std::int32_t bookID);

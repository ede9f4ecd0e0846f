#pragma once

// Which address books a user sees, for every list of books (the address-book tree, the book
// chooser, imports): the administrator sees all; any other user a book that has a PermessiRubriche
// row for him or no such row at all.

#include "Errors.h"

#include <cstdint>
#include <vector>

class TMySQLClient;

struct TRubricaEle {
    std::int32_t ID = 0;
    AnsiString Nome;

    friend bool operator==(const TRubricaEle&, const TRubricaEle&) = default;
};
using TArRubriche = std::vector<TRubricaEle>;

// Who looks at the books.
struct TRubricaViewer {
    std::int32_t UserID = 0;
    bool IsAdmin = false;
    // The current user (CurrUserID, CurrUserIsAdmin).
    [[nodiscard]] static TRubricaViewer current();
};

// The condition on table Rubriche that keeps the books `viewer` sees; empty for the administrator.
// Begins with " AND ", to follow a WHERE part.
[[nodiscard]] AnsiString RubricheVisibiliCond(const TRubricaViewer& viewer);

// The books `viewer` sees, by name.
[[nodiscard]] TArRubriche LeggiRubricheVisibili(TMySQLClient* conn, const TRubricaViewer& viewer);
// Whether `viewer` sees book `bookId` (false when the book does not exist).
[[nodiscard]] bool RubricaVisibile(TMySQLClient* conn, const TRubricaViewer& viewer, std::int32_t bookId);

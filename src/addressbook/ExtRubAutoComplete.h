#pragma once

// Address completion of the e-mail editor over the external books of the case-file product's
// tables: the books are opened once per editor, each typed text is searched by display name and
// every e-mail address found becomes a candidate "name <address>". Completion never shows a
// message: a book that fails is skipped.

#include "ExtRubriche.h"

class QWidget;

// Opens, in file order, the descriptor books of the user's book folder whose ProviderADO is exactly
// the xBase connector's; `books` gets those that open (messages of the opening go to `owner`).
void OpenExtRubAutoComplete(QWidget* owner, TArExtRub& books);

// Adds to `candidates` the addresses of the contacts whose display name contains `text` (any case),
// book by book, until `maximum` candidates are there.
void SearchExtRubAutoComplete(TArExtRub& books, const AnsiString& text, TVLArrayString& candidates, int maximum);

// Adds `text` to `candidates` unless it is empty or already there (ignoring case); whether more
// candidates may follow (the list holds fewer than `maximum`).
bool AddAutoCompleteItem(const AnsiString& text, TVLArrayString& candidates, int maximum);

/*
 * Keeps a separate set of xBase books for the editor: opened entries are moved out of a folder
 * listing, then each typed text is run against them in turn. The rows found become recipient
 * strings, which pass through AddAutoCompleteItem, whose result also says when to stop. A search
 * moves the current row of the books it visits, so code that relies on that position must not
 * share them.
 */
#include "ExtRubAutoComplete.h"

#include "ExtRubSearch.h"
#include "IniFile.h"
#include "SharedHelpers.h"
#include "TextChars.h"

#include <algorithm>

void OpenExtRubAutoComplete(QWidget* owner, TArExtRub& books)
{
    books.clear();
    TArExtRub files;
    ListExtRubFiles(files);
    for (std::size_t i = 0; i < files.size(); ++i) {
        AnsiString provider;
        try {
            provider = orv::ini::loadForReading(files[i].FileName)
                           .value("ParametriGenerali", "ProviderADO")
                           .value_or(AnsiString());
        } catch (const EOrvanto&) {
            continue;   // not a readable descriptor: no completion book
        }
        // The index belongs to files, not books: if files[0] is skipped, files[1] becomes
        // books[0].
        if (provider != ProviderXBase || !OpenExtRub(static_cast<int>(i), files, owner))
            continue;
        books.push_back(std::move(files[i]));
    }
}

void SearchExtRubAutoComplete(TArExtRub& books, const AnsiString& text, TVLArrayString& candidates, int maximum)
{
    const AnsiString upper = orv::chars::upper1252(text);
    for (std::size_t b = 0; b < books.size(); ++b) {
        TExtRubEle& e = books[b];
        ExtRubXBaseConn* x = e.XBase();
        if (!x)
            continue;
        const int book = static_cast<int>(b);
        try {
            // The field searched is the one ExtRubNome reads back for an xBase book, so the name
            // shown is the name that matched.
            x->RunQuery({}, upper, {e.MainTab.Campi.front().NomeCampo});
            const int count = x->RecordCount();
            for (int row = 1; row <= count; ++row) {
                ExtRubGotoRow(books, book, row);
                const AnsiString name = ExtRubNome(books, book);
                const bool companyFirst = ExtRubUsaEmailDitta(books, book);
                const TExtRubRecapiti lists = ReadExtRubRecapiti(books, book, false);
                const TArRecapito& emails = lists[companyFirst ? ListaExtRub::EMailSoc : ListaExtRub::EMail];
                for (const TRecapito& r : emails)
                    if (!AddAutoCompleteItem(FormatEMailRecipient(name, r.Recapito), candidates, maximum))
                        return;
            }
        } catch (const EOrvanto&) {
            // A book that fails is left out of completion; the next one follows.
        }
    }
}

bool AddAutoCompleteItem(const AnsiString& text, TVLArrayString& candidates, int maximum)
{
    // True means "go on", not "added"; an empty or repeated text must not end the search.
    if (text.empty())
        return true;
    if (std::any_of(candidates.begin(), candidates.end(),
                    [&](const AnsiString& c) { return orv::chars::sameText1252(c, text); }))
        return true;
    candidates.push_back(text);
    // With maximum 10 the ninth addition gives true and the tenth false.
    return static_cast<int>(candidates.size()) < maximum;
}

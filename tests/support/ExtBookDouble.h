#pragma once

// An external address book served from memory through ExtBookProvider: a fixed list of rows with
// name, company, group, company-first flag and the sixteen delivery-address lists. Tests derive
// from it to record or change what a window asks; ExtBookScope registers it for a test.

#include "ExtBookProvider.h"
#include "Errors.h"

#include <string>
#include <vector>

namespace orv::test {

class ExtBookDouble : public ExtBookProvider {
public:
    struct Entry {
        AnsiString nome, societa, gruppo;
        bool usaEmailDitta = false;
        TExtRubRecapiti liste{};
    };

    int Search(TArExtRub*, int, const TContattiQuery&, const AnsiString&, int, QWidget*, QTreeWidgetItem*) override
    {
        return static_cast<int>(rows.size());
    }
    TContattoCells Row(TArExtRub*, int, int row) override
    {
        TContattoCells cells;
        cells[ContattiCol::Nome] = rowAt(row).nome;
        return cells;
    }
    TRecapitoContatto Recipient(TArExtRub*, int, int row, int) override
    {
        TRecapitoContatto r;
        r.Primo = rowAt(row).nome;
        return r;
    }
    AnsiString NomeRubrica(TArExtRub*, int) override { return nomeRubrica; }
    void ExtRubGotoRow(TArExtRub*, int, int row) override
    {
        if (!failText.empty())
            throw EOrvanto(failText);
        (void)rowAt(row);
        current = row;
    }
    AnsiString ExtRubNome(TArExtRub*, int) override { return rowAt(current).nome; }
    AnsiString ExtRubNomeSocieta(TArExtRub*, int) override { return rowAt(current).societa; }
    bool ExtRubUsaEmailDitta(TArExtRub*, int) override { return rowAt(current).usaEmailDitta; }
    AnsiString ExtRubGroupName(TArExtRub*, int) override { return rowAt(current).gruppo; }
    TExtRubRecapiti ReadExtRubRecapiti(TArExtRub*, int, bool) override { return rowAt(current).liste; }

    std::vector<Entry> rows;
    AnsiString nomeRubrica = "Rubrica di prova";
    AnsiString failText;   // ExtRubGotoRow raises this text when set
    int current = 0;

protected:
    const Entry& rowAt(int row) const
    {
        if (row < 1 || static_cast<std::size_t>(row) > rows.size())
            throw EOrvanto("Riga " + std::to_string(row) + " inesistente.");
        return rows[static_cast<std::size_t>(row - 1)];
    }
};

struct ExtBookScope {
    explicit ExtBookScope(ExtBookProvider* p) { SetExtBookProvider(p); }
    ~ExtBookScope() { SetExtBookProvider(nullptr); }
    ExtBookScope(const ExtBookScope&) = delete;
    ExtBookScope& operator=(const ExtBookScope&) = delete;
};

// A list of delivery addresses from texts, the first the default.
inline TArRecapito recapiti(std::initializer_list<const char*> texts)
{
    TArRecapito out;
    for (const char* t : texts)
        out.push_back({0, t, {}, out.empty(), false});
    return out;
}

} // namespace orv::test

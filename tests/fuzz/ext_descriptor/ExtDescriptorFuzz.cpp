// External address-book descriptors of any bytes, read and assembled into their statements without
// a connection: the reading always ends, aliases run C1, C2... over every mapped field, every
// condition is parenthesised, and an assembled book has its main select, with a joined select for
// each table with a join and no field table without one outside the main table.
#include "ExtRubriche.h"

#include "IniFile.h"
#include "TextChars.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool parenthesisedOrEmpty(const AnsiString& text)
{
    return text.empty() || (text.front() == '(' && text.back() == ')');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > orv::ini::maxSettingsFileBytes)
        return 0;
    const IniDocument ini = IniDocument::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    TExtRubEle e;
    ReadExtRubDescriptor(ini, e);
    int alias = 0;
    for (const TExtRubQuery& t : e.Tabelle) {
        if (t.Campi.empty() || !parenthesisedOrEmpty(t.CondJoin))
            std::abort();
        for (const TExtRubField& f : t.Campi)
            if (!parenthesisedOrEmpty(f.CondPredef) || f.Alias.empty() || f.Alias[0] != 'C')
                std::abort();
        alias += static_cast<int>(t.Campi.size());
    }
    // Aliases are numbered from 1 without gaps across the tables.
    std::string seen(static_cast<std::size_t>(alias) + 1, '\0');
    for (const TExtRubQuery& t : e.Tabelle)
        for (const TExtRubField& f : t.Campi) {
            const int n = std::atoi(f.Alias.c_str() + 1);
            if (n < 1 || n > alias || seen[static_cast<std::size_t>(n)])
                std::abort();
            seen[static_cast<std::size_t>(n)] = 1;
        }
    for (const TExtRubListaDistr& l : e.Liste)
        if (l.Nome.empty() || !parenthesisedOrEmpty(l.CondFiltro) || (l.CondJoin.empty() && !l.NomeTabella.empty()))
            std::abort();
    if (e.strJolly.empty())
        std::abort();

    const AnsiString error = BuildExtRubSelects(e);
    if (!error.empty())
        return 0;
    if (!e.MainTab.StrSelect.starts_with("SELECT ") || !e.MainTab.HasQuery)
        std::abort();
    for (const TExtRubQuery& t : e.Tabelle) {
        if (t.CondJoin.empty() != !t.HasQuery)
            std::abort();
        if (t.HasQuery && !t.StrSelect.starts_with("SELECT "))
            std::abort();
        if (!t.HasQuery && !orv::chars::sameText1252(t.NomeTabella, e.MainTab.NomeTabella))
            std::abort();
    }
    return 0;
}

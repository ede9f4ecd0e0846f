/*
 * Converts the one-letter codes of the address-book tables to flags and enumerators and back, maps
 * search kinds to address kinds, and builds the text of a grid's address cell. The functions share
 * no state and need no order of calls. A cell is made in two steps: each side is joined into one
 * text, then the two texts are combined.
 */
#include "Recapiti.h"

#include <algorithm>

char PredefinitoCode(const TRecapito& r) noexcept
{
    // The default flag wins: with both flags set the code is '1', and reading it back leaves
    // Automatico false.
    if (r.Predefinito)
        return '1';
    return r.Automatico ? '2' : '3';
}

void SetPredefinitoCode(TRecapito& r, char code) noexcept
{
    r.Predefinito = code == '1';
    r.Automatico = code == '2';
}

TSesso SessoFromCode(char code) noexcept
{
    switch (code) {
    case 'M': return TSesso::Maschio;
    case 'F': return TSesso::Femmina;
    default: return TSesso::NonIndicato;
    }
}

char SessoCode(TSesso sex) noexcept
{
    switch (sex) {
    case TSesso::Maschio: return 'M';
    case TSesso::Femmina: return 'F';
    case TSesso::NonIndicato: break;
    }
    // A stored 'N' reads as NonIndicato and so is written back as a blank.
    return ' ';
}

const std::array<const char*, TipoRicerca::Count>& TipoRicercaTesti() noexcept
{
    static constexpr std::array<const char*, TipoRicerca::Count> texts{
        "Nome", "Alias", "Indirizzo", "Località", "E-mail", "Fax", "Cellulare"};
    return texts;
}

int NormalizeTipoRicerca(int kind) noexcept
{
    return kind >= 0 && kind < TipoRicerca::Count ? kind : TipoRicerca::Nome;
}

int TipoRecapitoOfRicerca(int kind) noexcept
{
    switch (kind) {
    case TipoRicerca::EMail: return TipoRecapito::EMail;
    case TipoRicerca::Fax: return TipoRecapito::Fax;
    case TipoRicerca::Cellulare: return TipoRecapito::Cellulare;
    // Not 0, which is a real kind (Ufficio).
    default: return -1;
    }
}

TContattoCells TContattoCells::deleted()
{
    TContattoCells cells;
    cells.Deleted = true;
    cells[ContattiCol::Nome] = ContattoEliminato;
    return cells;
}

namespace {

AnsiString joinValues(const TArRecapito& list, int count)
{
    // The limit counts entries before empty ones are skipped: with count 2, "", "a", "b" gives
    // just "a".
    const std::size_t n = count < 0 ? list.size() : std::min(list.size(), static_cast<std::size_t>(count));
    AnsiString out;
    for (std::size_t i = 0; i < n; ++i) {
        if (list[i].Recapito.empty())
            continue;
        if (!out.empty())
            out += " - ";
        out += list[i].Recapito;
    }
    return out;
}

// `lead`, then `label` + `other` when there is another side, in brackets after a lead.
AnsiString leadThenOther(const AnsiString& lead, const char* label, const AnsiString& other)
{
    if (other.empty())
        return lead;
    // With no lead the label stays but the brackets go: "Società: 06" instead of "02 (Società:
    // 06)".
    if (lead.empty())
        return label + other;
    return lead + " (" + label + other + ")";
}

} // namespace

AnsiString FormatRecapitiCell(const TArRecapito& own, const TArRecapito& company, int ownCount, int companyCount,
                              bool companyFirst)
{
    const AnsiString ownText = joinValues(own, ownCount);
    const AnsiString companyText = joinValues(company, companyCount);
    return companyFirst ? leadThenOther(companyText, "Privato: ", ownText)
                        : leadThenOther(ownText, "Società: ", companyText);
}

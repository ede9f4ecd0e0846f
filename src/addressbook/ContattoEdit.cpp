/*
 * Composes display names, sorts delivery addresses into lists and moves a contact between the
 * database and plain value structs. One rule number picks the text the user sees, the parts joined
 * into the name and the bound of a stored rule, so those tables go together. Loading fills a row
 * struct and six address lists; saving takes them back as one request, draws an ID for a new
 * contact, then locks, writes the row, replaces changed addresses and re-points stored messages in
 * one transaction. That transaction can be repeated, so each try works on a copy and leaves the
 * request unchanged.
 */
#include "ContattoEdit.h"

#include "ContactKinds.h"
#include "CurrentUser.h"
#include "MessageStore.h"
#include "MySqlLayer.h"
#include "RubricaEditing.h"
#include "SharedHelpers.h"

#include <algorithm>
#include <initializer_list>
#include <span>

using orv::chars::trim;

namespace {

// A letter other than LatoSocieta counts as a person, so an unexpected kind falls back to the
// person tables.
bool isCompany(char kind)
{
    return kind == LatoSocieta;
}

// The parts each rule joins, by rule index (0 joins nothing).
using Part = AnsiString TNomeParti::*;
// The position in the outer vector is the rule number and must match the entry at the same
// position in MostraComeTesti. Adding or moving a rule means changing both tables and the bounds
// in ClampMostraComeTipo. The tables are function statics, so the returned reference stays valid
// after the call.
const std::vector<std::vector<Part>>& ruleParts(char kind)
{
    // RagSoc carries a person's surname: rule 2 joins RagSoc, PrimoNome and SecondoNome, and the
    // text at position 2 reads "Cognome + Primo nome + Secondo nome".
    static const std::vector<std::vector<Part>> person{
        {},
        {&TNomeParti::Titolo, &TNomeParti::RagSoc, &TNomeParti::PrimoNome, &TNomeParti::SecondoNome},
        {&TNomeParti::RagSoc, &TNomeParti::PrimoNome, &TNomeParti::SecondoNome},
        {&TNomeParti::PrimoNome, &TNomeParti::SecondoNome, &TNomeParti::RagSoc},
        {&TNomeParti::Prefisso, &TNomeParti::Titolo, &TNomeParti::RagSoc, &TNomeParti::PrimoNome,
         &TNomeParti::SecondoNome, &TNomeParti::Suffisso},
        {&TNomeParti::Prefisso, &TNomeParti::Titolo, &TNomeParti::PrimoNome, &TNomeParti::SecondoNome,
         &TNomeParti::RagSoc, &TNomeParti::Suffisso},
        {&TNomeParti::Prefisso, &TNomeParti::RagSoc, &TNomeParti::Titolo, &TNomeParti::PrimoNome,
         &TNomeParti::SecondoNome, &TNomeParti::Suffisso},
        {&TNomeParti::Alias},
    };
    static const std::vector<std::vector<Part>> company{
        {},
        {&TNomeParti::Titolo, &TNomeParti::RagSoc},
        {&TNomeParti::RagSoc},
        {&TNomeParti::Prefisso, &TNomeParti::Titolo, &TNomeParti::RagSoc},
        {&TNomeParti::Prefisso, &TNomeParti::RagSoc, &TNomeParti::Titolo},
        {&TNomeParti::Alias},
    };
    return isCompany(kind) ? company : person;
}

} // namespace

// The same number means different things for the two kinds: 5 is "Alias" for a company but a rule
// with six parts for a person, whose "Alias" is 7. A rule number is therefore meaningful only
// together with its kind.
const std::vector<const char*>& MostraComeTesti(char kind)
{
    static const std::vector<const char*> person{
        "<personalizzato>",
        "Titolo + Cognome + Primo nome + Secondo nome",
        "Cognome + Primo nome + Secondo nome",
        "Primo nome + Secondo nome + Cognome",
        "Prefisso + Titolo + Cognome + Primo nome + Secondo nome + Suffisso",
        "Prefisso + Titolo + Primo nome + Secondo nome + Cognome + Suffisso",
        "Prefisso + Cognome + Titolo + Primo nome + Secondo nome + Suffisso",
        "Alias",
    };
    static const std::vector<const char*> company{
        "<personalizzato>",
        "Titolo + Ragione sociale",
        "Ragione sociale",
        "Prefisso + Titolo + Ragione sociale",
        "Prefisso + Ragione sociale + Titolo",
        "Alias",
    };
    return isCompany(kind) ? company : person;
}

int ClampMostraComeTipo(char kind, int stored) noexcept
{
    // The last valid position, one less than the number of entries: 8 for a person, 6 for a
    // company. A stored 7 read for a company becomes 5.
    const int last = isCompany(kind) ? 5 : 7;
    return std::clamp(stored, 0, last);
}

// Looks up the member pointers of the rule and reads those members from `parts`, so the order in
// the table is the order in the name. Person rule 3 with PrimoNome "Anna", a blank SecondoNome and
// RagSoc " Rossi " gives "Anna Rossi".
AnsiString ComposeNome(char kind, int rule, const TNomeParti& parts)
{
    const auto& rules = ruleParts(kind);
    // Rule 0 and negative numbers are refused first, which keeps the cast to an unsigned index
    // below from turning a negative rule into a huge one.
    if (rule <= MostraComePersonalizzato || rule >= static_cast<int>(rules.size()))
        return {};
    AnsiString name;
    for (const Part part : rules[static_cast<std::size_t>(rule)]) {
        const AnsiString text = trim(parts.*part);
        if (text.empty())
            continue;
        // The blank goes in front of a part that is really added, so skipped parts leave neither a
        // double blank nor one at either end.
        if (!name.empty())
            name += ' ';
        name += text;
    }
    return name;
}

int ListaOfRecapito(char side, int tipo) noexcept
{
    // The company lists repeat the order of the own ones three places further on, so one offset
    // serves the three kinds: an e-mail on the company side is 3 + 1 = 4.
    const int base = side == LatoProprio ? 0 : ListaRecapiti::TelefoniSoc;
    if (tipo == TipoRecapito::EMail)
        return base + ListaRecapiti::EMails;
    if (tipo == TipoRecapito::Web)
        return base + ListaRecapiti::Webs;
    return base + ListaRecapiti::Telefoni;
}

// Recovers the side that ListaOfRecapito was given: lists 0 to 2 are the contact's own, 3 and up
// the company's. It relies on the own lists coming first.
char LatoOfLista(int lista) noexcept
{
    return lista < ListaRecapiti::TelefoniSoc ? LatoProprio : LatoSocieta;
}

AnsiString RecapitoLineText(const TRecapito& r)
{
    AnsiString line = r.Recapito;
    if (r.Tipo != TipoRecapito::EMail && r.Tipo != TipoRecapito::Web) {
        // A kind no version ever wrote (rows of other programs) has no name: the line shows none.
        if (const AnsiString kind = TipoRecapitoToStr(r.Tipo); !kind.empty())
            line += " (" + kind + ")";
    }
    // A note of nothing but blanks adds no " - " to the line.
    if (const AnsiString note = trim(r.Note); !note.empty()) {
        AnsiString flat;
        for (std::size_t i = 0; i < note.size(); ++i) {
            // The length is tested before the next character is read, so a CR at the very end is
            // not followed past the text. A CR or LF standing alone is copied unchanged.
            if (note[i] == '\r' && i + 1 < note.size() && note[i + 1] == '\n') {
                flat += ' ';
                // Steps over the LF of the pair; the loop's own increment then moves to the
                // character after it.
                ++i;
            } else {
                flat += note[i];
            }
        }
        line += " - " + flat;
    }
    return line;
}

void MakeDefaultRecapito(TArRecapito& list, std::size_t index)
{
    // An index outside the list changes nothing, so no entry loses its default without another one
    // gaining it.
    if (index >= list.size())
        return;
    // A phone list mixes several kinds and each has its own default: choosing the second office
    // number clears the first office number but leaves the fax default alone.
    const int tipo = list[index].Tipo;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i == index || list[i].Tipo != tipo)
            continue;
        list[i].Predefinito = false;
        if (tipo == TipoRecapito::Web)
            list[i].Automatico = false;
    }
    // Set after the loop and whatever the entry held before, so a repeated click on the default
    // leaves it the default.
    list[index].Predefinito = true;
}

// Works in two passes: it notes each kind present once, in order of appearance, then adds a
// default where a kind has none. Where a kind already has one or more defaults its entries are
// left as they are. An empty list has no kinds and stays empty.
void FixDefaultRecapiti(TArRecapito& list)
{
    std::vector<int> kinds;
    for (const TRecapito& r : list) {
        if (std::find(kinds.begin(), kinds.end(), r.Tipo) == kinds.end())
            kinds.push_back(r.Tipo);
    }
    for (const int tipo : kinds) {
        // Kinds no version wrote (rows of other programs) are kept as they are.
        if (tipo < TipoRecapito::Ufficio || tipo > TipoRecapito::Web)
            continue;
        // The search for the first entry can be dereferenced unchecked: `tipo` was collected from
        // this same list, so at least one entry matches.
        const auto ofKind = [tipo](const TRecapito& r) { return r.Tipo == tipo; };
        if (std::none_of(list.begin(), list.end(), [&](const TRecapito& r) { return ofKind(r) && r.Predefinito; }))
            std::find_if(list.begin(), list.end(), ofKind)->Predefinito = true;
    }
}

// Each item has to be at its neutral value, because the change is all or nothing: one filled text
// or one ticked box is enough to refuse it. Texts are judged after trimming, so a field holding
// just blanks does not stand in the way.
bool PuoDiventareSocieta(const TDatiSoloPersona& d)
{
    // Pointers are listed so that the strings are not copied for the test. A new text member of
    // TDatiSoloPersona has to be added here too, or its content would not hold the change back.
    for (const AnsiString* text : {&d.PrimoNome, &d.SecondoNome, &d.Iniziali, &d.Suffisso, &d.Coniuge, &d.Figli,
                                   &d.ViaSoc, &d.CAPSoc, &d.LocalitaSoc, &d.ProvinciaSoc, &d.NazioneSoc,
                                   &d.PrefissoSoc, &d.NomeSocieta, &d.Dipartimento, &d.Ufficio, &d.Posizione,
                                   &d.Professione}) {
        if (!trim(*text).empty())
            return false;
    }
    return !d.UsaEmailDitta && d.SessoIndex == 2 && !d.Compleanno && !d.Anniversario && !d.UsaContattoEsistente
        && d.ListeSocietaVuote;
}

// The entries run in order of their code, not their name: Aquila (AQ) comes after Ascoli Piceno
// (AP). ProvinceCount has to change along with the list: more entries than that do not compile,
// and fewer would leave trailing entries with null pointers, which ProvinciaOfSigla would then
// compare with.
const std::array<TProvincia, ProvinceCount>& Province() noexcept
{
    static constexpr std::array<TProvincia, ProvinceCount> list{{
        {"Agrigento", "AG"}, {"Alessandria", "AL"}, {"Ancona", "AN"}, {"Aosta", "AO"}, {"Ascoli Piceno", "AP"},
        {"Aquila", "AQ"}, {"Arezzo", "AR"}, {"Asti", "AT"}, {"Avellino", "AV"}, {"Bari", "BA"}, {"Bergamo", "BG"},
        {"Biella", "BI"}, {"Belluno", "BL"}, {"Benevento", "BN"}, {"Bologna", "BO"}, {"Brindisi", "BR"},
        {"Brescia", "BS"}, {"Bolzano", "BZ"}, {"Cagliari", "CA"}, {"Campobasso", "CB"}, {"Caserta", "CE"},
        {"Chieti", "CH"}, {"Caltanisetta", "CL"}, {"Cuneo", "CN"}, {"Como", "CO"}, {"Cremona", "CR"},
        {"Cosenza", "CS"}, {"Catania", "CT"}, {"Catanzaro", "CZ"}, {"Enna", "EN"}, {"Ferrara", "FE"},
        {"Foggia", "FG"}, {"Firenze", "FI"}, {"Forli", "FO"}, {"Frosinone", "FR"}, {"Genova", "GE"},
        {"Gorizia", "GO"}, {"Grosseto", "GR"}, {"Imperia", "IM"}, {"Isernia", "IS"}, {"Crotone", "KR"},
        {"Lecco", "LC"}, {"Lecce", "LE"}, {"Livorno", "LI"}, {"Lodi", "LO"}, {"Latina", "LT"}, {"Lucca", "LU"},
        {"Macerata", "MC"}, {"Messina", "ME"}, {"Milano", "MI"}, {"Mantova", "MN"}, {"Modena", "MO"},
        {"Massa", "MS"}, {"Matera", "MT"}, {"Napoli", "NA"}, {"Novara", "NO"}, {"Nuoro", "NU"},
        {"Oristano", "OR"}, {"Palermo", "PA"}, {"Piacenza", "PC"}, {"Padova", "PD"}, {"Pescara", "PE"},
        {"Perugia", "PG"}, {"Pisa", "PI"}, {"Pordenone", "PN"}, {"Prato", "PO"}, {"Parma", "PR"},
        {"Pesaro", "PS"}, {"Pistoia", "PT"}, {"Pavia", "PV"}, {"Potenza", "PZ"}, {"Ravenna", "RA"},
        {"Reggio Calabria", "RC"}, {"Reggio Emilia", "RE"}, {"Ragusa", "RG"}, {"Rieti", "RI"}, {"Roma", "RM"},
        {"Rimini", "RN"}, {"Rovigo", "RO"}, {"Salerno", "SA"}, {"Siena", "SI"}, {"Sondrio", "SO"},
        {"La Spezia", "SP"}, {"Siracusa", "SR"}, {"Sassari", "SS"}, {"Savona", "SV"}, {"Taranto", "TA"},
        {"Teramo", "TE"}, {"Trento", "TN"}, {"Torino", "TO"}, {"Trapani", "TP"}, {"Terni", "TR"},
        {"Trieste", "TS"}, {"Treviso", "TV"}, {"Udine", "UD"}, {"Varese", "VA"}, {"Verbania", "VB"},
        {"Vercelli", "VC"}, {"Venezia", "VE"}, {"Vicenza", "VI"}, {"Verona", "VR"}, {"Viterbo", "VT"},
        {"Vibo Valentia", "VV"},
    }};
    return list;
}

// The result is a position in Province(): "AG" gives 0 and "AL" gives 1. Case counts and nothing
// is trimmed, so "rm" or "RM " gives -1, as does an empty text.
int ProvinciaOfSigla(std::string_view sigla) noexcept
{
    const auto& list = Province();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (sigla == list[i].Sigla)
            return static_cast<int>(i);
    }
    return -1;
}

// --- Reading -----------------------------------------------------------------------------------------

std::optional<TContattoDati> LoadContattoDati(TMySQLClient* conn, std::int32_t id)
{
    const auto res = BXMySQLQuery(conn, "SELECT * FROM Contatti WHERE ID = " + sqlInt(id), KeepResult::Yes);
    // A query without a result and a contact that is gone look the same to the caller: both give
    // nothing.
    if (!res || res->eof())
        return std::nullopt;
    TContattoDati d;
    d.IDRubrica = FieldAsInteger(res, "IDRubrica");
    // Anything but the company letter loads as a person, so the struct holds one of two values.
    // LoadListeRecapiti leans the other way: there, anything but LatoProprio goes to the company
    // side.
    d.TipoContatto = FieldAsChar(res, "TipoContatto") == LatoSocieta ? LatoSocieta : LatoProprio;
    d.Prefisso = FieldAsString(res, "Prefisso");
    d.Titolo = FieldAsString(res, "Titolo");
    d.RagSoc = FieldAsString(res, "RagSoc");
    d.PrimoNome = FieldAsString(res, "PrimoNome");
    d.SecondoNome = FieldAsString(res, "SecondoNome");
    d.Iniziali = FieldAsString(res, "Iniziali");
    d.Suffisso = FieldAsString(res, "Suffisso");
    d.Alias = FieldAsString(res, "Alias");
    // Taken as stored, without fitting it to the list of the contact's kind; ClampMostraComeTipo
    // does that.
    d.MostraComeTipo = FieldAsInteger(res, "MostraComeTipo");
    d.Nome = FieldAsString(res, "Nome");
    d.Note = FieldAsString(res, "Note");
    d.Coniuge = FieldAsString(res, "Coniuge");
    d.Figli = FieldAsString(res, "Figli");
    d.Sesso = FieldAsChar(res, "Sesso");
    d.Compleanno = FieldAsString(res, "Compleanno");
    d.Anniversario = FieldAsString(res, "Anniversario");
    d.Via = FieldAsString(res, "Via");
    d.CAP = FieldAsString(res, "CAP");
    d.Localita = FieldAsString(res, "Localita");
    d.Provincia = FieldAsString(res, "Provincia");
    d.Nazione = FieldAsString(res, "Nazione");
    d.ViaSoc = FieldAsString(res, "ViaSoc");
    d.CAPSoc = FieldAsString(res, "CAPSoc");
    d.LocalitaSoc = FieldAsString(res, "LocalitaSoc");
    d.ProvinciaSoc = FieldAsString(res, "ProvinciaSoc");
    d.NazioneSoc = FieldAsString(res, "NazioneSoc");
    d.UsaEmailDitta = FieldAsChar(res, "UsaEmailDitta");
    d.PrefissoSoc = FieldAsString(res, "PrefissoSoc");
    d.IDSocieta = FieldAsInteger(res, "IDSocieta");
    d.NomeSocieta = FieldAsString(res, "NomeSocieta");
    d.Dipartimento = FieldAsString(res, "Dipartimento");
    d.Ufficio = FieldAsString(res, "Ufficio");
    d.Posizione = FieldAsString(res, "Posizione");
    d.Professione = FieldAsString(res, "Professione");
    return d;
}

// Rows arrive sorted and are appended one by one, so each of the six lists keeps the order of the
// query. No result gives six empty lists, the same as a contact without addresses.
TListeRecapiti LoadListeRecapiti(TMySQLClient* conn, std::int32_t id)
{
    TListeRecapiti liste;
    const auto res = BXMySQLQuery(conn,
                                  "SELECT TipoContatto, Tipo, Recapito, Predefinito, Note FROM Recapiti WHERE "
                                  "IDContatto = " + sqlInt(id) + " ORDER BY Tipo, Predefinito, ID_AUTO",
                                  KeepResult::Yes);
    for (; res && !res->eof(); res->next()) {
        TRecapito r;
        r.Tipo = FieldAsInteger(res, "Tipo");
        r.Recapito = FieldAsString(res, "Recapito");
        r.Note = FieldAsString(res, "Note");
        // The default state is stored as a single letter; the save writes it back through
        // PredefinitoCode, so the two conversions have to agree.
        SetPredefinitoCode(r, FieldAsChar(res, "Predefinito"));
        const char side = FieldAsChar(res, "TipoContatto") == LatoProprio ? LatoProprio : LatoSocieta;
        // The side comes from the row and the list from side and kind together, which undoes what
        // the save did: a company e-mail was written from list 4 and returns to list 4.
        liste[static_cast<std::size_t>(ListaOfRecapito(side, r.Tipo))].push_back(std::move(r));
    }
    return liste;
}

AnsiString NomeContatto(TMySQLClient* conn, std::int32_t id)
{
    return LookupString(conn, "SELECT Nome FROM Contatti WHERE ID = " + sqlInt(id), "Nome");
}

// An ID of 0 or below means that no company is linked, and no query is made for it.
AnsiString NomeSocietaCollegata(TMySQLClient* conn, std::int32_t id)
{
    return id > 0 ? trim(NomeContatto(conn, id)) : AnsiString();
}

// --- Saving ------------------------------------------------------------------------------------------

namespace {

// The columns after ID, IDRubrica and IDGruppo, in the order the statements name them.
constexpr const char* ColumnNames[] = {
    "TipoContatto", "Prefisso", "Titolo", "RagSoc", "PrimoNome", "SecondoNome", "Iniziali", "Suffisso", "Alias",
    "MostraComeTipo", "Nome", "Note", "Coniuge", "Figli", "Sesso", "Compleanno", "Anniversario", "Via", "CAP",
    "Localita", "Provincia", "Nazione", "ViaSoc", "CAPSoc", "LocalitaSoc", "ProvinciaSoc", "NazioneSoc",
    "UsaEmailDitta", "PrefissoSoc", "IDSocieta", "NomeSocieta", "Dipartimento", "Ufficio", "Posizione",
    "Professione",
};

// Values are paired with ColumnNames purely by position: value 9 is MostraComeTipo because name 9
// is. A new column goes into both lists at the same place; otherwise later values land in the
// wrong columns, or the loops read past the end of the names. The entries are already SQL
// literals, ready to be joined into a statement.
std::vector<AnsiString> columnValues(const TContattoDati& d)
{
    return {sqlLetter(d.TipoContatto), sqlText(d.Prefisso), sqlText(d.Titolo), sqlText(d.RagSoc),
            sqlText(d.PrimoNome), sqlText(d.SecondoNome), sqlText(d.Iniziali), sqlText(d.Suffisso),
            sqlText(d.Alias), sqlInt(d.MostraComeTipo), sqlText(d.Nome), sqlText(d.Note), sqlText(d.Coniuge),
            sqlText(d.Figli), sqlLetter(d.Sesso), sqlText(d.Compleanno), sqlText(d.Anniversario), sqlText(d.Via),
            sqlText(d.CAP), sqlText(d.Localita), sqlText(d.Provincia), sqlText(d.Nazione), sqlText(d.ViaSoc),
            sqlText(d.CAPSoc), sqlText(d.LocalitaSoc), sqlText(d.ProvinciaSoc), sqlText(d.NazioneSoc),
            sqlLetter(d.UsaEmailDitta), sqlText(d.PrefissoSoc), sqlInt(d.IDSocieta), sqlText(d.NomeSocieta),
            sqlText(d.Dipartimento), sqlText(d.Ufficio), sqlText(d.Posizione), sqlText(d.Professione)};
}

// A company holds nothing of a person.
TContattoDati forKind(TContattoDati d)
{
    // The argument is a copy, so clearing fields here does not touch the caller's data.
    if (d.TipoContatto != LatoSocieta)
        return d;
    for (AnsiString* text : {&d.PrimoNome, &d.SecondoNome, &d.Iniziali, &d.Suffisso, &d.Coniuge, &d.Figli,
                             &d.NomeSocieta, &d.Dipartimento, &d.Ufficio, &d.Posizione, &d.Professione})
        text->clear();
    d.Compleanno = "0";
    d.Anniversario = "0";
    d.UsaEmailDitta = ' ';
    // Besides dropping the link, the 0 makes scriviContatto skip the lock on a linked company.
    d.IDSocieta = 0;
    d.Sesso = 'N';
    return d;
}

// One try of SalvaContatto: the whole transaction.
void scriviContatto(TMySQLClient* conn, const TContattoSalvataggio& save, TContattoSalvato& out)
{
    // A fresh copy for each try: the branch for a deleted company changes the link and the company
    // name, and a repeated try must start again from what the editor confirmed.
    TContattoDati d = forKind(save.Dati);
    const std::int32_t id = out.ID;

    TMySQLTransaction transaction(conn);
    // What the contact is written under is read with a lock first (books, groups, then contacts, as
    // every editing routine takes them): a contact, book or group another workstation deleted
    // while the editor was open takes nothing, not even the addresses.
    if (!save.Modifica) {
        // Shared is enough for a new contact: the book has to stay in place until the commit, but
        // it is not changed, so several workstations can add contacts to it at once.
        BloccaRiga(conn, TRigaRubrica::Rubrica, save.IDRubrica, TRowLock::Shared);
        // A group of 0 means the contact goes straight into the book, with no group to hold.
        if (save.IDGruppo > 0)
            BloccaRiga(conn, TRigaRubrica::Gruppo, save.IDGruppo, TRowLock::Shared, save.IDRubrica);
    }
    // The company before its person, as its deletion takes them; held while the person is written,
    // so that the link never points at a company already gone.
    const bool societaEliminata =
        d.IDSocieta > 0 && !LockRowsByID(conn, "Contatti", std::span(&d.IDSocieta, 1), TRowLock::Shared);
    // Exclusive because this row is about to be updated. It comes after the company lock; taking
    // the two in the opposite order to a deletion could leave both waiting for each other.
    if (save.Modifica)
        BloccaContatti(conn, {id}, TRowLock::Exclusive);
    if (societaEliminata) {
        // The deletion kept the company's name in the stored row when the person had none; a name
        // the editor holds is the same company's.
        if (trim(d.NomeSocieta).empty() && save.Modifica)
            d.NomeSocieta = LookupString(conn, "SELECT NomeSocieta FROM Contatti WHERE ID = " + sqlInt(id),
                                         "NomeSocieta");
        // Has to happen before the column values are built below, or the statement would still
        // carry the link to the deleted company.
        d.IDSocieta = 0;
        out.Avviso = AvvisoSocietaEliminata(d.NomeSocieta);
    }
    // The literals are fixed at this point; a later change to `d` would no longer reach the row.
    const std::vector<AnsiString> values = columnValues(d);
    if (save.Modifica) {
        // IDRubrica and IDGruppo are not among the columns, so an edit leaves the contact in its
        // book and group.
        AnsiString sql = "UPDATE Contatti SET ";
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0)
                sql += ", ";
            sql += AnsiString(ColumnNames[i]) + " = " + values[i];
        }
        BXMySQLQuery(conn, sql + " WHERE ID = " + sqlInt(id));
    } else {
        // The three leading names and values are written by hand and must stay in the same order;
        // the loop then extends both texts in step.
        AnsiString names = "ID, IDRubrica, IDGruppo";
        AnsiString list = sqlInt(id) + ", " + sqlInt(save.IDRubrica) + ", " + sqlInt(save.IDGruppo);
        for (std::size_t i = 0; i < values.size(); ++i) {
            names += AnsiString(", ") + ColumnNames[i];
            list += ", " + values[i];
        }
        BXMySQLQuery(conn, "INSERT INTO Contatti (" + names + ") VALUES (" + list + ")");
    }

    // Without the flag the stored addresses stay untouched. With it they are replaced as a whole:
    // entries are not compared with the stored rows, so one removed in the editor simply isn't
    // written again.
    if (save.RecapitiCambiati) {
        BXMySQLQuery(conn, "DELETE FROM Recapiti WHERE IDContatto = " + sqlInt(id));
        for (int lista = 0; lista < ListaRecapiti::Count; ++lista) {
            // A copy, since the request is const and FixDefaultRecapiti may set a flag. The
            // correction thus reaches the database but not the caller's lists.
            TArRecapito list = save.Liste[static_cast<std::size_t>(lista)];
            FixDefaultRecapiti(list);
            for (const TRecapito& r : list) {
                BXMySQLQuery(conn, "INSERT INTO Recapiti (IDContatto, TipoContatto, Tipo, Recapito, Predefinito, "
                                   "Note) VALUES (" + sqlInt(id) + ", " + sqlLetter(LatoOfLista(lista)) + ", " +
                                       sqlInt(r.Tipo) + ", " + sqlText(r.Recapito) + ", " +
                                       sqlLetter(PredefinitoCode(r)) + ", " + sqlText(r.Note) + ")");
            }
        }
    }

    // Both names are trimmed, so a difference in outer blanks alone does not set off the update of
    // stored messages. For a new contact NomeCaricato is empty unless the caller fills it, so
    // having a name is enough to get here.
    if (trim(d.Nome) != trim(save.NomeCaricato)) {
        if (save.Modifica) {
            // An existing contact is passed by its ID alone, with an empty address and kind 0.
            UpdateMsgFromEx(conn, TMsgFromExChange::ContactName, d.Nome, {}, 0, id);
        } else {
            // A new contact is passed once per address instead. Just the contact's own phones and
            // e-mails are gone through, and of the phones just fax and mobile numbers; web sites
            // and the company lists take no part.
            for (const int lista : {ListaRecapiti::Telefoni, ListaRecapiti::EMails}) {
                for (const TRecapito& r : save.Liste[static_cast<std::size_t>(lista)]) {
                    if (r.Tipo == TipoRecapito::EMail || r.Tipo == TipoRecapito::Fax ||
                        r.Tipo == TipoRecapito::Cellulare)
                        UpdateMsgFromEx(conn, TMsgFromExChange::Recapito, d.Nome, r.Recapito, r.Tipo, id);
                }
            }
        }
    }
    // Last on purpose: an exception in one of the steps above leaves the function before anything
    // is committed.
    transaction.Commit();
}

} // namespace

// A blank name gives the general wording; otherwise the trimmed name stands in quotes, so " Rossi
// " appears as "Rossi".
AnsiString AvvisoSocietaEliminata(const AnsiString& nome)
{
    const AnsiString societa = trim(nome).empty() ? AnsiString("La società collegata")
                                                  : "La società \"" + trim(nome) + "\"";
    return societa + " è stata eliminata da un altro utente: il contatto è stato salvato senza il collegamento "
                     "alla società.";
}

// Does once what must not be repeated, which is checking the book and drawing the ID, and leaves
// the rest to scriviContatto. An edit keeps the ID it came with.
TContattoSalvato SalvaContatto(TMySQLClient* conn, const TContattoSalvataggio& save)
{
    TContattoSalvato out;
    out.ID = save.ID;
    if (!save.Modifica) {
        // Tested before the counter is touched, so a refused save does not use up a number.
        if (save.IDRubrica < 1)
            throw EOrvanto(ErroreIDRubricaZero);
        // The counter takes a table lock, which would commit an open transaction: drawn first.
        out.ID = NextCounter(conn, "LastID_Contatti");
    }
    // The ID was drawn outside the repeated part, so each try of an insert uses the same number.
    RepeatRefusedChange(conn, [&] {
        // An earlier try may have left a notice about a deleted company; a later one that finds
        // the company in place must not report it.
        out.Avviso.clear();
        scriviContatto(conn, save, out);
    });
    return out;
}

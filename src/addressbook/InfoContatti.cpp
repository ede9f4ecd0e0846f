/*
 * Gathers what is needed to address a recipient: heading, attention name and addresses of one
 * kind, from the database or from an external address book. LoadInfoContatti reads contacts and
 * addresses with one joined statement, folds adjacent rows into one contact each, then reads the
 * company records it came across in batches and only at the end chooses which side's addresses to
 * use. LoadInfoContattoEsterno fills the same structure through a provider. The other functions
 * build or take apart recipient texts, read a contact that is to be chosen, and tell whether it
 * has more than one address.
 */
#include "InfoContatti.h"

#include "ContactKinds.h"
#include "ContactTexts.h"
#include "MySqlLayer.h"
#include "Recapiti.h"
#include "RubricaEditing.h"
#include "SharedHelpers.h"

#include <array>
#include <unordered_map>
#include <unordered_set>

namespace {

// The columns a recipient needs: its own, its name block and address, and its company's as written in
// its row; then each of its addresses of the kind. A whole book reads tens of thousands of rows, so
// the columns are found once per statement and read by position.
constexpr std::array<const char*, 25> ContactColumns{
    "Contatti.ID", "Contatti.IDGruppo", "Contatti.Nome", "Contatti.UsaEmailDitta", "Contatti.IDSocieta",
    "Contatti.NomeSocieta", "Contatti.PrefissoSoc", "Contatti.ViaSoc", "Contatti.CAPSoc", "Contatti.LocalitaSoc",
    "Contatti.ProvinciaSoc", "Contatti.NazioneSoc", "Contatti.Prefisso", "Contatti.Titolo", "Contatti.RagSoc",
    "Contatti.PrimoNome", "Contatti.SecondoNome", "Contatti.Suffisso", "Contatti.Via", "Contatti.CAP",
    "Contatti.Localita", "Contatti.Provincia", "Contatti.Nazione", "Recapiti.TipoContatto", "Recapiti.Recapito"};
// Parallel to ContactColumns: an enumerator's value is the index of its column there, so both must
// change together. cLato stands for Recapiti.TipoContatto, the side an address belongs to.
enum InfoCol {
    cID, cIDGruppo, cNome, cUsaEmailDitta, cIDSocieta, cNomeSocieta, cPrefissoSoc, cViaSoc, cCAPSoc, cLocalitaSoc,
    cProvinciaSoc, cNazioneSoc, cPrefisso, cTitolo, cRagSoc, cPrimoNome, cSecondoNome, cSuffisso, cVia, cCAP,
    cLocalita, cProvincia, cNazione, cLato, cRecapito
};

// Writes the names in array order with a comma ahead of each but the first. The caller adds the
// FROM part, which must join Recapiti because the last two columns come from it.
AnsiString contactSelect()
{
    AnsiString out = "SELECT ";
    for (std::size_t i = 0; i < ContactColumns.size(); ++i)
        out += (i ? ", " : "") + AnsiString(ContactColumns[i]);
    return out;
}

// IN lists of company IDs stay well below any statement size.
constexpr std::size_t MaxIdsPerStatement = 500;

// Gives a bare condition without WHERE. A distribution list is narrowed to its elements of type
// 'C', as IDEle is matched against contact IDs here.
AnsiString filterCondition(const TFiltroContatti& f)
{
    switch (f.kind) {
    case TFiltroContatti::Kind::Contatto: return "Contatti.ID = " + sqlInt(f.ID);
    case TFiltroContatti::Kind::Gruppo: return "Contatti.IDGruppo = " + sqlInt(f.ID);
    case TFiltroContatti::Kind::RubricaSenzaGruppo:
        return "Contatti.IDRubrica = " + sqlInt(f.ID) + " AND Contatti.IDGruppo = 0";
    case TFiltroContatti::Kind::Rubrica: return "Contatti.IDRubrica = " + sqlInt(f.ID);
    case TFiltroContatti::Kind::ListaContatti:
        return "Contatti.ID IN (SELECT IDEle FROM ListeDistrEle WHERE IDLista = " + sqlInt(f.ID) +
               " AND TipoEle = 'C')";
    }
    // A kind the switch does not handle asks for ID 0, not for the whole table.
    return "Contatti.ID = 0";
}

// Starts with AND so that it can be appended to a join condition or to a WHERE clause alike. With
// `allAutomatic` flags up to '2' are let in, and the statements sort by the flag, so those with
// '1' come before those with '2'.
AnsiString predefinitoCondition(bool allAutomatic)
{
    return allAutomatic ? " AND Recapiti.Predefinito <= '2'" : " AND Recapiti.Predefinito = '1'";
}

// The addresses of one contact by side, in the order the statement gave them.
struct Sides {
    TVLArrayString own;
    TVLArrayString company;
};

// A contact as read, before its addresses are chosen.
struct Read {
    TArInfoContattiEle info;
    std::int32_t societa = 0;
    AnsiString nominativo;
    AnsiString indirizzo;
};

// A company record that a company-first person is addressed through.
struct Company {
    AnsiString nominativo;
    AnsiString indirizzo;
    TVLArrayString own;
};

TVLArrayString nonEmpty(const TVLArrayString& list)
{
    TVLArrayString out;
    for (const AnsiString& s : list)
        if (!s.empty())
            out.push_back(s);
    return out;
}

std::unordered_map<std::int32_t, Company> readCompanies(TMySQLClient* conn, const std::vector<std::int32_t>& ids,
                                                        int tipo, bool allAutomatic)
{
    std::unordered_map<std::int32_t, Company> out;
    // 1200 IDs make three rounds of 500, 500 and 200. With no IDs the loop does not run and no
    // statement is sent.
    for (std::size_t from = 0; from < ids.size(); from += MaxIdsPerStatement) {
        AnsiString list;
        for (std::size_t i = from; i < std::min(ids.size(), from + MaxIdsPerStatement); ++i)
            list += (list.empty() ? "" : ",") + sqlInt(ids[i]);
        const auto rows = BXMySQLQuery(conn, "SELECT * FROM Contatti WHERE ID IN (" + list + ")", KeepResult::Yes);
        for (; rows && !rows->eof(); rows->next()) {
            // Indexing creates the company on first use; the address query below then adds to the
            // same element by contact ID.
            Company& c = out[FieldAsInteger(rows, "ID")];
            c.nominativo = GetContattoNome(rows.get());
            c.indirizzo = GetContattoIndirizzo(rows.get(), true);
        }
        const auto addr = BXMySQLQuery(conn,
                                       "SELECT IDContatto, Recapito FROM Recapiti WHERE IDContatto IN (" + list +
                                           ") AND TipoContatto = ' ' AND Tipo = " + sqlInt(tipo) +
                                           predefinitoCondition(allAutomatic) + " ORDER BY Predefinito, ID_AUTO",
                                       KeepResult::Yes);
        // Rows arrive ordered by flag and entry number, so each company's addresses are appended
        // in that order even though companies may be mixed.
        for (; addr && !addr->eof(); addr->next())
            out[FieldAsInteger(addr, "IDContatto")].own.push_back(FieldAsString(addr, "Recapito"));
    }
    return out;
}

} // namespace

TArInfoContatti LoadInfoContatti(TMySQLClient* conn, const TFiltroContatti& filter, int tipo, bool allAutomatic)
{
    const AnsiString condition = filterCondition(filter);
    std::vector<Read> contacts;
    std::vector<Sides> sides;
    std::vector<std::int32_t> companies;
    std::unordered_set<std::int32_t> companySeen;
    // The kind and flag conditions belong to the join, not to WHERE: there they would remove
    // contacts that have no matching address. Sorting by contact ID after the name keeps the rows
    // of one contact together even when two contacts share a name.
    const auto rows = BXMySQLQuery(conn,
                                   contactSelect() +
                                       " FROM Contatti LEFT JOIN Recapiti ON Recapiti.IDContatto = Contatti.ID AND "
                                       "Recapiti.Tipo = " + sqlInt(tipo) + predefinitoCondition(allAutomatic) +
                                       " WHERE " + condition +
                                       " ORDER BY CONCAT(Contatti.RagSoc, Contatti.Nome), Contatti.ID, "
                                       "Recapiti.Predefinito, Recapiti.ID_AUTO",
                                   KeepResult::Yes);
    if (!rows || rows->eof())
        return {};
    // Column names are resolved to positions once; the loop then reads by position through `text`.
    std::array<int, ContactColumns.size()> at{};
    for (std::size_t i = 0; i < ContactColumns.size(); ++i)
        at[i] = GetFieldIndex(rows.get(), ContactColumns[i]);
    const auto text = [&](InfoCol c) { return FieldTextAt(rows.get(), at[c]); };
    // Each contact takes at least one row, so the row count is an upper bound for both vectors.
    contacts.reserve(rows->rowCount());
    sides.reserve(rows->rowCount());
    for (; !rows->eof(); rows->next()) {
        const std::int32_t id = FieldIntegerAt(rows.get(), at[cID]);
        // A change of ID starts a new contact, which works only because its rows are adjacent: IDs
        // 7, 7, 9 give two contacts. `contacts` and `sides` grow together, so the same index
        // serves both.
        if (contacts.empty() || contacts.back().info.ID != id) {
            Read r;
            r.info.ID = id;
            r.info.IDGruppo = FieldIntegerAt(rows.get(), at[cIDGruppo]);
            r.info.Nome = text(cNome);
            r.info.UsaEmailDitta = FieldCharAt(rows.get(), at[cUsaEmailDitta]) == 'S';
            r.societa = FieldIntegerAt(rows.get(), at[cIDSocieta]);
            // Three cases. A person addressed directly gets name and address from the row; one
            // addressed through a company written in the row gets them from the company columns;
            // one with a company record gets them after readCompanies has run. In the last two the
            // person's name becomes the attention line.
            if (!r.info.UsaEmailDitta) {
                r.nominativo = JoinNameParts(text(cPrefisso), text(cTitolo)) +
                               JoinNameParts(text(cRagSoc), text(cPrimoNome), text(cSecondoNome), text(cSuffisso));
                r.indirizzo = FormatIndirizzo(text(cVia), text(cCAP), text(cLocalita), text(cProvincia),
                                              text(cNazione), true);
            } else if (r.societa <= 0) {
                // The company is only written in the person's row.
                const std::string_view name = text(cNomeSocieta);
                const std::string_view prefix = text(cPrefissoSoc);
                // The prefix gets a line of its own above the name, and only when both are filled;
                // otherwise the name stands alone.
                r.nominativo = !name.empty() && !prefix.empty() ? AnsiString(prefix) + "\r\n" + AnsiString(name)
                                                                : AnsiString(name);
                r.indirizzo = FormatIndirizzo(text(cViaSoc), text(cCAPSoc), text(cLocalitaSoc), text(cProvinciaSoc),
                                              text(cNazioneSoc), true);
                r.info.AllaAttenzione = r.info.Nome;
            } else {
                r.info.AllaAttenzione = r.info.Nome;
                // The set keeps a company shared by many people from being asked for more than
                // once.
                if (companySeen.insert(r.societa).second)
                    companies.push_back(r.societa);
            }
            contacts.push_back(std::move(r));
            sides.emplace_back();
        }
        // Each side's addresses in the order of their flags and entry.
        const char side = FieldCharAt(rows.get(), at[cLato]);
        // A contact without a matching address still has one row from the left join, with NULL in
        // the address columns. The NULL test keeps that row from adding an empty address.
        if (side == LatoProprio && !rows->isNull(static_cast<unsigned>(at[cLato])))
            sides.back().own.emplace_back(text(cRecapito));
        else if (side == LatoSocieta)
            sides.back().company.emplace_back(text(cRecapito));
    }
    // Runs after the main loop, when the company IDs are complete, so that they can be read in
    // batches rather than one by one.
    const auto companyRows = readCompanies(conn, companies, tipo, allAutomatic);

    TArInfoContatti out;
    out.reserve(contacts.size());
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        Read& r = contacts[i];
        const Sides& s = sides[i];
        // The side addressed first, then (company-first) the company record, then the other side.
        const TVLArrayString* chosen = r.info.UsaEmailDitta ? &s.company : &s.own;
        // The company record supplies the heading in any case, but its addresses only where the
        // person's row set has none for the company side.
        if (r.info.UsaEmailDitta && r.societa > 0) {
            const auto c = companyRows.find(r.societa);
            if (c != companyRows.end()) {
                r.nominativo = c->second.nominativo;
                r.indirizzo = c->second.indirizzo;
                if (chosen->empty())
                    chosen = &c->second.own;
            }
        }
        // Last resort is the other side. For a company-first person with no company addresses and
        // an own one, the own address is used; without any, the result has an empty Recapiti.
        if (chosen->empty())
            chosen = r.info.UsaEmailDitta ? &s.own : &s.company;
        r.info.Recapiti = nonEmpty(*chosen);
        // The heading is built before `info` is moved into the result.
        r.info.Intestazione = IntestazioneContatto(r.nominativo, r.indirizzo);
        out.push_back(std::move(r.info));
    }
    return out;
}

// For an external book the ID is the row number, not a database ID; Chiave holds the provider's
// own key.
TArInfoContattiEle LoadInfoContattoEsterno(ExtBookProvider& provider, TArExtRub* books, int book, int row, int tipo)
{
    TArInfoContattiEle out;
    out.ID = row;
    // The calls for key and name take no row, so the provider has to be placed on it first.
    provider.ExtRubGotoRow(books, book, row);
    out.Chiave = provider.ExtRubIDMaster(books, book);
    out.Nome = provider.ExtRubNome(books, book);
    const TRecapitoContatto r = provider.Recipient(books, book, row, tipo);
    out.Recapiti = nonEmpty(r.Tutti);
    // The single address steps in only when the full list has no non-empty element.
    if (out.Recapiti.empty() && !r.Primo.empty())
        out.Recapiti.push_back(r.Primo);
    out.AllaAttenzione = r.NomeContatto;
    out.Intestazione = IntestazioneContatto(r.Nominativo, r.Indirizzo);
    return out;
}

// --- Texts ---------------------------------------------------------------------------------------

AnsiString RecipientDescrizione(const AnsiString& nome, const AnsiString& address)
{
    return FormatEMailRecipient(nome, address);
}

// Only mode 1 joins name and address; any other value gives the bare address.
AnsiString RecipientRecapito(int modo, const AnsiString& nome, const AnsiString& address)
{
    return modo == 1 ? FormatEMailRecipient(nome, address) : address;
}

AnsiString IntestazioneContatto(std::string_view nominativo, std::string_view indirizzo)
{
    AnsiString out(nominativo);
    // The break is added only if the name block lacks one at its end, so name and address stay on
    // separate lines without a blank line between them.
    if (!out.ends_with("\r\n"))
        out += "\r\n";
    out += indirizzo;
    return orv::chars::trim(out);
}

namespace {

// Walks the tree depth first, a node before its children, and descends into every node whatever
// its type. `seen` and `out` are shared by the whole walk, so a repeat is caught across branches.
void collectTesto(const TElementi& elementi, std::unordered_set<AnsiString>& seen, AnsiString& out)
{
    for (const TNodoEle& e : elementi) {
        // The insertion comes last in the test, so only non-empty nodes of type 3 are recorded.
        // Case is ignored and the first spelling stays: "Info" followed by "INFO" gives "Info".
        if (e.Tipo == 3 && !e.Recapito.empty() && seen.insert(orv::chars::upper1252(e.Recapito)).second) {
            if (!out.empty())
                out += "; ";
            out += e.Recapito;
        }
        collectTesto(e.Figli, seen, out);
    }
}

} // namespace

AnsiString TestoResultList(const TElementi& elementi)
{
    std::unordered_set<AnsiString> seen;
    AnsiString out;
    collectTesto(elementi, seen, out);
    return out;
}

// Takes the address out of a "name <address>" text: "Rossi <info>" gives "info". Text without '<'
// is the address itself, and a missing '>' is tolerated. Blanks at the end are cut first, as the
// bracket is looked for only in the last place.
AnsiString RecapitoDaFormattato(std::string_view text)
{
    const std::size_t lt = text.find('<');
    if (lt == std::string_view::npos)
        return orv::chars::trim(text);
    std::string_view rest = text.substr(lt + 1);
    rest = orv::chars::trimRightBlanks(rest);
    if (!rest.empty() && rest.back() == '>')
        rest.remove_suffix(1);
    return orv::chars::trim(rest);
}

AnsiString NomeConNota(const AnsiString& nome, const AnsiString& nota)
{
    // The dash appears only between two filled parts, so neither a missing name nor a missing note
    // leaves one dangling.
    if (nota.empty())
        return nome;
    return nome.empty() ? nota : nome + " - " + nota;
}

std::optional<TContattoScelta> LeggiContattoScelta(TMySQLClient* conn, std::int32_t id)
{
    const auto res = BXMySQLQuery(
        conn, "SELECT ID, TipoContatto, Nome, IDSocieta, NomeSocieta FROM Contatti WHERE ID = " + sqlInt(id),
        KeepResult::Yes);
    // Anything but exactly one row counts as not found, a failed query included.
    if (!res || res->rowCount() != 1)
        return std::nullopt;
    TContattoScelta out;
    out.Nome = FieldAsString(res, "Nome");
    out.TipoContatto = FieldAsChar(res, "TipoContatto");
    out.IDSocieta = FieldAsInteger(res, "IDSocieta");
    out.Societa = FieldAsString(res, "NomeSocieta");
    // With a linked company record its name replaces the text written in the contact's row.
    if (out.IDSocieta > 0)
        out.Societa = LookupString(conn, "SELECT ID, Nome FROM Contatti WHERE ID = " + sqlInt(out.IDSocieta), "Nome");
    return out;
}

// Counts the contact's addresses of the kind on both sides and whatever their flag, so it can be
// true where LoadInfoContatti returns a single address.
bool HasMoreRecapitiDB(TMySQLClient* conn, std::int32_t id, int tipo)
{
    const auto res = BXMySQLQuery(conn,
                                  "SELECT COUNT(*) AS N FROM Recapiti WHERE IDContatto = " + sqlInt(id) +
                                      " AND Tipo = " + sqlInt(tipo),
                                  KeepResult::Yes);
    return FieldAsInteger(res, "N") > 1;
}

// Goes by the number of rows LeggiRecapitiEsterni delivers for the kind.
bool HasMoreRecapitiEsterno(ExtBookProvider& provider, TArExtRub* books, int book, int row, int tipo)
{
    return LeggiRecapitiEsterni(provider, books, book, row, tipo).Righe.size() > 1;
}

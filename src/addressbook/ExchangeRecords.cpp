/*
 * Moves contacts between the address-book tables and TArContattiEle records in both directions,
 * and turns exchange files into text. On the way out, a stored contact or a row of an external
 * book fills a record and, beside it, a flat list of its addresses. On the way in, a batch of
 * records is copied, cut to column widths and rendered as SQL rows, then weighed against the
 * server's limit, given IDs, written in one transaction and matched with received messages.
 * textColumns drives loading and cutting, recapitiOrder cutting and storing, so a change to either
 * reaches more than one routine.
 */
#include "ExchangeRecords.h"

#include "ExtBookProvider.h"
#include "ItalianDates.h"
#include "MessageStore.h"
#include "MultiRowInsert.h"
#include "MySqlLayer.h"
#include "Recapiti.h"
#include "RubricaEditing.h"
#include "StatementSize.h"
#include "SharedHelpers.h"
#include "BXConvCP.h"
#include "WholeFile.h"
#include "Win1252.h"

#include <algorithm>

namespace {

using orv::chars::trim;

// A stored value that ParseSqlDate does not accept becomes an empty string, so an export carries
// no date instead of a wrong one.
AnsiString italianDate(const AnsiString& stored)
{
    TDateTime d = 0;
    return ParseSqlDate(stored, d) ? orv::itdate::FormatDateTime("dd-mm-yyyy", d) : AnsiString();
}

// The record's list for a stored address of kind `tipo` on side `company`; null for a pager or an
// unknown kind.
TVLArrayString* listFor(TArContattiEle& rec, int tipo, bool company)
{
    // A person's own office and home numbers share Telefoni, so the record no longer tells them
    // apart; the kind survives only in the flat address list. Abitazione ignores `company`, which
    // is why companyListFor handles that kind itself.
    switch (tipo) {
    case TipoRecapito::Ufficio: return company ? &rec.TelefoniSoc : &rec.Telefoni;
    case TipoRecapito::Fax: return company ? &rec.FaxSoc : &rec.Fax;
    case TipoRecapito::Cellulare: return company ? &rec.CellulariSoc : &rec.Cellulari;
    case TipoRecapito::Abitazione: return &rec.Telefoni;
    case TipoRecapito::EMail: return company ? &rec.EMailSoc : &rec.EMail;
    case TipoRecapito::Web: return company ? &rec.WebSoc : &rec.Web;
    default: return nullptr;
    }
}

// The company's addresses that a person using them is given: phones of both kinds together.
TVLArrayString* companyListFor(TArContattiEle& rec, int tipo)
{
    return tipo == TipoRecapito::Abitazione ? &rec.TelefoniSoc : tipo == TipoRecapito::CercaPersone ? nullptr
                                                                                                  : listFor(rec, tipo, true);
}

// What the text columns of Contatti and Recapiti hold (sql/schema.sql): a VARCHAR(n) n bytes (latin1,
// one byte a character), a TEXT 65,535.
constexpr std::size_t textColumnBytes = 65535;

// The Contatti columns an exchange record takes as they are stored, with what each holds.
struct TextColumn {
    // A pointer to member lets one loop read or cut the field in whichever record it is given.
    AnsiString TArContattiEle::*field;
    const char* column;
    std::size_t width;
};
// Nome must stay the first entry: StoreImportedContatti takes the width for a substitute name from
// textColumns[0]. Alias, the dates, Sesso and UsaEmailDitta are absent because they need
// conversion and are handled one by one. A column added here is loaded and cut, but is stored only
// once the INSERT head and the row text in StoreImportedContatti name it too.
constexpr TextColumn textColumns[] = {
    {&TArContattiEle::Nome, "Nome", 200},
    {&TArContattiEle::Prefisso, "Prefisso", 50},
    {&TArContattiEle::Titolo, "Titolo", 50},
    {&TArContattiEle::RagSoc, "RagSoc", 200},
    {&TArContattiEle::PrimoNome, "PrimoNome", 100},
    {&TArContattiEle::SecondoNome, "SecondoNome", 100},
    {&TArContattiEle::Iniziali, "Iniziali", 20},
    {&TArContattiEle::Suffisso, "Suffisso", 50},
    {&TArContattiEle::Via, "Via", 200},
    {&TArContattiEle::CAP, "CAP", 20},
    {&TArContattiEle::Localita, "Localita", 100},
    {&TArContattiEle::Provincia, "Provincia", 50},
    {&TArContattiEle::Nazione, "Nazione", 100},
    {&TArContattiEle::NomeSocieta, "NomeSocieta", 200},
    {&TArContattiEle::ViaSoc, "ViaSoc", 200},
    {&TArContattiEle::CAPSoc, "CAPSoc", 20},
    {&TArContattiEle::LocalitaSoc, "LocalitaSoc", 100},
    {&TArContattiEle::ProvinciaSoc, "ProvinciaSoc", 50},
    {&TArContattiEle::NazioneSoc, "NazioneSoc", 100},
    {&TArContattiEle::Dipartimento, "Dipartimento", 100},
    {&TArContattiEle::Ufficio, "Ufficio", 100},
    {&TArContattiEle::Posizione, "Posizione", 100},
    {&TArContattiEle::Professione, "Professione", 100},
    {&TArContattiEle::Note, "Note", textColumnBytes},
    {&TArContattiEle::Coniuge, "Coniuge", 100},
    {&TArContattiEle::Figli, "Figli", textColumnBytes},
};
// Limits the joined text of all aliases as well as each single one.
constexpr std::size_t aliasBytes = 255;        // Contatti.Alias
constexpr std::size_t dateBytes = 10;          // Contatti.Compleanno, Anniversario
constexpr std::size_t recapitoBytes = 255;     // Recapiti.Recapito

// The record's lists of delivery addresses, in the order they are stored.
struct Lista {
    TVLArrayString TArContattiEle::*field;
    char side;
    int tipo;
};
// The kind is fixed by the list: whatever stands in Telefoni is stored as Abitazione and whatever
// stands in TelefoniSoc as Ufficio. The pager has no entry, being a single text and not a list; it
// is cut and stored separately.
constexpr Lista recapitiOrder[] = {
    {&TArContattiEle::Telefoni, LatoProprio, TipoRecapito::Abitazione},
    {&TArContattiEle::TelefoniSoc, LatoSocieta, TipoRecapito::Ufficio},
    {&TArContattiEle::Fax, LatoProprio, TipoRecapito::Fax},
    {&TArContattiEle::FaxSoc, LatoSocieta, TipoRecapito::Fax},
    {&TArContattiEle::EMail, LatoProprio, TipoRecapito::EMail},
    {&TArContattiEle::EMailSoc, LatoSocieta, TipoRecapito::EMail},
    {&TArContattiEle::Web, LatoProprio, TipoRecapito::Web},
    {&TArContattiEle::WebSoc, LatoSocieta, TipoRecapito::Web},
    {&TArContattiEle::Cellulari, LatoProprio, TipoRecapito::Cellulare},
    {&TArContattiEle::CellulariSoc, LatoSocieta, TipoRecapito::Cellulare},
};

// Relies on Ufficio being the lowest and Web the highest kind. Callers use it to drop rows whose
// kind the record has no place for.
bool knownTipo(int tipo)
{
    return tipo >= TipoRecapito::Ufficio && tipo <= TipoRecapito::Web;
}

AnsiString firstText(const TArRecapito& list)
{
    return list.empty() ? AnsiString() : list.front().Recapito;
}

TVLArrayString texts(const TArRecapito& list)
{
    TVLArrayString out;
    out.reserve(list.size());
    for (const TRecapito& r : list)
        out.push_back(r.Recapito);
    return out;
}

// The separator is added only once there is text before it, so empty items at the start leave no
// trace: "", "a", "b" joined with " - " gives "a - b".
AnsiString joined(const TVLArrayString& items, std::string_view separator)
{
    AnsiString out;
    for (const AnsiString& s : items) {
        if (!out.empty())
            out += separator;
        out += s;
    }
    return out;
}

} // namespace

// Works in three steps: the Contatti row, the contact's own Recapiti, then the company's name and
// addresses. The contact's kind is read early because each later step may end the routine, and the
// record is already complete for that case.
std::optional<char> LoadContattoExp(TMySQLClient* conn, std::int32_t id, TArContattiEle& rec, TArExpRecapiti& recapiti)
{
    const auto res = BXMySQLQuery(conn, "SELECT * FROM Contatti WHERE ID = " + sqlInt(id), KeepResult::Yes);
    // Both outputs are still untouched here, so a caller that gets nothing keeps what it had in
    // them.
    if (!res || res->rowCount() != 1)
        return std::nullopt;
    ClearContattoEle(rec);
    recapiti.clear();
    rec.ID = id;
    const char kind = FieldAsChar(res, "TipoContatto");
    for (const TextColumn& c : textColumns)
        rec.*c.field = FieldAsString(res, c.column);
    // The column holds the aliases already joined, and they are not split again: an import of "a"
    // and "b" comes back as the single alias "a - b".
    if (AnsiString alias = FieldAsString(res, "Alias"); !alias.empty())
        rec.Alias = {std::move(alias)};
    // Read before the addresses because their sort order depends on it.
    rec.UsaEmailDitta = FieldAsChar(res, "UsaEmailDitta") == 'S';
    rec.Sesso = FieldAsChar(res, "Sesso");
    rec.Compleanno = italianDate(FieldAsString(res, "Compleanno"));
    rec.Anniversario = italianDate(FieldAsString(res, "Anniversario"));
    const int company = FieldAsInteger(res, "IDSocieta");

    // Within a kind, Predefinito puts the main address ('1') ahead of the others ('3'), and
    // ID_AUTO keeps the order of insertion. When the company's shared addresses are not used, the
    // descending TipoContatto first groups the contact's own rows by side, 'X' before ' '.
    const auto own = BXMySQLQuery(conn,
                                  "SELECT TipoContatto, Tipo, Recapito FROM Recapiti WHERE IDContatto = " + sqlInt(id) +
                                      " ORDER BY Tipo" + (rec.UsaEmailDitta ? "" : ", TipoContatto DESC") +
                                      ", Predefinito, ID_AUTO",
                                  KeepResult::Yes);
    // A query without a result counts as a contact without addresses; the rest of the record is
    // still returned.
    for (; own && !own->eof(); own->next()) {
        const int tipo = FieldAsInteger(own, "Tipo");
        if (!knownTipo(tipo))
            continue;
        const bool companySide = FieldAsChar(own, "TipoContatto") != LatoProprio;
        AnsiString text = FieldAsString(own, "Recapito");
        // The pager must be taken out before listFor, which returns null for it and is
        // dereferenced unchecked. With several pager rows the last one stays in the record, while
        // the flat list gets them all.
        if (tipo == TipoRecapito::CercaPersone)
            rec.CercaPersone = text;
        else
            listFor(rec, tipo, companySide)->push_back(text);
        recapiti.push_back({companySide ? LatoSocieta : LatoProprio, tipo, std::move(text)});
    }

    if (company < 1)
        return kind;
    const auto firm = BXMySQLQuery(conn, "SELECT Nome FROM Contatti WHERE ID = " + sqlInt(company), KeepResult::Yes);
    // A company deleted under the person: the person is still exported, without the company's data.
    if (!firm || firm->rowCount() != 1)
        return kind;
    // Replaces the company name read from the person's own row, so a renamed company is exported
    // under its current name.
    rec.NomeSocieta = FieldAsString(firm, "Nome");
    if (!rec.UsaEmailDitta)
        return kind;

    // The company's rows are read whatever their own side is, since for the person they all count
    // as company addresses.
    const auto shared = BXMySQLQuery(conn,
                                     "SELECT Tipo, Recapito FROM Recapiti WHERE IDContatto = " + sqlInt(company) +
                                         " ORDER BY Tipo, Predefinito, ID_AUTO",
                                     KeepResult::Yes);
    // Collected apart first, because the company's addresses must precede the person's and still
    // keep their own order.
    TArExpRecapiti front;
    TArContattiEle companyLists;
    for (; shared && !shared->eof(); shared->next()) {
        const int tipo = FieldAsInteger(shared, "Tipo");
        if (!knownTipo(tipo))
            continue;
        AnsiString text = FieldAsString(shared, "Recapito");
        // A company pager has no list and is left out of the record, but the flat list below still
        // receives it.
        if (TVLArrayString* list = companyListFor(companyLists, tipo))
            list->push_back(text);
        front.push_back({LatoSocieta, tipo, std::move(text)});
    }
    recapiti.insert(recapiti.begin(), front.begin(), front.end());
    // Only the company-side lists change. With c1 and c2 from the company and p1 already in
    // EMailSoc, the result is c1, c2, p1.
    for (auto field : {&TArContattiEle::TelefoniSoc, &TArContattiEle::FaxSoc, &TArContattiEle::CellulariSoc,
                       &TArContattiEle::EMailSoc, &TArContattiEle::WebSoc}) {
        TVLArrayString& mine = rec.*field;
        const TVLArrayString& theirs = companyLists.*field;
        mine.insert(mine.begin(), theirs.begin(), theirs.end());
    }
    return kind;
}

// Fills the same two outputs as LoadContattoExp, but through the provider and without the
// database. The single-valued fields take the first entry of their list; phones, e-mails, faxes
// and mobiles are taken whole.
void LoadExtContattoExp(int book, TArExtRub* books, int row, TArExpRecapiti& recapiti, TArContattiEle& rec)
{
    ClearContattoEle(rec);
    recapiti.clear();
    ExtBookProvider* provider = GetExtBookProvider();
    if (!provider)
        throw EOrvanto(RubricheEsterneNonDisponibili);
    // Read ahead of the try block because the handler needs the name for its message.
    const AnsiString name = provider->NomeRubrica(books, book);
    try {
        // Must come before the reads below, which all work on the book's current row.
        provider->ExtRubGotoRow(books, book, row);
        rec.Nome = provider->ExtRubNome(books, book);
        rec.NomeSocieta = provider->ExtRubNomeSocieta(books, book);
        rec.UsaEmailDitta = provider->ExtRubUsaEmailDitta(books, book);
        // The last argument asks for postal addresses on one line, as Via and ViaSoc are single
        // text fields.
        const TExtRubRecapiti lists = provider->ReadExtRubRecapiti(books, book, false);
        if (!lists[ListaExtRub::Alias].empty())
            rec.Alias = {firstText(lists[ListaExtRub::Alias])};
        rec.Titolo = firstText(lists[ListaExtRub::Titolo]);
        rec.Via = firstText(lists[ListaExtRub::Via]);
        rec.Localita = firstText(lists[ListaExtRub::Localita]);
        rec.Nazione = firstText(lists[ListaExtRub::Nazione]);
        rec.ViaSoc = firstText(lists[ListaExtRub::ViaSoc]);
        rec.LocalitaSoc = firstText(lists[ListaExtRub::LocalitaSoc]);
        rec.NazioneSoc = firstText(lists[ListaExtRub::NazioneSoc]);

        struct Mapping {
            int list;
            TVLArrayString TArContattiEle::*field;
            char side;
            int tipo;
        };
        // Both phone lists are reported as Abitazione, so only the side tells a private number
        // from a company one. The order of the entries is the order of the flat list.
        static constexpr Mapping mappings[] = {
            {ListaExtRub::Telefoni, &TArContattiEle::Telefoni, LatoProprio, TipoRecapito::Abitazione},
            {ListaExtRub::EMail, &TArContattiEle::EMail, LatoProprio, TipoRecapito::EMail},
            {ListaExtRub::Fax, &TArContattiEle::Fax, LatoProprio, TipoRecapito::Fax},
            {ListaExtRub::Cellulari, &TArContattiEle::Cellulari, LatoProprio, TipoRecapito::Cellulare},
            {ListaExtRub::TelefoniSoc, &TArContattiEle::TelefoniSoc, LatoSocieta, TipoRecapito::Abitazione},
            {ListaExtRub::EMailSoc, &TArContattiEle::EMailSoc, LatoSocieta, TipoRecapito::EMail},
            {ListaExtRub::FaxSoc, &TArContattiEle::FaxSoc, LatoSocieta, TipoRecapito::Fax},
            {ListaExtRub::CellulariSoc, &TArContattiEle::CellulariSoc, LatoSocieta, TipoRecapito::Cellulare},
        };
        for (const Mapping& m : mappings) {
            // The record's list and the flat list are filled from the same source, so they hold
            // the same texts in the same order.
            const TArRecapito& list = lists[static_cast<std::size_t>(m.list)];
            rec.*m.field = texts(list);
            for (const TRecapito& r : list)
                recapiti.push_back({m.side, m.tipo, r.Recapito});
        }
    } catch (const std::exception& e) {
        throw EOrvanto("Rubrica esterna \"" + name + "\":\r\n" + e.what());
    }
}

// Runs a batch of one. front() is valid because a batch that is not empty yields one ID per
// record, 0 included.
std::int32_t StoreImportedContatto(TMySQLClient* conn, const TArContattiEle& rec, char kind, std::int32_t bookID,
                                   std::int32_t& firstID, std::int32_t groupID)
{
    return StoreImportedContatti(conn, {{&rec, groupID}}, kind, bookID, firstID).front();
}

// Works in stages whose order matters: prepare and weigh all rows, draw the IDs, write under
// locks, then re-point messages. Nothing is drawn or locked until it is known how many records can
// be stored.
std::vector<std::int32_t> StoreImportedContatti(TMySQLClient* conn, const std::vector<TContattoDaImportare>& batch,
                                                char kind, std::int32_t bookID, std::int32_t& firstID,
                                                std::vector<std::size_t>* accorciati)
{
    // The column order here and the order of the values in Prepared::Middle must change together.
    static constexpr std::string_view contattiHead =
        "INSERT INTO Contatti (ID, IDRubrica, IDGruppo, TipoContatto, Prefisso, Titolo, RagSoc, "
        "PrimoNome, SecondoNome, Iniziali, Suffisso, Alias, MostraComeTipo, Nome, Note, Coniuge, "
        "Figli, Sesso, Compleanno, Anniversario, Via, CAP, Localita, Provincia, Nazione, ViaSoc, "
        "CAPSoc, LocalitaSoc, ProvinciaSoc, NazioneSoc, UsaEmailDitta, IDSocieta, NomeSocieta, "
        "Dipartimento, Ufficio, Posizione, Professione, IDImportazione) VALUES ";
    static constexpr std::string_view recapitiHead =
        "INSERT INTO Recapiti (IDContatto, TipoContatto, Tipo, Recapito, Predefinito, Note) VALUES ";
    // Room for the two IDs a row gets once they are drawn.
    static constexpr std::size_t idRoom = 2 * 11;

    // Each record as it will be stored: its values cut to their columns, its row without the IDs.
    struct Prepared {
        // A copy, since the caller's record is const and the tax code and the cutting change it.
        TArContattiEle Rec;
        AnsiString Name;
        AnsiString Middle;                      // the Contatti row from IDRubrica to Professione
        std::vector<AnsiString> Recapiti;       // the Recapiti rows from TipoContatto on
        std::size_t Largest = 0;                // its largest row, IDs included
        bool Fits = true;
    };
    // Returns before anything is drawn, leaving firstID as it was.
    if (batch.empty())
        return {};
    std::vector<Prepared> prepared;
    prepared.reserve(batch.size());
    std::size_t largest = 0;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        Prepared p;
        p.Rec = *batch[i].Rec;
        TArContattiEle& rec = p.Rec;
        // The tax code has no column of its own in the INSERT, so it goes into the notes. This
        // happens before the cutting so that the added line counts towards the width of Note.
        if (const AnsiString tax = trim(rec.CodiceFiscale); !tax.empty()) {
            if (!rec.Note.empty())
                rec.Note += "\r\n";
            rec.Note += "Codice fiscale/Partita IVA: " + tax;
        }
        // The call must stand first in the condition: the record has to be cut even when the
        // caller passes no `accorciati`.
        if (BoundImportedContatto(rec) && accorciati)
            accorciati->push_back(i);
        // A contact without a name is stored under its first private e-mail address. An address
        // may have 255 bytes and Nome only 200, hence the second cut.
        p.Name = rec.Nome;
        if (trim(p.Name).empty() && !rec.EMail.empty())
            p.Name = rec.EMail.front().substr(0, textColumns[0].width);
        AnsiString alias = joined(rec.Alias, " - ");
        // The smaller of the two sizes is used because resize would otherwise pad a short alias up
        // to 255 bytes. Two aliases of 200 bytes join to 403 and are cut here.
        alias.resize(std::min(alias.size(), aliasBytes));

        // Begins and ends with a comma because the new ID goes in front and the import's ID
        // behind. The two fixed zeros are MostraComeTipo and IDSocieta: an imported contact keeps
        // its company only as text, without a link.
        p.Middle = ", " + sqlInt(bookID) + ", " + sqlInt(batch[i].IDGruppo) + ", " + sqlLetter(kind) + ", " +
                   sqlText(rec.Prefisso) + ", " + sqlText(rec.Titolo) + ", " + sqlText(rec.RagSoc) + ", " +
                   sqlText(rec.PrimoNome) + ", " + sqlText(rec.SecondoNome) + ", " + sqlText(rec.Iniziali) + ", " +
                   sqlText(rec.Suffisso) + ", " + sqlText(alias) + ", 0, " + sqlText(p.Name) + ", " +
                   sqlText(rec.Note) + ", " + sqlText(rec.Coniuge) + ", " + sqlText(rec.Figli) + ", " +
                   sqlLetter(rec.Sesso) + ", " + sqlText(rec.Compleanno) + ", " + sqlText(rec.Anniversario) + ", " +
                   sqlText(rec.Via) + ", " + sqlText(rec.CAP) + ", " + sqlText(rec.Localita) + ", " +
                   sqlText(rec.Provincia) + ", " + sqlText(rec.Nazione) + ", " + sqlText(rec.ViaSoc) + ", " +
                   sqlText(rec.CAPSoc) + ", " + sqlText(rec.LocalitaSoc) + ", " + sqlText(rec.ProvinciaSoc) + ", " +
                   sqlText(rec.NazioneSoc) + ", " + sqlFlag(rec.UsaEmailDitta) + ", 0, " + sqlText(rec.NomeSocieta) +
                   ", " + sqlText(rec.Dipartimento) + ", " + sqlText(rec.Ufficio) + ", " + sqlText(rec.Posizione) +
                   ", " + sqlText(rec.Professione) + ", ";
        // Weighs the row as a statement of its own, with its head. The 2 stands for the
        // parentheses, and idRoom leaves 11 characters for each ID, the length of -2147483648.
        p.Largest = contattiHead.size() + p.Middle.size() + idRoom + 2;

        // Leaves out the opening parenthesis and the contact's ID, which are put in front when the
        // row is written.
        const auto insert = [&p](char side, int tipo, const AnsiString& text, char predefinito) {
            p.Recapiti.push_back(", " + sqlLetter(side) + ", " + sqlInt(tipo) + ", " + sqlText(text) + ", " +
                                 sqlLetter(predefinito) + ", '')");
            // The maximum and not the sum, since in the worst case every row travels as a separate
            // statement.
            p.Largest = std::max(p.Largest, recapitiHead.size() + p.Recapiti.back().size() + idRoom);
        };
        for (const Lista& l : recapitiOrder) {
            // The main address is the first one actually stored, not the first in the list: "",
            // "a", "b" stores "a" with '1' and "b" with '3'.
            bool firstValue = true;
            for (const AnsiString& value : rec.*l.field) {
                // A blank value is no address: stored, it would show as an empty line and match every
                // message without sender.
                if (trim(value).empty())
                    continue;
                insert(l.side, l.tipo, value, firstValue ? '1' : '3');
                firstValue = false;
            }
        }
        // The pager is always written on the company side; LoadContattoExp finds it again by its
        // kind, whatever the side.
        if (!trim(rec.CercaPersone).empty())
            insert(LatoSocieta, TipoRecapito::CercaPersone, rec.CercaPersone, '1');
        largest = std::max(largest, p.Largest);
        prepared.push_back(std::move(p));
    }

    // One look at the server's limit for the whole batch: the usual case, where the fullest
    // statement fits. Otherwise each record is weighed alone, one that cannot fit is not stored
    // (its ID stays 0), and every row goes as a statement of its own.
    std::size_t statementBytes = TMultiRowInsert::defaultStatementBytes;
    // The sum allows for a statement of the default size with the batch's largest row on top.
    if (!FitsOneStatement(conn, statementBytes + largest)) {
        statementBytes = 0;
        for (Prepared& p : prepared)
            p.Fits = FitsOneStatement(conn, p.Largest);
    }
    // Only records that will be stored are counted, so the range drawn has no unused IDs at its
    // end.
    const auto storing = static_cast<int>(std::count_if(prepared.begin(), prepared.end(),
                                                         [](const Prepared& p) { return p.Fits; }));
    std::vector<std::int32_t> ids(batch.size(), 0);
    // With nothing to store, neither the counter nor firstID changes.
    if (storing == 0)
        return ids;

    // The counter takes a table lock, which would commit an open transaction: drawn first.
    const std::int32_t first = NextCounterRange(conn, "LastID_Contatti", storing);
    // Later batches of the same command keep the first value: if the first batch starts at 501 and
    // the next at 601, both are stored with IDImportazione 501.
    if (firstID < 1)
        firstID = first;

    // The book and the groups the batch goes into are held (shared) while it is written: a deletion
    // of one of them on another workstation waits for the batch and then finds it not empty, or
    // goes first and the batch is not written (ERigaEliminata).
    std::vector<std::int32_t> groups;
    for (const TContattoDaImportare& c : batch)
        if (c.IDGruppo > 0)
            groups.push_back(c.IDGruppo);
    // Sorted because unique removes only neighbouring duplicates.
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    // The body may run more than once, so the transaction, the row buffers and the running ID are
    // created inside it. Each run gives every record the same ID again, and ids is simply
    // overwritten with equal values.
    RepeatRefusedChange(conn, [&] {
        TMySQLTransaction transaction(conn);
        // The locks come before the first row, so a book or group already deleted stops the batch
        // with nothing written.
        BloccaRiga(conn, TRigaRubrica::Rubrica, bookID, TRowLock::Shared);
        if (!groups.empty())
            BloccaRighe(conn, TRigaRubrica::Gruppo, groups, TRowLock::Shared);
        // The 8 characters cut off are " VALUES ", which the full head includes only for the
        // weighing; both heads must go on ending that way.
        TMultiRowInsert contatti(conn, contattiHead.substr(0, contattiHead.size() - 8), statementBytes);
        TMultiRowInsert recapiti(conn, recapitiHead.substr(0, recapitiHead.size() - 8), statementBytes);
        std::int32_t next = first;
        for (std::size_t i = 0; i < prepared.size(); ++i) {
            const Prepared& p = prepared[i];
            // Skips before the ID is taken. With first at 500 and the second of three records too
            // large, the IDs are 500, 0 and 501.
            if (!p.Fits)
                continue;
            const std::int32_t id = next++;
            contatti.add("(" + sqlInt(id) + p.Middle + sqlInt(firstID) + ")");
            for (const AnsiString& row : p.Recapiti)
                recapiti.add("(" + sqlInt(id) + row);
            ids[i] = id;
        }
        // Both flushes must precede the commit, so that the last rows belong to the same
        // transaction.
        contatti.flush();
        recapiti.flush();
        transaction.Commit();
    });

    // Received messages from the new contacts' private addresses: one look per kind for the whole
    // batch, and the updates, in the order of the records, only for a kind that found any.
    for (const auto& [field, tipo] : {std::pair{&TArContattiEle::EMail, TipoRecapito::EMail},
                                      std::pair{&TArContattiEle::Fax, TipoRecapito::Fax},
                                      std::pair{&TArContattiEle::Cellulari, TipoRecapito::Cellulare}}) {
        // Takes only records that were stored, and blank addresses are left out as they were when
        // storing. The contacts are already committed here, so a failure from now on does not undo
        // them.
        std::vector<AnsiString> addresses;
        for (std::size_t i = 0; i < prepared.size(); ++i)
            if (ids[i] > 0)
                for (const AnsiString& address : prepared[i].Rec.*field)
                    if (!trim(address).empty())
                        addresses.push_back(address);
        if (addresses.empty() || !AnyMsgFromRecapiti(conn, tipo, addresses))
            continue;
        // Uses the stored name, so a contact saved under its e-mail address appears in its
        // messages under that same name.
        for (std::size_t i = 0; i < prepared.size(); ++i)
            if (ids[i] > 0)
                for (const AnsiString& address : prepared[i].Rec.*field)
                    if (!trim(address).empty())
                        UpdateMsgFromEx(conn, TMsgFromExChange::Recapito, prepared[i].Name, address, tipo, ids[i]);
    }
    return ids;
}

// Cuts in place and goes through every field even after the first loss, because the result only
// says that something was cut, not what. The widths are bytes, and with one byte per character a
// cut cannot split a character.
bool BoundImportedContatto(TArContattiEle& rec)
{
    bool cut = false;
    const auto bound = [&cut](AnsiString& value, std::size_t width) {
        if (value.size() > width) {
            value.resize(width);
            cut = true;
        }
    };
    for (const TextColumn& c : textColumns)
        bound(rec.*c.field, c.width);
    bound(rec.Compleanno, dateBytes);
    bound(rec.Anniversario, dateBytes);
    bound(rec.CercaPersone, recapitoBytes);
    for (const Lista& l : recapitiOrder)
        for (AnsiString& value : rec.*l.field)
            bound(value, recapitoBytes);
    // The aliases are stored joined: each is cut to the column, the joined text once more.
    for (AnsiString& alias : rec.Alias)
        bound(alias, aliasBytes);
    // Catches a loss that no single alias shows: two of 130 bytes each pass, but joined they make
    // 263. The aliases are left alone here; the joined text is cut when the row is built.
    if (joined(rec.Alias, " - ").size() > aliasBytes)
        cut = true;
    return cut;
}

// Decodes one character per round and gives up at the first sequence that is not valid. The bytes
// C3 A8 give 3, then 3 * 64 + 40 = 232, which is "è".
bool IsUtf8WithNonAscii(std::string_view bytes) noexcept
{
    bool nonAscii = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        char32_t cp = 0;
        // The smallest value that needs this many bytes. C0 AF decodes to 0x2F, below 0x80, and is
        // refused as overlong.
        char32_t least = 0;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1, cp = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, cp = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, cp = lead & 0x07, least = 0x10000;
        } else {
            // Reached by a continuation byte without a lead and by leads from F8 up.
            return false;
        }
        // The lead itself counts among the bytes left, hence "<=". Windows-1252 text ending in "è"
        // (E8) looks like the start of three bytes with only one present, and is refused here.
        if (bytes.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and what lies past Unicode are no UTF-8 a program writes.
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        nonAscii = true;
        i += extra + 1;
    }
    // Plain ASCII gives false: it reads the same in both encodings and needs no conversion.
    return nonAscii;
}

// Tries the byte-order marks first and judges the content only when there is none.
TExchangeBytes ExchangeFileBytes(std::string bytes)
{
    static constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";
    static constexpr std::string_view utf16LE = "\xFF\xFE";
    static constexpr std::string_view utf16BE = "\xFE\xFF";
    std::string_view view(bytes);
    if (view.starts_with(utf8Mark))
        return {bytes.substr(utf8Mark.size()), true};
    if (view.starts_with(utf16LE) || view.starts_with(utf16BE)) {
        // What spreadsheets save as "Unicode text".
        const bool little = view.starts_with(utf16LE);
        std::u16string wide;
        wide.reserve(view.size() / 2);
        // Starts after the two-byte mark and ignores an odd last byte. FF FE 41 00 and FE FF 00 41
        // both give "A".
        for (std::size_t i = 2; i + 1 < view.size(); i += 2) {
            const auto a = static_cast<unsigned char>(view[i]);
            const auto b = static_cast<unsigned char>(view[i + 1]);
            wide.push_back(static_cast<char16_t>(little ? a | (b << 8) : (a << 8) | b));
        }
        // 65001 is the Windows code page number of UTF-8.
        return {orv::text::FromWideCP(65001, wide), true};
    }
    // Worked out before the return because `view` points into `bytes`, which is moved from there.
    const bool utf8 = IsUtf8WithNonAscii(view);
    return {std::move(bytes), utf8};
}

AnsiString ExchangeFileText(std::string_view bytes)
{
    TExchangeBytes text = ExchangeFileBytes(std::string(bytes));
    // Text not recognised as UTF-8 is passed on byte for byte, already taken as Windows-1252.
    return text.Utf8 ? orv::text::utf8ToWin1252(text.Bytes) : std::move(text.Bytes);
}

std::string ReadExchangeFileBytes(const std::filesystem::path& file, std::uintmax_t maxBytes)
{
    // The path is converted because the messages are Windows-1252 text like the rest of the
    // program's strings.
    const AnsiString shown = "\"" + orv::text::utf8ToWin1252(file.string()) + "\"";
    std::string bytes;
    switch (orv::fileio::readWholeFile(file, static_cast<std::size_t>(maxBytes), bytes)) {
    case orv::fileio::ReadStatus::Read:
        break;
    case orv::fileio::ReadStatus::NotRegular:
    case orv::fileio::ReadStatus::CannotOpen:
        throw EOrvanto("Impossibile leggere il file " + shown + ": non è un file regolare o non esiste.");
    case orv::fileio::ReadStatus::TooLarge:
        // The shift turns bytes into whole megabytes: the default limit is shown as 64.
        throw EOrvanto("Il file " + shown + " supera " + std::to_string(maxBytes >> 20) +
                       " MB: impossibile importarlo.");
    case orv::fileio::ReadStatus::CannotRead:
        throw EOrvanto("Impossibile leggere il file " + shown + ".");
    }
    return bytes;
}

AnsiString ReadExchangeFile(const std::filesystem::path& file, std::uintmax_t maxBytes)
{
    return ExchangeFileText(ReadExchangeFileBytes(file, maxBytes));
}

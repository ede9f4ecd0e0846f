#include "ExchangeRecords.h"

#include "ExtBookProvider.h"
#include "ItalianDates.h"
#include "MessageStore.h"
#include "MultiRowInsert.h"
#include "MySqlLayer.h"
#include "Recapiti.h"
#include "SharedHelpers.h"
#include "BXConvCP.h"
#include "WholeFile.h"
#include "Win1252.h"

namespace {

using orv::chars::trim;

AnsiString italianDate(const AnsiString& stored)
{
    TDateTime d = 0;
    return ParseSqlDate(stored, d) ? orv::itdate::FormatDateTime("dd-mm-yyyy", d) : AnsiString();
}

// The record's list for a stored address of kind `tipo` on side `company`; null for a pager or an
// unknown kind.
TVLArrayString* listFor(TArContattiEle& rec, int tipo, bool company)
{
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

// The Contatti columns an exchange record takes as they are stored.
struct TextColumn {
    AnsiString TArContattiEle::*field;
    const char* column;
};
constexpr TextColumn textColumns[] = {
    {&TArContattiEle::Nome, "Nome"},
    {&TArContattiEle::Prefisso, "Prefisso"},
    {&TArContattiEle::Titolo, "Titolo"},
    {&TArContattiEle::RagSoc, "RagSoc"},
    {&TArContattiEle::PrimoNome, "PrimoNome"},
    {&TArContattiEle::SecondoNome, "SecondoNome"},
    {&TArContattiEle::Iniziali, "Iniziali"},
    {&TArContattiEle::Suffisso, "Suffisso"},
    {&TArContattiEle::Via, "Via"},
    {&TArContattiEle::CAP, "CAP"},
    {&TArContattiEle::Localita, "Localita"},
    {&TArContattiEle::Provincia, "Provincia"},
    {&TArContattiEle::Nazione, "Nazione"},
    {&TArContattiEle::NomeSocieta, "NomeSocieta"},
    {&TArContattiEle::ViaSoc, "ViaSoc"},
    {&TArContattiEle::CAPSoc, "CAPSoc"},
    {&TArContattiEle::LocalitaSoc, "LocalitaSoc"},
    {&TArContattiEle::ProvinciaSoc, "ProvinciaSoc"},
    {&TArContattiEle::NazioneSoc, "NazioneSoc"},
    {&TArContattiEle::Dipartimento, "Dipartimento"},
    {&TArContattiEle::Ufficio, "Ufficio"},
    {&TArContattiEle::Posizione, "Posizione"},
    {&TArContattiEle::Professione, "Professione"},
    {&TArContattiEle::Note, "Note"},
    {&TArContattiEle::Coniuge, "Coniuge"},
    {&TArContattiEle::Figli, "Figli"},
};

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

std::optional<char> LoadContattoExp(TMySQLClient* conn, std::int32_t id, TArContattiEle& rec, TArExpRecapiti& recapiti)
{
    const auto res = BXMySQLQuery(conn, "SELECT * FROM Contatti WHERE ID = " + sqlInt(id), KeepResult::Yes);
    if (!res || res->rowCount() != 1)
        return std::nullopt;
    ClearContattoEle(rec);
    recapiti.clear();
    rec.ID = id;
    const char kind = FieldAsChar(res, "TipoContatto");
    for (const auto& [field, column] : textColumns)
        rec.*field = FieldAsString(res, column);
    if (AnsiString alias = FieldAsString(res, "Alias"); !alias.empty())
        rec.Alias = {std::move(alias)};
    rec.UsaEmailDitta = FieldAsChar(res, "UsaEmailDitta") == 'S';
    rec.Sesso = FieldAsChar(res, "Sesso");
    rec.Compleanno = italianDate(FieldAsString(res, "Compleanno"));
    rec.Anniversario = italianDate(FieldAsString(res, "Anniversario"));
    const int company = FieldAsInteger(res, "IDSocieta");

    const auto own = BXMySQLQuery(conn,
                                  "SELECT TipoContatto, Tipo, Recapito FROM Recapiti WHERE IDContatto = " + sqlInt(id) +
                                      " ORDER BY Tipo" + (rec.UsaEmailDitta ? "" : ", TipoContatto DESC") +
                                      ", Predefinito, ID_AUTO",
                                  KeepResult::Yes);
    for (; own && !own->eof(); own->next()) {
        const int tipo = FieldAsInteger(own, "Tipo");
        if (!knownTipo(tipo))
            continue;
        const bool companySide = FieldAsChar(own, "TipoContatto") != LatoProprio;
        AnsiString text = FieldAsString(own, "Recapito");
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
    rec.NomeSocieta = FieldAsString(firm, "Nome");
    if (!rec.UsaEmailDitta)
        return kind;

    const auto shared = BXMySQLQuery(conn,
                                     "SELECT Tipo, Recapito FROM Recapiti WHERE IDContatto = " + sqlInt(company) +
                                         " ORDER BY Tipo, Predefinito, ID_AUTO",
                                     KeepResult::Yes);
    TArExpRecapiti front;
    TArContattiEle companyLists;
    for (; shared && !shared->eof(); shared->next()) {
        const int tipo = FieldAsInteger(shared, "Tipo");
        if (!knownTipo(tipo))
            continue;
        AnsiString text = FieldAsString(shared, "Recapito");
        if (TVLArrayString* list = companyListFor(companyLists, tipo))
            list->push_back(text);
        front.push_back({LatoSocieta, tipo, std::move(text)});
    }
    recapiti.insert(recapiti.begin(), front.begin(), front.end());
    for (auto field : {&TArContattiEle::TelefoniSoc, &TArContattiEle::FaxSoc, &TArContattiEle::CellulariSoc,
                       &TArContattiEle::EMailSoc, &TArContattiEle::WebSoc}) {
        TVLArrayString& mine = rec.*field;
        const TVLArrayString& theirs = companyLists.*field;
        mine.insert(mine.begin(), theirs.begin(), theirs.end());
    }
    return kind;
}

void LoadExtContattoExp(int book, TArExtRub* books, int row, TArExpRecapiti& recapiti, TArContattiEle& rec)
{
    ClearContattoEle(rec);
    recapiti.clear();
    ExtBookProvider* provider = GetExtBookProvider();
    if (!provider)
        throw EOrvanto(RubricheEsterneNonDisponibili);
    const AnsiString name = provider->NomeRubrica(books, book);
    try {
        provider->ExtRubGotoRow(books, book, row);
        rec.Nome = provider->ExtRubNome(books, book);
        rec.NomeSocieta = provider->ExtRubNomeSocieta(books, book);
        rec.UsaEmailDitta = provider->ExtRubUsaEmailDitta(books, book);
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
            const TArRecapito& list = lists[static_cast<std::size_t>(m.list)];
            rec.*m.field = texts(list);
            for (const TRecapito& r : list)
                recapiti.push_back({m.side, m.tipo, r.Recapito});
        }
    } catch (const std::exception& e) {
        throw EOrvanto("Rubrica esterna \"" + name + "\":\r\n" + e.what());
    }
}

std::int32_t StoreImportedContatto(TMySQLClient* conn, const TArContattiEle& rec, char kind, std::int32_t bookID,
                                   std::int32_t& firstID, std::int32_t groupID)
{
    return StoreImportedContatti(conn, {{&rec, groupID}}, kind, bookID, firstID).front();
}

std::vector<std::int32_t> StoreImportedContatti(TMySQLClient* conn, const std::vector<TContattoDaImportare>& batch,
                                                char kind, std::int32_t bookID, std::int32_t& firstID)
{
    std::vector<std::int32_t> ids;
    if (batch.empty())
        return ids;
    // The counter takes a table lock, which would commit an open transaction: drawn first.
    const std::int32_t first = NextCounterRange(conn, "LastID_Contatti", static_cast<int>(batch.size()));
    if (firstID < 1)
        firstID = first;
    std::vector<AnsiString> names;
    ids.reserve(batch.size());
    names.reserve(batch.size());

    TMySQLTransaction transaction(conn);
    TMultiRowInsert contatti(conn,
                             "INSERT INTO Contatti (ID, IDRubrica, IDGruppo, TipoContatto, Prefisso, Titolo, RagSoc, "
                             "PrimoNome, SecondoNome, Iniziali, Suffisso, Alias, MostraComeTipo, Nome, Note, Coniuge, "
                             "Figli, Sesso, Compleanno, Anniversario, Via, CAP, Localita, Provincia, Nazione, ViaSoc, "
                             "CAPSoc, LocalitaSoc, ProvinciaSoc, NazioneSoc, UsaEmailDitta, IDSocieta, NomeSocieta, "
                             "Dipartimento, Ufficio, Posizione, Professione, IDImportazione)");
    TMultiRowInsert recapiti(conn, "INSERT INTO Recapiti (IDContatto, TipoContatto, Tipo, Recapito, Predefinito, Note)");
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const TArContattiEle& rec = *batch[i].Rec;
        const std::int32_t id = first + static_cast<std::int32_t>(i);
        AnsiString note = rec.Note;
        if (const AnsiString tax = trim(rec.CodiceFiscale); !tax.empty()) {
            if (!note.empty())
                note += "\r\n";
            note += "Codice fiscale/Partita IVA: " + tax;
        }
        AnsiString name = rec.Nome;
        if (trim(name).empty() && !rec.EMail.empty())
            name = rec.EMail.front();

        contatti.add("(" + sqlInt(id) + ", " + sqlInt(bookID) + ", " + sqlInt(batch[i].IDGruppo) + ", " +
                     sqlLetter(kind) + ", " + sqlText(rec.Prefisso) + ", " + sqlText(rec.Titolo) + ", " +
                     sqlText(rec.RagSoc) + ", " + sqlText(rec.PrimoNome) + ", " + sqlText(rec.SecondoNome) + ", " +
                     sqlText(rec.Iniziali) + ", " + sqlText(rec.Suffisso) + ", " + sqlText(joined(rec.Alias, " - ")) +
                     ", 0, " + sqlText(name) + ", " + sqlText(note) + ", " + sqlText(rec.Coniuge) + ", " +
                     sqlText(rec.Figli) + ", " + sqlLetter(rec.Sesso) + ", " + sqlText(rec.Compleanno) + ", " +
                     sqlText(rec.Anniversario) + ", " + sqlText(rec.Via) + ", " + sqlText(rec.CAP) + ", " +
                     sqlText(rec.Localita) + ", " + sqlText(rec.Provincia) + ", " + sqlText(rec.Nazione) + ", " +
                     sqlText(rec.ViaSoc) + ", " + sqlText(rec.CAPSoc) + ", " + sqlText(rec.LocalitaSoc) + ", " +
                     sqlText(rec.ProvinciaSoc) + ", " + sqlText(rec.NazioneSoc) + ", " + sqlFlag(rec.UsaEmailDitta) +
                     ", 0, " + sqlText(rec.NomeSocieta) + ", " + sqlText(rec.Dipartimento) + ", " +
                     sqlText(rec.Ufficio) + ", " + sqlText(rec.Posizione) + ", " + sqlText(rec.Professione) + ", " +
                     sqlInt(firstID) + ")");

        const auto insert = [&](char side, int tipo, const AnsiString& text, char predefinito) {
            recapiti.add("(" + sqlInt(id) + ", " + sqlLetter(side) + ", " + sqlInt(tipo) + ", " + sqlText(text) +
                         ", " + sqlLetter(predefinito) + ", '')");
        };
        struct Lista {
            TVLArrayString TArContattiEle::*field;
            char side;
            int tipo;
        };
        static constexpr Lista order[] = {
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
        for (const Lista& l : order) {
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
        if (!trim(rec.CercaPersone).empty())
            insert(LatoSocieta, TipoRecapito::CercaPersone, rec.CercaPersone, '1');
        ids.push_back(id);
        names.push_back(std::move(name));
    }
    contatti.flush();
    recapiti.flush();
    transaction.Commit();

    // Received messages from the new contacts' private addresses: one look per kind for the whole
    // batch, and the updates, in the order of the records, only for a kind that found any.
    for (const auto& [field, tipo] : {std::pair{&TArContattiEle::EMail, TipoRecapito::EMail},
                                      std::pair{&TArContattiEle::Fax, TipoRecapito::Fax},
                                      std::pair{&TArContattiEle::Cellulari, TipoRecapito::Cellulare}}) {
        std::vector<AnsiString> addresses;
        for (const TContattoDaImportare& item : batch)
            for (const AnsiString& address : (*item.Rec).*field)
                if (!trim(address).empty())
                    addresses.push_back(address);
        if (addresses.empty() || !AnyMsgFromRecapiti(conn, tipo, addresses))
            continue;
        for (std::size_t i = 0; i < batch.size(); ++i)
            for (const AnsiString& address : (*batch[i].Rec).*field)
                if (!trim(address).empty())
                    UpdateMsgFromEx(conn, TMsgFromExChange::Recapito, names[i], address, tipo, ids[i]);
    }
    return ids;
}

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
        char32_t least = 0;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1, cp = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, cp = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, cp = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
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
    return nonAscii;
}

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
        for (std::size_t i = 2; i + 1 < view.size(); i += 2) {
            const auto a = static_cast<unsigned char>(view[i]);
            const auto b = static_cast<unsigned char>(view[i + 1]);
            wide.push_back(static_cast<char16_t>(little ? a | (b << 8) : (a << 8) | b));
        }
        return {orv::text::FromWideCP(65001, wide), true};
    }
    const bool utf8 = IsUtf8WithNonAscii(view);
    return {std::move(bytes), utf8};
}

AnsiString ExchangeFileText(std::string_view bytes)
{
    TExchangeBytes text = ExchangeFileBytes(std::string(bytes));
    return text.Utf8 ? orv::text::utf8ToWin1252(text.Bytes) : std::move(text.Bytes);
}

std::string ReadExchangeFileBytes(const std::filesystem::path& file, std::uintmax_t maxBytes)
{
    const AnsiString shown = "\"" + orv::text::utf8ToWin1252(file.string()) + "\"";
    std::string bytes;
    switch (orv::fileio::readWholeFile(file, static_cast<std::size_t>(maxBytes), bytes)) {
    case orv::fileio::ReadStatus::Read:
        break;
    case orv::fileio::ReadStatus::NotRegular:
    case orv::fileio::ReadStatus::CannotOpen:
        throw EOrvanto("Impossibile leggere il file " + shown + ": non è un file regolare o non esiste.");
    case orv::fileio::ReadStatus::TooLarge:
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

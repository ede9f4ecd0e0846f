#include "VCardImport.h"

#include "MySqlLayer.h"
#include "SqlLiterals.h"

namespace orv::mail {

namespace {

using orv::services::TContactEditAddress;
using orv::services::TContactEditRequest;

// The delivery kind of a telephone number: fax, mobile, pager, home, else office.
int phoneKind(const TmsPhoneAttributes& a)
{
    if (a.Has(TmsPhoneType::mstFax))
        return 1;
    if (a.Has(TmsPhoneType::mstCellular))
        return 2;
    if (a.Has(TmsPhoneType::mstPager))
        return 4;
    if (a.Has(TmsPhoneType::mstHome))
        return 3;
    return 0;
}

AnsiString lookupName(TMySQLClient* conn, const AnsiString& sql)
{
    const auto res = BXMySQLQuery(conn, sql, KeepResult::Yes);
    return res->eof() ? AnsiString() : FieldAsString(res.get(), "Nome");
}

} // namespace

TContactEditRequest ContactRequestFromVCard(const TmsVCard& card)
{
    TContactEditRequest r;
    TContactEditRequest::TFields f;
    const TmsNameRec& n = card.Identification.Name;
    f.Titolo = n.Prefix;
    f.RagSoc = n.FamilyName;
    f.PrimoNome = n.GivenName;
    f.SecondoNome = n.AdditionalNames;
    f.Suffisso = n.Suffix;
    f.Nome = card.Identification.FormattedName;
    f.Alias = card.Identification.NickName;

    for (const TmsPhoneRec& p : card.TelecomInfo.Phones)
        if (!p.Number.empty())
            r.Recapiti.push_back(TContactEditAddress{p.Attributes.Has(TmsPhoneType::mstWork) ? 'X' : ' ',
                                                     phoneKind(p.Attributes), false, p.Number});
    for (const TmsEmailRec& e : card.TelecomInfo.Emails)
        if (!e.Address.empty())
            r.Recapiti.push_back(TContactEditAddress{' ', 5, e.IsPreferred, e.Address});
    const TmsExplanatoryInfo& x = card.ExplanatoryInfo;
    if (!x.URL1.empty())
        r.Recapiti.push_back(TContactEditAddress{x.URL1Attrib == TmsURLType::msuWork ? 'X' : ' ', 6, false, x.URL1});
    if (!x.URL2.empty())
        r.Recapiti.push_back(TContactEditAddress{x.URL2Attrib == TmsURLType::msuWork ? 'X' : ' ', 6, false, x.URL2});

    if (const TmsAddressRec* home = FirstVCardAddress(card.DeliveryInfo, TmsAddressType::msaHome)) {
        f.Via = home->Street;
        f.Localita = home->Locality;
        f.CAP = home->PostalCode;
        f.Provincia = home->Region;
        f.Nazione = home->Country;
    }
    if (const TmsAddressRec* work = FirstVCardAddress(card.DeliveryInfo, TmsAddressType::msaWork)) {
        f.ViaSoc = work->Street;
        f.LocalitaSoc = work->Locality;
        f.CAPSoc = work->PostalCode;
        f.ProvinciaSoc = work->Region;
        f.NazioneSoc = work->Country;
        f.Ufficio = work->ExtendedAddress;
    }
    const TmsBusinessInfo& b = card.BusinessInfo;
    f.NomeSocieta = b.Company.Name;
    f.Dipartimento = b.Company.AUnit;
    f.Posizione = b.Title;
    f.Professione = b.Role;
    f.Note = VCardNoteText(x);
    r.Fields = std::move(f);
    return r;
}

std::optional<AnsiString> BookOfContactNamed(TMySQLClient* conn, const AnsiString& name)
{
    const auto res = BXMySQLQuery(conn, "SELECT ID, IDRubrica FROM Contatti WHERE Nome = " + sqlText(name), KeepResult::Yes);
    if (res->eof())
        return std::nullopt;
    const auto book = BXMySQLQuery(conn, "SELECT ID, Nome FROM Rubriche WHERE ID = " +
                                             sqlInt(FieldAsInteger(res.get(), "IDRubrica")),
                                 KeepResult::Yes);
    if (book->eof())
        return std::nullopt;
    return FieldAsString(book.get(), "Nome");
}

AnsiString NewContactParentLabel(TMySQLClient* conn, std::int32_t bookId, std::int32_t groupId)
{
    if (groupId == 0)
        return "Contatto della rubrica \"" + lookupName(conn, "SELECT ID, Nome FROM Rubriche WHERE ID = " + sqlInt(bookId)) + "\"";
    return "Contatto del gruppo \"" + lookupName(conn, "SELECT ID, Nome FROM Gruppi WHERE ID = " + sqlInt(groupId)) + "\"";
}

AnsiString DuplicateCardQuestion(const AnsiString& name, const AnsiString& book)
{
    return "Contatto di nome \"" + name + "\" già presente nella rubrica \"" + book + "\".\r\nProseguire comunque?";
}

} // namespace orv::mail

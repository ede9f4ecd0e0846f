/*
 * Turns rows of MAPI property values into contact entries and puts an in-memory book in order for
 * display or storage. FillContattoFromProps reads a row by column position through small helpers
 * that yield nothing on a wrong tag or type. Links between entries are one-based positions, so
 * filtering, sorting or removing can make them stale; the entry ID survives a move, and
 * AggiustaListeDistr finds the positions again from it. PrepareRubrica runs these steps in the
 * order they need, judging entries against an untouched copy. ListMembersToGroups copies members
 * known only inside their list into new groups and makes links of them.
 */
#include "ImportedContacts.h"

#include "SharedHelpers.h"

#include <algorithm>

namespace {

using orv::chars::trim;

// The value of column `index` when its tag is the column's own; null otherwise (missing, an error
// value, or a value of another type).
const TMapiProp* column(const TMapiRow& props, std::size_t index)
{
    // The length test comes first, so a row shorter than the tag table reads as missing columns
    // instead of running past its end. A MAPI tag carries the value type in its low 16 bits, so
    // comparing the whole tag also rejects an error value or another type.
    if (index >= props.size() || props[index].Tag != ContactPropTags()[index])
        return nullptr;
    return &props[index];
}

// No value and an empty string are different answers: the first means the column was unusable, the
// second that it held only blanks. Callers that must not store blanks test for both.
std::optional<AnsiString> textOf(const TMapiRow& props, std::size_t index)
{
    const TMapiProp* p = column(props, index);
    if (!p || !p->asString8())
        return std::nullopt;
    return trim(*p->asString8());
}

// A blank value still overwrites the field; only a missing or mistyped one leaves it alone.
void setText(AnsiString& field, const TMapiRow& props, std::size_t index)
{
    if (auto v = textOf(props, index))
        field = std::move(*v);
}

// Blank values add nothing to an address list: stored, they would become empty delivery addresses.
void appendText(TVLArrayString& list, const TMapiRow& props, std::size_t index)
{
    if (auto v = textOf(props, index); v && !v->empty())
        list.push_back(std::move(*v));
}

// Unlike appendText this discards what the list held and leaves one element. A missing or blank
// value keeps the old contents.
void replaceList(TVLArrayString& list, const TMapiRow& props, std::size_t index)
{
    if (auto v = textOf(props, index); v && !v->empty())
        list = {std::move(*v)};
}

std::optional<std::int32_t> longOf(const TMapiRow& props, std::size_t index)
{
    const TMapiProp* p = column(props, index);
    if (!p || !p->asLong())
        return std::nullopt;
    return *p->asLong();
}

// Blank elements stay in, so each value keeps its position, which the default address index counts
// by. A caller that wants no blanks skips them itself.
TVLArrayString trimmedList(const TMapiRow& props, std::size_t index)
{
    TVLArrayString out;
    if (const TMapiProp* p = column(props, index)) {
        for (const AnsiString& v : ReadMultiStringProp(*p))
            out.push_back(trim(v));
    }
    return out;
}

std::optional<AnsiString> dateOf(const TMapiRow& props, std::size_t index)
{
    const TMapiProp* p = column(props, index);
    if (!p || !p->asSysTime())
        return std::nullopt;
    return PropToText(*p);
}

// Column positions in ContactPropTags().
enum Col : std::size_t {
    // Each enumerator indexes both the row and ContactPropTags(), so a column added or moved there
    // must be added or moved here at the same place.
    cObjectType, cEntryID, cDisplayName, cPrefix, cGivenName, cMiddleName, cSurname, cInitials, cGeneration,
    cNickname, cEmailAddresses, cDefaultAddressIndex, cEmailAddress, cPersonalHomePage, cBusinessHomePage,
    cPrimaryPhone, cCompanyMainPhone, cHomePhone, cHome2Phone, cHomeFax, cBusinessPhone, cBusiness2Phone,
    cBusinessFax, cPager, cMobile, cHomeStreet, cHomePostalCode, cHomeCity, cHomeProvince, cHomeCountry,
    cStreet, cPostalCode, cLocality, cProvince, cCountry, cCompanyName, cTitle, cDepartment, cOffice,
    cProfession, cGovernmentId, cSpouse, cChildren, cGender, cBirthday, cAnniversary, cComment, cBody,
    cUseCompany, cMessageClass,
};
// Catches a column added or removed on one side only; two columns swapped would still compile.
static_assert(cMessageClass + 1 == ContactPropCount);

// The array a link entry names; null when the group or list does not exist.
const TArContatti* linkedArray(const TArRubrica& book, const TArContattiEle& entry) noexcept
{
    // A group link wins over a list link when both are set. Positions are one-based: LinkGruppo 2
    // names Gruppi[1] and is accepted while the book has at least 2 groups.
    if (entry.LinkGruppo > 0)
        return static_cast<std::size_t>(entry.LinkGruppo) <= book.Gruppi.size()
                   ? &book.Gruppi[static_cast<std::size_t>(entry.LinkGruppo - 1)].Contatti
                   : nullptr;
    if (entry.LinkLista > 0)
        return static_cast<std::size_t>(entry.LinkLista) <= book.Liste.size()
                   ? &book.Liste[static_cast<std::size_t>(entry.LinkLista - 1)].Membri
                   : nullptr;
    return &book.Contatti;
}

// Looks at the front elements alone: an own list of "" and "x" does not count, and the answer then
// rests on the company's first address.
bool hasFirst(const TVLArrayString& own, const TVLArrayString& company)
{
    if (!own.empty() && !trim(own.front()).empty())
        return true;
    return !company.empty() && !trim(company.front()).empty();
}

// `of` picks the record to compare out of an item, so one scan serves arrays of contacts (through
// self) and of lists (through listRecord). Gives the first match, or -1.
template <typename Entry>
int indexOfEntryID(const std::vector<Entry>& items, const AnsiString& id, const TArContattiEle& (*of)(const Entry&),
                   bool realOnly)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TArContattiEle& e = of(items[i]);
        if (e.EntryID == id && (!realOnly || e.LinkContatto <= 0))
            return static_cast<int>(i);
    }
    return -1;
}

const TArContattiEle& self(const TArContattiEle& e)
{
    return e;
}
const TArContattiEle& listRecord(const TArListeDistrEle& l)
{
    return l.Lista;
}

// FindContattoByEntryID; with `realOnly` link entries and the lists' own records are passed over, so
// that a link never ends up pointing at another link (or at itself) once the entry it stood for is
// gone.
TContattoPos findEntryID(const TArRubrica& book, const AnsiString& id, bool realOnly) noexcept
{
    TContattoPos pos;
    // Without this test an entry that has no ID would match the first other entry that has none.
    if (id.empty())
        return pos;
    // The order of the searches decides which occurrence wins. An index of -1 marks an array that
    // is not involved; SetLinks turns it into 0.
    if (const int i = indexOfEntryID(book.Contatti, id, self, realOnly); i >= 0)
        return {true, i, -1, -1};
    for (std::size_t g = 0; g < book.Gruppi.size(); ++g) {
        if (const int i = indexOfEntryID(book.Gruppi[g].Contatti, id, self, realOnly); i >= 0)
            return {true, i, static_cast<int>(g), -1};
    }
    // A list's own record is no contact to link to: re-linking looks on among the members.
    if (const int l = realOnly ? -1 : indexOfEntryID(book.Liste, id, listRecord, false); l >= 0)
        return {true, -1, -1, l};
    for (std::size_t l = 0; l < book.Liste.size(); ++l) {
        if (const int i = indexOfEntryID(book.Liste[l].Membri, id, self, realOnly); i >= 0)
            return {true, i, -1, static_cast<int>(l)};
    }
    return pos;
}

// Re-links the link entries of `entries` by entry ID and drops those that find no real contact.
// Real entries stay as they are: re-linked, a member would become a link to itself.
int relink(const TArRubrica& book, TArContatti& entries)
{
    int dropped = 0;
    TArContatti kept;
    kept.reserve(entries.size());
    for (TArContattiEle& e : entries) {
        if (e.LinkContatto > 0) {
            // The old link numbers are not consulted, since sorting or removal may have made them
            // stale; the entry ID alone decides.
            const TContattoPos pos = findEntryID(book, e.EntryID, true);
            // A position without a contact index must not reach SetLinks: -1 would be stored as 0,
            // and the link would pass for a real entry.
            if (!pos.Found || pos.Contatto < 0) {
                ++dropped;
                continue;
            }
            SetLinks(e, pos);
        }
        kept.push_back(std::move(e));
    }
    entries = std::move(kept);
    return dropped;
}

} // namespace

void ClearContattoEle(TArContattiEle& c)
{
    // Assigning a fresh entry takes the starting values from the struct, so a field added there is
    // reset without a change here. Sesso goes back to a space.
    c = TArContattiEle{};
}

// The result speaks of the display name only: a row without one is still read to the end and `c`
// holds whatever its other columns gave.
bool FillContattoFromProps(TArContattiEle& c, const TMapiRow& props, bool version8)
{
    ClearContattoEle(c);
    bool named = false;

    if (const auto type = longOf(props, cObjectType); type && *type == MapiObjectType::MAPI_DISTLIST && !version8)
        c.IsLista = true;
    // The bytes are stored untouched, because later searches compare entry IDs exactly.
    if (const TMapiProp* p = column(props, cEntryID); p && p->asBinary())
        c.EntryID = p->asBinary()->Bytes;
    if (auto name = textOf(props, cDisplayName); name && !name->empty()) {
        c.Nome = std::move(*name);
        named = true;
    }
    setText(c.Titolo, props, cPrefix);
    setText(c.PrimoNome, props, cGivenName);
    setText(c.SecondoNome, props, cMiddleName);
    setText(c.RagSoc, props, cSurname);
    setText(c.Iniziali, props, cInitials);
    setText(c.Suffisso, props, cGeneration);
    replaceList(c.Alias, props, cNickname);

    if (column(props, cEmailAddresses))
        c.EMail = trimmedList(props, cEmailAddresses);
    // Brings the default address to the front, where hasFirst looks. The index is zero-based: a,
    // b, c with index 2 becomes c, b, a. Index 0 needs no swap, and a negative or too large one is
    // ignored.
    if (const auto n = longOf(props, cDefaultAddressIndex); n && *n > 0 && static_cast<std::size_t>(*n) < c.EMail.size())
        std::swap(c.EMail[static_cast<std::size_t>(*n)], c.EMail[0]);
    // The single address column serves only when the multi-value column gave no elements.
    if (c.EMail.empty())
        replaceList(c.EMail, props, cEmailAddress);

    replaceList(c.Web, props, cPersonalHomePage);
    replaceList(c.WebSoc, props, cBusinessHomePage);
    // Several columns feed each phone list, so the order of these calls is the order of the
    // numbers: primary, home, second home on the own side; main, business, second business on the
    // company side.
    appendText(c.Telefoni, props, cPrimaryPhone);
    appendText(c.TelefoniSoc, props, cCompanyMainPhone);
    appendText(c.Telefoni, props, cHomePhone);
    appendText(c.Telefoni, props, cHome2Phone);
    replaceList(c.Fax, props, cHomeFax);
    appendText(c.TelefoniSoc, props, cBusinessPhone);
    appendText(c.TelefoniSoc, props, cBusiness2Phone);
    replaceList(c.FaxSoc, props, cBusinessFax);
    setText(c.CercaPersone, props, cPager);
    replaceList(c.Cellulari, props, cMobile);

    setText(c.Via, props, cHomeStreet);
    setText(c.CAP, props, cHomePostalCode);
    setText(c.Localita, props, cHomeCity);
    setText(c.Provincia, props, cHomeProvince);
    setText(c.Nazione, props, cHomeCountry);
    setText(c.ViaSoc, props, cStreet);
    setText(c.CAPSoc, props, cPostalCode);
    setText(c.LocalitaSoc, props, cLocality);
    setText(c.ProvinciaSoc, props, cProvince);
    setText(c.NazioneSoc, props, cCountry);
    setText(c.NomeSocieta, props, cCompanyName);
    setText(c.Posizione, props, cTitle);
    setText(c.Dipartimento, props, cDepartment);
    setText(c.Ufficio, props, cOffice);
    setText(c.Professione, props, cProfession);
    setText(c.CodiceFiscale, props, cGovernmentId);
    setText(c.Coniuge, props, cSpouse);
    // The separator goes in only ahead of a further name: "Anna", "", "Luca" become "Anna - Luca".
    for (const AnsiString& child : trimmedList(props, cChildren)) {
        if (child.empty())
            continue;
        if (!c.Figli.empty())
            c.Figli += " - ";
        c.Figli += child;
    }
    // A number other than 1 or 2 gives a space, the same as a missing value.
    if (const TMapiProp* p = column(props, cGender); p && p->asShort())
        c.Sesso = *p->asShort() == 1 ? 'F' : *p->asShort() == 2 ? 'M' : ' ';
    if (auto d = dateOf(props, cBirthday))
        c.Compleanno = std::move(*d);
    if (auto d = dateOf(props, cAnniversary))
        c.Anniversario = std::move(*d);
    setText(c.Note, props, cComment);
    // The body is the contact's full note; the comment is its short form where there is no body.
    if (auto body = textOf(props, cBody); body && !body->empty())
        c.Note = std::move(*body);
    if (const auto v = longOf(props, cUseCompany); v && *v == 2)
        c.UsaEmailDitta = true;
    // A second way to recognise a list, besides the object type: a class such as "IPM.DistList"
    // contains the word once upper-cased. Either sign is enough, and `version8` turns off both.
    if (auto cls = textOf(props, cMessageClass);
        cls && orv::chars::upper1252(*cls).find("DISTLIST") != AnsiString::npos && !version8)
        c.IsLista = true;
    return named;
}

const TArContattiEle& ResolveContatto(const TArRubrica& book, const TArContattiEle& entry) noexcept
{
    // Only one step is followed: the target is returned even if it is a link itself, so links can
    // form no endless chain. The reference leads into `book` or to `entry`, and must not outlive
    // the one it came from.
    if (entry.LinkContatto <= 0)
        return entry;
    const TArContatti* array = linkedArray(book, entry);
    // The link is one-based, so it may equal the size: 3 is valid in an array of 3 and names
    // element 2.
    if (!array || static_cast<std::size_t>(entry.LinkContatto) > array->size())
        return entry;
    return (*array)[static_cast<std::size_t>(entry.LinkContatto - 1)];
}

TContattoPos FindContattoByEntryID(const TArRubrica& book, const AnsiString& entryID) noexcept
{
    return findEntryID(book, entryID, false);
}

void SetLinks(TArContattiEle& entry, const TContattoPos& pos) noexcept
{
    // Turns zero-based positions into one-based links: contact 4 in group 1 with list -1 becomes
    // 5, 2, 0. The position should name a contact, since LinkContatto 0 marks a real entry.
    entry.LinkContatto = pos.Contatto + 1;
    entry.LinkGruppo = pos.Gruppo + 1;
    entry.LinkLista = pos.Lista + 1;
}

// `contacts` must not be an array that links in `book` lead into: kept entries are moved out as
// the loop runs, and a later link could resolve to one already emptied. PrepareRubrica therefore
// passes a copy as `book`.
void FilterContattiByKind(int filter, const TArRubrica& book, TArContatti& contacts)
{
    if (filter < FiltroContatti::EMail || filter > FiltroContatti::Cellulare)
        return;
    TArContatti kept;
    for (TArContattiEle& e : contacts) {
        const TArContattiEle& c = ResolveContatto(book, e);
        const bool keep = filter == FiltroContatti::EMail ? hasFirst(c.EMail, c.EMailSoc)
                          : filter == FiltroContatti::Fax ? hasFirst(c.Fax, c.FaxSoc)
                                                          : hasFirst(c.Cellulari, c.CellulariSoc);
        if (keep)
            kept.push_back(std::move(e));
    }
    contacts = std::move(kept);
}

void SortContatti(const TArRubrica& book, TArContatti& contacts)
{
    // Keys are built before any entry moves, while links still resolve, and once per entry instead
    // of at each comparison. The index beside a key tells which entry to fetch afterwards.
    std::vector<std::pair<AnsiString, std::size_t>> keys;
    keys.reserve(contacts.size());
    for (std::size_t i = 0; i < contacts.size(); ++i)
        keys.emplace_back(orv::chars::upper1252(ResolveContatto(book, contacts[i]).Nome), i);
    // Only the key is compared, so equal names keep their order: "bianchi", "Alba", "BIANCHI" are
    // taken in the order 1, 0, 2.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    TArContatti sorted;
    sorted.reserve(contacts.size());
    for (const auto& k : keys)
        sorted.push_back(std::move(contacts[k.second]));
    contacts = std::move(sorted);
}

// Groups change position here, so LinkGruppo values may be stale until AggiustaListeDistr has run.
void SortGruppi(TArRubrica& book)
{
    std::stable_sort(book.Gruppi.begin(), book.Gruppi.end(), [](const TArGruppiEle& a, const TArGruppiEle& b) {
        return orv::chars::upper1252(a.Nome) < orv::chars::upper1252(b.Nome);
    });
}

// A list's name sits in its own record. As with groups, LinkLista values may be stale afterwards.
void SortListe(TArRubrica& book)
{
    std::stable_sort(book.Liste.begin(), book.Liste.end(), [](const TArListeDistrEle& a, const TArListeDistrEle& b) {
        return orv::chars::upper1252(a.Lista.Nome) < orv::chars::upper1252(b.Lista.Nome);
    });
}

int AggiustaListeDistr(TArRubrica& book)
{
    // Links are found among real entries only, so the order of the arrays does not matter.
    int dropped = 0;
    for (TArGruppiEle& g : book.Gruppi)
        dropped += relink(book, g.Contatti);
    for (TArListeDistrEle& l : book.Liste)
        dropped += relink(book, l.Membri);
    return dropped;
}

// Leaves links to be repaired by the caller: when the first of three groups goes, a link with
// LinkGruppo 3 points past the end and one with 2 names the wrong group.
void RemoveEmptyGroupsLists(TArRubrica& book)
{
    std::erase_if(book.Liste, [](const TArListeDistrEle& l) { return l.Membri.empty(); });
    std::erase_if(book.Gruppi, [](const TArGruppiEle& g) { return g.Contatti.empty(); });
}

TPrepareResult PrepareRubrica(int filter, TArRubrica& book)
{
    // Every decision is taken on the book as it came in, whose links are valid; the arrays are then
    // filtered and sorted, and the links found again by entry ID.
    const TArRubrica before = book;
    // Entries are resolved against `before` because these loops rearrange the arrays that the link
    // numbers count into.
    for (TArListeDistrEle& l : book.Liste) {
        FilterContattiByKind(filter, before, l.Membri);
        SortContatti(before, l.Membri);
    }
    for (TArGruppiEle& g : book.Gruppi) {
        FilterContattiByKind(filter, before, g.Contatti);
        SortContatti(before, g.Contatti);
    }
    FilterContattiByKind(filter, before, book.Contatti);
    SortContatti(before, book.Contatti);
    SortGruppi(book);
    SortListe(book);

    // Removing a group or list moves the ones after it, so links are found again after each removal;
    // every round that drops a link shrinks the book, so the loop ends.
    TPrepareResult result;
    for (;;) {
        // Dropping links can empty a group, hence removal at the top of the next round. If a
        // group's only entry is a lost link, round one drops it, round two removes the group and
        // drops nothing, and the loop ends. The last round removes first and then drops nothing,
        // so no empty group or list remains.
        RemoveEmptyGroupsLists(book);
        const int dropped = AggiustaListeDistr(book);
        result.LinkPersi += dropped;
        if (dropped == 0)
            break;
    }
    result.Gruppi = static_cast<int>(book.Gruppi.size());
    return result;
}

void ListMembersToGroups(TArRubrica& book)
{
    for (std::size_t l = 0; l < book.Liste.size(); ++l) {
        int group = -1;
        for (TArContattiEle& member : book.Liste[l].Membri) {
            // A member that is already a link has its real entry elsewhere and needs no copy.
            if (member.LinkContatto != 0)
                continue;
            const TArContattiEle& list = book.Liste[l].Lista;
            // The group is made at the first member that needs it, so a list of links alone adds
            // none. It is remembered by index because push_back may move the groups in memory;
            // `list` lies in book.Liste and is not affected.
            if (group < 0) {
                book.Gruppi.push_back({list.Nome, {}});
                group = static_cast<int>(book.Gruppi.size()) - 1;
            }
            TArContatti& contacts = book.Gruppi[static_cast<std::size_t>(group)].Contatti;
            TArContattiEle copy = member;
            copy.LinkContatto = copy.LinkGruppo = copy.LinkLista = 0;
            // A one-off address of a list carries little; the list's own record fills the gaps.
            for (auto field : {&TArContattiEle::Via, &TArContattiEle::CAP, &TArContattiEle::Localita,
                               &TArContattiEle::Provincia, &TArContattiEle::Nazione, &TArContattiEle::Note}) {
                // The member's own values win; only empty fields are taken from the list's record.
                if ((copy.*field).empty())
                    copy.*field = list.*field;
            }
            for (auto field : {&TArContattiEle::Telefoni, &TArContattiEle::Fax, &TArContattiEle::Web}) {
                if ((copy.*field).empty())
                    copy.*field = list.*field;
            }
            contacts.push_back(std::move(copy));
            // After the push the size is the one-based position of the copy, so the first copy
            // gives 1. The member now stands for that copy.
            member.LinkContatto = static_cast<std::int32_t>(contacts.size());
            member.LinkGruppo = group + 1;
            member.LinkLista = 0;
            member.NomeGruppo = list.Nome;
        }
    }
    // Goes over the groups that were there before as well, so their contacts also carry the name
    // of their group.
    for (TArGruppiEle& g : book.Gruppi) {
        for (TArContattiEle& c : g.Contatti)
            c.NomeGruppo = g.Nome;
    }
}

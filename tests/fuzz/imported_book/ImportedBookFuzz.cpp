// Imported books as other mail programs and files hand them over: property rows of any types, entry
// IDs that repeat, links that point anywhere, lists that contain themselves. Builds a book from the
// bytes, reads a system address book and a mail program's folder served from them, and prepares the
// result; a link may never be followed outside its array, and after preparing every list member
// and group link entry resolves to a real contact with its own entry ID.
#include "ContactSources.h"
#include "ImportedContacts.h"

#include "../../support/FakeContactSources.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Bytes taken one small value at a time; zeros once they run out.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t next() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    int below(int n) { return next() % n; }
    std::uint64_t wide()
    {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v = (v << 8) | next();
        return v;
    }
    // A short text from a small alphabet, so that entry IDs and names repeat.
    AnsiString text(int maxLength)
    {
        static const char alphabet[] = "AB ab\x00\xE0";
        AnsiString out;
        const int n = below(maxLength + 1);
        for (int i = 0; i < n; ++i)
            out += alphabet[below(static_cast<int>(sizeof alphabet) - 1)];
        return out;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// Values are assigned into a prop built first: GCC 12 warns of an uninitialised variant when a
// TMapiProp is brace-initialised from a temporary here.
TMapiProp anyProp(Bytes& in, std::uint32_t tag)
{
    TMapiProp p = MissingProp(tag);
    switch (in.below(10)) {
    case 0: break;
    case 1: p.Tag = tag; p.Value.emplace<std::int16_t>(static_cast<std::int16_t>(in.next())); break;
    case 2: p.Tag = tag; p.Value.emplace<std::int32_t>(static_cast<std::int32_t>(in.next()) - 2); break;
    case 3: p.Tag = tag; p.Value.emplace<AnsiString>(in.text(4)); break;
    case 4: p.Tag = tag; p.Value.emplace<TMapiFileTime>(TMapiFileTime{in.wide()}); break;
    case 5: p.Tag = tag; p.Value.emplace<TMapiBinary>(TMapiBinary{in.text(3)}); break;
    case 6: p.Tag = tag; p.Value.emplace<TVLArrayString>(TVLArrayString{in.text(3), in.text(3), in.text(3)}); break;
    case 7:
        p.Tag = PropTag(PropIdOf(tag), static_cast<std::uint16_t>(in.next()));
        p.Value.emplace<AnsiString>(in.text(3));
        break;
    case 8: p.Tag = tag; p.Value.emplace<double>(1.5); break;
    default: p.Tag = tag; p.Value.emplace<bool>(in.next() % 2 == 0); break;
    }
    return p;
}

TMapiProp headProp(Bytes& in, std::size_t column, std::uint32_t tag)
{
    TMapiProp p = MissingProp(tag);
    p.Tag = tag;
    if (column == 0)
        p.Value.emplace<std::int32_t>(in.below(3) == 0 ? 8 : 6);
    else if (column == 1)
        p.Value.emplace<TMapiBinary>(TMapiBinary{in.text(2)});
    else
        p.Value.emplace<AnsiString>(in.text(3));
    return p;
}

TMapiRow anyRow(Bytes& in)
{
    TMapiRow row;
    const int columns = in.below(4) == 0 ? in.below(52) : static_cast<int>(ContactPropCount);
    for (int i = 0; i < columns; ++i) {
        const std::uint32_t tag = ContactPropTags()[static_cast<std::size_t>(i) % ContactPropCount];
        // Mostly well-formed heads: object type, entry ID and name decide what a row becomes.
        if (i < 3 && in.below(3) != 0)
            row.push_back(headProp(in, static_cast<std::size_t>(i), tag));
        else
            row.push_back(anyProp(in, tag));
    }
    return row;
}

TArContattiEle anyEntry(Bytes& in)
{
    TArContattiEle e;
    e.EntryID = in.text(2);
    if (in.below(2) == 0) {
        e.LinkContatto = in.below(8) - 2;
        e.LinkGruppo = in.below(5) - 1;
        e.LinkLista = in.below(5) - 1;
    }
    e.Nome = in.text(4);
    if (in.below(2) == 0)
        e.Fax = {in.text(2)};
    if (in.below(2) == 0)
        e.EMailSoc = {in.text(2)};
    return e;
}

TArContatti anyEntries(Bytes& in, int most)
{
    TArContatti out(static_cast<std::size_t>(in.below(most + 1)));
    for (auto& e : out)
        e = anyEntry(in);
    return out;
}

void touchAll(const TArRubrica& book)
{
    const auto touch = [&](const TArContatti& entries) {
        for (const auto& e : entries) {
            const TArContattiEle& r = ResolveContatto(book, e);
            (void)FindContattoByEntryID(book, r.EntryID);
        }
    };
    touch(book.Contatti);
    for (const auto& g : book.Gruppi)
        touch(g.Contatti);
    for (const auto& l : book.Liste)
        touch(l.Membri);
}

// After preparing, every link was found again by entry ID and leads to a real contact.
void checkPrepared(const TArRubrica& book)
{
    const auto check = [&](const TArContattiEle& e) {
        const TArContattiEle& r = ResolveContatto(book, e);
        if (r.LinkContatto > 0 || r.EntryID != e.EntryID)
            std::abort();
    };
    for (const auto& g : book.Gruppi) {
        if (g.Contatti.empty())
            std::abort();
        for (const auto& e : g.Contatti) {
            if (e.LinkContatto > 0)
                check(e);
        }
    }
    for (const auto& l : book.Liste) {
        if (l.Membri.empty())
            std::abort();
        for (const auto& m : l.Membri) {
            if (m.LinkContatto > 0)
                check(m);
        }
    }
}

void prepare(Bytes& in, TArRubrica& book)
{
    touchAll(book);
    const TPrepareResult r = PrepareRubrica(in.below(5), book);
    if (r.Gruppi != static_cast<int>(book.Gruppi.size()) || r.LinkPersi < 0)
        std::abort();
    checkPrepared(book);
    touchAll(book);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);

    // A property row on its own, and the value helpers.
    TArContattiEle record;
    (void)FillContattoFromProps(record, anyRow(in), in.below(2) == 0);
    (void)PropToText(anyProp(in, PropTags::PR_BIRTHDAY));
    (void)MAPITimeToDateTime(in.wide());
    (void)HexToEntryID(in.text(6));

    // A book whose links point anywhere.
    TArRubrica book;
    book.Contatti = anyEntries(in, 6);
    for (int g = in.below(4); g > 0; --g)
        book.Gruppi.push_back({in.text(3), anyEntries(in, 4)});
    for (int l = in.below(4); l > 0; --l) {
        TArContattiEle list = anyEntry(in);
        list.IsLista = true;
        book.Liste.push_back({list, anyEntries(in, 4)});
    }
    ListMembersToGroups(book);
    prepare(in, book);

    // A system address book whose folders and lists refer to each other.
    orv::test::FakeWabSource wab;
    for (int f = in.below(4); f > 0; --f)
        wab.addFolder(in.text(2), in.text(3), in.below(4) == 0 ? 6 : 4);
    for (int c = in.below(6); c > 0; --c) {
        std::vector<TMapiRow>& rows = wab.contents[in.text(2)];
        for (int r = in.below(5); r > 0; --r)
            rows.push_back(anyRow(in));
    }
    wab.personal = in.text(2);
    SetWabSource(&wab);
    TArRubrica fromWab;
    LoadWAB(in.below(2) == 0 ? AnsiString() : AnsiString("rubrica.wab"), fromWab, nullptr);
    SetWabSource(nullptr);
    prepare(in, fromWab);

    // A mail program whose lists hold any of its items, themselves included.
    using Interface = TOutlookObject::Interface;
    orv::test::FakeOutlookSource mail;
    mail.contacts = mail.folder(in.text(3), in.text(2));
    auto sub = mail.folder(in.text(3), in.text(2), in.below(3));
    mail.contacts->folders.push_back(sub);
    std::vector<std::shared_ptr<orv::test::FakeOutlookObject>> objects;
    for (int i = in.below(7); i > 0; --i) {
        const int kind = in.below(3);
        const AnsiString id = in.text(2);
        if (kind == 2) {
            const AnsiString hex = in.below(3) == 0 ? AnsiString(90, 'A') : orv::test::toHex(id);
            objects.push_back(orv::test::FakeOutlookSource::oneOff(in.text(3), in.text(2), hex));
        } else {
            objects.push_back(mail.item(anyRow(in), kind == 0 ? Interface::DistListItem : Interface::ContactItem, id));
        }
    }
    if (!objects.empty()) {
        for (auto& o : objects) {
            if (o->kind == Interface::DistListItem) {
                for (int m = in.below(4); m > 0; --m)
                    o->members.push_back(objects[static_cast<std::size_t>(in.below(static_cast<int>(objects.size())))]);
            }
            if (o->kind != Interface::Other)
                (in.below(2) == 0 ? mail.contacts : sub)->items.push_back(o);
        }
    }
    SetOutlookSource(&mail);
    TArRubrica fromMail;
    LoadOutlook(fromMail, nullptr);
    SetOutlookSource(nullptr);
    prepare(in, fromMail);
    // Lists holding themselves are cycles of shared objects in the fake: broken by hand.
    for (auto& o : objects)
        o->members.clear();
    return 0;
}

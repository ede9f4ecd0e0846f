/*
 * Fills an address book from two outside sources, the system address book and the mail program,
 * each replaced by an in-memory fake. A scope object installs the fake for the length of a test,
 * and a recorder collects the message boxes that would otherwise be shown. A load sorts what it
 * finds into the book's contacts, its groups and its lists, where an entry can be a link to a
 * contact stored elsewhere in the same book. The checks therefore resolve entries before comparing
 * names, and they also look at the fake afterwards to see that the session was closed.
 */
#include "CaseName.h"
#include "ContactSources.h"

#include "FakeContactSources.h"
#include "MessageBoxRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace orv::test;
using Interface = TOutlookObject::Interface;

using orv::test::caseName;

// Resolves each entry through the book, because a list member or a repeated contact may be only a
// link. The order of the entries is kept, so comparing the result also checks the order of reading
// or sorting.
std::vector<AnsiString> names(const TArContatti& entries, const TArRubrica& book)
{
    std::vector<AnsiString> out;
    for (const auto& e : entries)
        out.push_back(ResolveContatto(book, e).Nome);
    return out;
}

// --- Without a source --------------------------------------------------------------------------------

TEST(UnavailableSources, ShowWhyAndReadNothing)
{
    // No scope is installed yet, so both sources count as missing. The recorder has to exist
    // before the loads to catch their boxes.
    MessageBoxRecorder boxes;
    ASSERT_FALSE(IsWABAvailable());
    ASSERT_FALSE(IsOutlookAvailable());
    TArRubrica book;
    // A leftover entry shows that a load empties the book even when there is nothing to read from.
    book.Contatti.push_back({});
    LoadWAB({}, book, nullptr);
    EXPECT_TRUE(book.Contatti.empty());
    LoadOutlook(book, nullptr);
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, WabNonDisponibile);
    EXPECT_EQ(boxes.shown()[1].text, OutlookNonDisponibile);
    EXPECT_EQ(boxes.shown()[1].flags, MsgBoxFlags::Error);

    // Installing a source is enough to turn availability on.
    FakeOutlookSource pst;
    OutlookSourceScope scope(&pst);
    EXPECT_TRUE(IsOutlookAvailable());
}

// --- The system address book ---------------------------------------------------------------------

//   folder "Clienti" (F1): Rossi (R), Bianchi (B), list "Soci" (L)
//   folder "Fornitori" (F2): Verdi (V), Rossi again (R), an address book container row (skipped)
//   list L: Bianchi, a one-off "Esterno" (O), the list itself again
//   personal book: Rossi (R), Neri (N), an entry without display name
class SystemBook : public ::testing::Test {
protected:
    void SetUp() override
    {
        wab.addFolder("F1", "Clienti");
        wab.addFolder("F2", "Fornitori");
        // Tests count the groups exactly, so neither this container of another type nor F3, with
        // its blank name and no contents, may leave a group behind.
        wab.addFolder("X", "Cartella senza tipo", MapiObjectType::MAPI_MAILUSER);
        wab.addFolder("F3", "  ");
        wab.contents["F1"] = {contactRow("R", "Rossi", "r@x.it"), contactRow("B", "Bianchi", "b@x.it"),
                              contactRow("L", "Soci", {}, MapiObjectType::MAPI_DISTLIST)};
        // Rossi comes back with the same entry ID, R, as in F1. That makes the loader meet a
        // contact it already holds.
        wab.contents["F2"] = {contactRow("V", "Verdi", "v@x.it"), contactRow("R", "Rossi", "r@x.it"),
                              contactRow("C", "Contenitore", {}, MapiObjectType::MAPI_ABCONT)};
        wab.contents["L"] = {contactRow("B", "Bianchi"), contactRow("O", "Esterno", "o@x.it"),
                             contactRow("L", "Soci", {}, MapiObjectType::MAPI_DISTLIST)};
        // The key PAB stands for the personal book, which is not among the added folders. Its row
        // Y has only a blank as name and must not become a contact.
        wab.contents["PAB"] = {contactRow("R", "Rossi"), contactRow("N", "Neri", "n@x.it"), contactRow("Y", " ")};
    }

    // The fake is declared before the scope that points to it. Members are destroyed in reverse
    // order, so the scope ends while the fake still exists.
    FakeWabSource wab;
    WabSourceScope scope{&wab};
    MessageBoxRecorder boxes;
};

TEST_F(SystemBook, FirstFolderIsTheBookAndEveryFurtherOneAGroup)
{
    TArRubrica book;
    LoadWAB({}, book, nullptr);
    EXPECT_EQ(boxes.count(), 0u);
    // Rossi sits in a folder and in the personal book: read once; Neri only in the personal book.
    EXPECT_EQ(names(book.Contatti, book), (std::vector<AnsiString>{"Rossi", "Bianchi", "Neri"}));
    // Clienti gives no group, since its persons went straight into the book. Fornitori and the
    // list's own group remain.
    ASSERT_EQ(book.Gruppi.size(), 2u);
    EXPECT_EQ(book.Gruppi[0].Nome, "Fornitori");
    EXPECT_EQ(names(book.Gruppi[0].Contatti, book), (std::vector<AnsiString>{"Verdi", "Rossi"}));
    // Links count from 1: the value 1 is the first entry of book.Contatti, which is Rossi.
    EXPECT_EQ(book.Gruppi[0].Contatti[1].LinkContatto, 1);   // the second Rossi is a link
    // The list's one-off member went to a group named after the list.
    EXPECT_EQ(book.Gruppi[1].Nome, "Soci");
    EXPECT_EQ(names(book.Gruppi[1].Contatti, book), (std::vector<AnsiString>{"Esterno"}));
    ASSERT_EQ(book.Liste.size(), 1u);
    // The list also contains itself, but that row adds no member and does not keep the reading
    // going.
    EXPECT_EQ(names(book.Liste[0].Membri, book), (std::vector<AnsiString>{"Bianchi", "Esterno"}));
    EXPECT_FALSE(wab.open);
    // An empty file name leads to two openings, the first with profiles and the second without.
    ASSERT_EQ(wab.opens.size(), 2u);
    EXPECT_TRUE(wab.opens[0].profiles);
    EXPECT_FALSE(wab.opens[1].profiles);
}

TEST_F(SystemBook, ABookFileIsReadWithoutFolders)
{
    // The fixture's folders go, but the PAB contents stay. Alfa alone in the result shows that the
    // personal book is not added when a file is named.
    wab.containers.clear();
    wab.addFolder("W", "Rubrica");
    wab.contents["W"] = {contactRow("A", "Alfa")};
    TArRubrica book;
    LoadWAB("/home/utente/rubrica.wab", book, nullptr);
    ASSERT_EQ(wab.opens.size(), 1u);
    EXPECT_EQ(wab.opens[0].file, "/home/utente/rubrica.wab");
    EXPECT_FALSE(wab.opens[0].profiles);
    EXPECT_EQ(names(book.Contatti, book), (std::vector<AnsiString>{"Alfa"}));
    EXPECT_TRUE(book.Gruppi.empty());
}

TEST_F(SystemBook, AnErrorIsShownAndWhatWasReadStays)
{
    // F1 is read before the failure, so its two persons stay. Neri is missing because the error
    // ends the reading before the personal book, yet the session must still be closed.
    wab.failContents = "F2";
    TArRubrica book;
    LoadWAB({}, book, nullptr);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "Errore nella lettura della cartella.");
    EXPECT_EQ(names(book.Contatti, book), (std::vector<AnsiString>{"Rossi", "Bianchi"}));
    EXPECT_FALSE(wab.open);
}

TEST_F(SystemBook, MembersResolveToTheirContactsAfterFaxFilterAndSorting)
{
    // One contact has a business fax and the other a home fax, so both kinds have to pass the
    // filter.
    wab.contents["F1"] = {contactRow("R", "Rossi").text(PropTags::PR_BUSINESS_FAX_NUMBER, "06 1"),
                          contactRow("B", "Bianchi").text(PropTags::PR_HOME_FAX_NUMBER, "06 2"),
                          contactRow("L", "Soci", {}, MapiObjectType::MAPI_DISTLIST)};
    // Rossi joins the list so that both members change position: sorting moves him from 1 to 2 and
    // Bianchi from 2 to 1. Links left at their old numbers would swap the two.
    wab.contents["L"].push_back(contactRow("R", "Rossi"));
    TArRubrica book;
    LoadWAB({}, book, nullptr);
    const TPrepareResult r = PrepareRubrica(FiltroContatti::Fax, book);
    // A member removed by the filter, like Esterno, is not a lost link and does not raise this
    // count.
    EXPECT_EQ(r.LinkPersi, 0);
    EXPECT_EQ(names(book.Contatti, book), (std::vector<AnsiString>{"Bianchi", "Rossi"}));
    ASSERT_EQ(book.Liste.size(), 1u);
    // Esterno has no fax: filtered out of the list, its group emptied and removed.
    EXPECT_EQ(names(book.Liste[0].Membri, book), (std::vector<AnsiString>{"Bianchi", "Rossi"}));
    // The ID is compared as well as the name, so a link to the wrong contact cannot pass.
    for (const auto& m : book.Liste[0].Membri)
        EXPECT_EQ(ResolveContatto(book, m).EntryID, m.EntryID);
    // Verdi has no fax, but Fornitori survives because its link to Rossi still leads to a contact
    // with one.
    ASSERT_EQ(book.Gruppi.size(), 1u);
    EXPECT_EQ(names(book.Gruppi[0].Contatti, book), (std::vector<AnsiString>{"Rossi"}));
    EXPECT_EQ(r.Gruppi, 1);
}

// --- The mail program's contacts -------------------------------------------------------------------

//   Contatti (C0): Rossi, Bianchi, list "Amici"
//     Lavoro (C1): Verdi
//     Posta (mail folder M): not read
//       Clienti (C2): Neri
class MailProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        src.contacts = src.folder("Contatti", "C0");
        rossi = add(*src.contacts, contactRow("R", "Rossi", "r@x.it"));
        add(*src.contacts, contactRow("B", "Bianchi", "b@x.it"));
        // The list starts without members; tests that need some assign them through this pointer
        // before loading.
        amici = src.item(contactRow("L", "Amici").text(PropTags::PR_MESSAGE_CLASS, "IPM.DistList"),
                         Interface::DistListItem, "L");
        src.contacts->items.push_back(amici);
        auto work = src.folder("Lavoro", "C1");
        add(*work, contactRow("V", "Verdi"));
        // The 0 makes Posta a mail folder. It yields no group itself, but Clienti below it must
        // still be reached.
        auto mail = src.folder("Posta", "M", 0);
        auto clients = src.folder("Clienti", "C2");
        add(*clients, contactRow("N", "Neri"));
        mail->folders.push_back(clients);
        src.contacts->folders = {work, mail};
    }

    std::shared_ptr<FakeOutlookObject> add(FakeOutlookObject& folder, const PropRow& row,
                                           Interface kind = Interface::ContactItem)
    {
        // Relies on contactRow placing the entry ID second in the row. The item gets the same ID
        // as its row, which is how list members are matched to it.
        const TMapiProp& id = row.row()[1];
        auto o = src.item(row, kind, id.asBinary()->Bytes);
        folder.items.push_back(o);
        return o;
    }

    FakeOutlookSource src;
    OutlookSourceScope scope{&src};
    MessageBoxRecorder boxes;
    // These share ownership with the folder, so a change made through them is seen by the next
    // load.
    std::shared_ptr<FakeOutlookObject> rossi, amici;
};

TEST_F(MailProgram, SubFoldersBecomeGroupsAndMailFoldersAreWalkedNotRead)
{
    // The member is the very item in the folder, so it resolves to the existing contact and needs
    // no extra group.
    amici->members = {rossi};
    TArRubrica book;
    LoadOutlook(book, nullptr);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(names(book.Contatti, book), (std::vector<AnsiString>{"Rossi", "Bianchi"}));
    ASSERT_EQ(book.Gruppi.size(), 2u);
    EXPECT_EQ(book.Gruppi[0].Nome, "Lavoro");
    EXPECT_EQ(book.Gruppi[1].Nome, "Clienti");
    EXPECT_EQ(names(book.Gruppi[1].Contatti, book), (std::vector<AnsiString>{"Neri"}));
    ASSERT_EQ(book.Liste.size(), 1u);
    EXPECT_EQ(names(book.Liste[0].Membri, book), (std::vector<AnsiString>{"Rossi"}));
    EXPECT_FALSE(src.loggedOn);

    TArOutlookFolder mailFolders;
    // With true the same tree gives the mail folders instead: Posta is returned, Lavoro and
    // Clienti are not.
    GetOutlookFolders(true, mailFolders, src.contacts);
    ASSERT_EQ(mailFolders.size(), 1u);
    EXPECT_EQ(mailFolders[0].Name, "Posta");
}

TEST_F(MailProgram, AOneOffMemberGetsAGroupNamedAfterTheList)
{
    // The ID is given as hexadecimal text. The four characters 0A0B are stored in the contact as
    // the two bytes 0x0A and 0x0B.
    amici->members = {FakeOutlookSource::oneOff("Esterno", "e@x.it", "0A0B")};
    TArRubrica book;
    LoadOutlook(book, nullptr);
    // The list's group comes after the two made from folders, although the list lies in the top
    // folder.
    ASSERT_EQ(book.Gruppi.size(), 3u);
    EXPECT_EQ(book.Gruppi[2].Nome, "Amici");
    ASSERT_EQ(book.Gruppi[2].Contatti.size(), 1u);
    EXPECT_EQ(book.Gruppi[2].Contatti[0].EMail, (TVLArrayString{"e@x.it"}));
    EXPECT_EQ(book.Gruppi[2].Contatti[0].EntryID, AnsiString("\x0a\x0b"));
    EXPECT_EQ(names(book.Liste[0].Membri, book), (std::vector<AnsiString>{"Esterno"}));
}

TEST_F(MailProgram, NestedListsEnd)
{
    // Interna is in no folder and is reached only as a member of Amici, yet it must become a list
    // of its own.
    auto inner = src.item(contactRow("I", "Interna", {}, MapiObjectType::MAPI_DISTLIST), Interface::DistListItem, "I");
    inner->members = {amici, rossi};
    amici->members = {inner, rossi};
    // The two lists hold each other: the cycle is broken when the test ends, whatever its outcome.
    const std::unique_ptr<void, std::function<void(void*)>> unlink(&inner, [&](void*) {
        // The pointer is never deleted. It only has to be non-null, because unique_ptr skips its
        // deleter for a null pointer. Being declared after inner, the guard also runs while inner
        // is still valid.
        inner->members.clear();
        amici->members.clear();
    });
    TArRubrica book;
    LoadOutlook(book, nullptr);
    ASSERT_EQ(book.Liste.size(), 2u);
    EXPECT_EQ(book.Liste[1].Lista.Nome, "Interna");
    // A nested list is not entered as a member of the outer one, so each keeps only Rossi.
    EXPECT_EQ(names(book.Liste[0].Membri, book), (std::vector<AnsiString>{"Rossi"}));
    EXPECT_EQ(names(book.Liste[1].Membri, book), (std::vector<AnsiString>{"Rossi"}));
}

TEST_F(MailProgram, AMemberIDOf90CharactersIsCutTo48)
{
    // 42 filler characters, the 2 of the ID and 46 zeros make 90. Cutting 48 from offset 42 leaves
    // the ID and the zeros, which are 24 bytes.
    const AnsiString wrapped = std::string(42, 'F') + rossi->entryIDHex + std::string(90 - 42 - 2, '0');
    ASSERT_EQ(wrapped.size(), 90u);
    ASSERT_EQ(rossi->entryIDHex.size(), 2u);   // "R" as hexadecimal
    // Only the 48 characters from the 43rd count: make them the item's ID.
    const AnsiString id48 = wrapped.substr(42, 48);
    auto item = src.item(contactRow(HexToEntryID(id48), "Rossi lungo"), Interface::ContactItem, HexToEntryID(id48));
    src.contacts->items.push_back(item);
    auto member = FakeOutlookSource::oneOff("Rossi come membro", {}, wrapped);
    // This ID begins like the long one but has 88 characters, so the length decides whether it is
    // cut.
    amici->members = {member, FakeOutlookSource::oneOff("Quasi", "q@x.it", wrapped.substr(0, 88))};
    TArRubrica book;
    LoadOutlook(book, nullptr);
    ASSERT_EQ(book.Liste.size(), 1u);
    // The first member found the item and links to it; the 88-character one-off stays a one-off.
    EXPECT_EQ(names(book.Liste[0].Membri, book), (std::vector<AnsiString>{"Rossi lungo", "Quasi"}));
    // Position 3 follows Rossi and Bianchi, as the list takes no place among the contacts. Group 0
    // means the book's own contacts.
    EXPECT_EQ(book.Liste[0].Membri[0].LinkContatto, 3);
    EXPECT_EQ(book.Liste[0].Membri[0].LinkGruppo, 0);
}

TEST_F(MailProgram, AMemberWithoutIDIsDroppedAndCounted)
{
    amici->members = {rossi, FakeOutlookSource::oneOff("Senza ID", "s@x.it", "")};
    TArRubrica book;
    LoadOutlook(book, nullptr);
    // The lost links are reported by PrepareRubrica, so it has to run before the count can be
    // checked. The filter Tutti removes nobody here, which leaves the missing ID as the sole loss.
    const TPrepareResult r = PrepareRubrica(FiltroContatti::Tutti, book);
    EXPECT_EQ(r.LinkPersi, 1);
    EXPECT_EQ(names(book.Liste[0].Membri, book), (std::vector<AnsiString>{"Rossi"}));
}

TEST_F(MailProgram, Version8TakesNoItemForAList)
{
    // The version is set on Rossi, the first item in the folder, yet it decides how Amici is read:
    // as an ordinary contact.
    rossi->version = "8.0";
    TArRubrica book;
    LoadOutlook(book, nullptr);
    EXPECT_TRUE(book.Liste.empty());
    EXPECT_EQ(names(book.Contatti, book), (std::vector<AnsiString>{"Rossi", "Bianchi", "Amici"}));
}

TEST_F(MailProgram, ALogonFailureIsShownAndLeavesTheBookEmpty)
{
    src.failLogon = "Accesso al profilo negato.";
    TArRubrica book;
    // The old entry must disappear even though the logon fails before anything is read.
    book.Contatti.push_back({});
    LoadOutlook(book, nullptr);
    EXPECT_TRUE(book.Contatti.empty());
    EXPECT_EQ(boxes.lastText(), "Accesso al profilo negato.");
}

TEST_F(MailProgram, AFolderErrorEndsTheFoldersWithAMessage)
{
    // The fake compares folder IDs as hexadecimal text, hence toHex. Lavoro fails before Clienti
    // is reached, so no group appears, while the top folder's contacts stay.
    src.failFolder = toHex("C1");
    TArRubrica book;
    LoadOutlook(book, nullptr);
    EXPECT_EQ(boxes.lastText(), "Impossibile aprire la cartella.");
    EXPECT_EQ(names(book.Contatti, book), (std::vector<AnsiString>{"Rossi", "Bianchi"}));
    EXPECT_TRUE(book.Gruppi.empty());
    EXPECT_FALSE(src.loggedOn);
}

TEST_F(MailProgram, Email2OnlyAddsToTheStoredAddresses)
{
    src.contacts->items.clear();
    auto item = add(*src.contacts, contactRow("E", "Emma", "mapi@x.it"));
    // The blanks are trimmed, and the address is appended after the one from the row instead of
    // replacing it.
    item->email2 = " due@x.it ";
    TArRubrica book;
    LoadOutlook(book, nullptr);
    ASSERT_EQ(book.Contatti.size(), 1u);
    EXPECT_EQ(book.Contatti[0].EMail, (TVLArrayString{"mapi@x.it", "due@x.it"}));
}

// The usable flag is the return value expected from ReadOutlookItem, and result is the name
// expected in the record.
struct FileAsCase {
    const char* name;
    const char* fileAs;
    const char* displayName;
    const char* company;
    bool usable;
    const char* result;
};

class FileAsName : public MailProgram, public ::testing::WithParamInterface<FileAsCase> {};

TEST_P(FileAsName, ShapesTheDisplayName)
{
    const FileAsCase& c = GetParam();
    // The item is put in no folder, because ReadOutlookItem is called directly and needs only the
    // source and the item.
    auto item = src.item(contactRow("F", c.displayName).text(PropTags::PR_COMPANY_NAME, c.company),
                         Interface::ContactItem, "F");
    item->fileAs = c.fileAs;
    TArContattiEle record;
    EXPECT_EQ(ReadOutlookItem(src, "F", false, *item, record), c.usable);
    // Checked for an unusable item too, whose name must stay empty.
    EXPECT_EQ(record.Nome, c.result);
}

// The file-as text goes in front, joined by a dash, unless the display name already contains it in
// any case: ROSSI is found in Mario Rossi, so nothing is added. The company is used only when both
// names are empty. Each first field becomes part of the test name, so it must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Items, FileAsName, ::testing::Values(
    FileAsCase{"file_as_in_front", "Rossi", "Mario Bianchi", "", true, "Rossi - Mario Bianchi"},
    FileAsCase{"display_name_contains_it", "ROSSI", "Mario Rossi", "", true, "Mario Rossi"},
    FileAsCase{"same_ignoring_case", "rossi mario", "Rossi Mario", "", true, "Rossi Mario"},
    FileAsCase{"empty_display_name", " Rossi ", "", "", true, "Rossi"},
    FileAsCase{"company_when_both_empty", "", "", "Rossi Srl", true, "Rossi Srl"},
    FileAsCase{"nothing_to_name_it", "", "", "", false, ""}),
    caseName);

} // namespace

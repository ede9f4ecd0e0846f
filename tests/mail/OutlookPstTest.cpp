/*
 * Checks what is read back from Outlook store files: an address book taken from contacts folders,
 * and e-mail items linked again to their case archives. Tests describe folders and items to a
 * PstWriter, write them to a file under a temporary home, then read that file through
 * TPstOutlookSource or TsxMAPI_Session. The writer holds its content in memory, so what a test
 * wants in the file has to be added before the write. The address book loads find the file through
 * a setting and a registered source, while the relink tests log a session on directly and put a
 * double in place of the case-file service.
 */
#include "OutlookPst.h"

#include "AppServices.h"
#include "CaseFileLinkDouble.h"
#include "FifoRelease.h"
#include "LocalSettings.h"
#include "MessageBoxRecorder.h"
#include "PstWriter.h"
#include "TempHome.h"
#include "sx_MAPI.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

using namespace orv::mail;
using namespace psttest;

namespace {

// A one-off entry ID with Unicode texts: a name and an address of no stored item.
std::string oneOffEntryId(std::string_view name, std::string_view address)
{
    std::string id(4, '\0');
    // The explicit length matters: the eleventh byte is zero, so a string built from the bare
    // literal would stop after ten bytes.
    id += std::string("\x81\x2B\x1F\xA4\xBE\xA3\x10\x19\x9D\x6E\x00\xDD\x01\x0F\x54\x02", 16);
    // This literal starts with a zero byte, so without the length of 4 it would add nothing.
    id += std::string("\x00\x00\x01\x90", 4);
    for (const std::string_view t : {name, std::string_view("SMTP"), address}) {
        id += text(0, t).value;
        // Each text ends with a zero of two bytes, the width of its characters. The order is fixed
        // as name, address type, address, since nothing else in the ID marks which text is which.
        id += std::string(2, '\0');
    }
    return id;
}

// A list member that is an item of the store: the store's entry ID wrapped.
std::string wrappedEntryId(const std::string& storeEntryId)
{
    // The wrapper is 4 + 16 + 1 = 21 bytes, and the store's own entry ID follows it unchanged.
    std::string id(4, '\0');
    id += std::string("\xC0\x91\xAD\xD3\x51\x9D\xCF\x11\xA4\xA9\x00\xAA\x00\x47\xFA\xA4", 16);
    id.push_back('\xC3');
    return id + storeEntryId;
}

// Fixture for the address book: it builds a store with the writer, loads it through the same
// setting and source registration each time, and records the message boxes shown on the way.
struct OutlookPstBook : public ::testing::Test {
    // Members are constructed before this body runs, so the temporary home is already in place
    // when the settings file name is initialised.
    OutlookPstBook() { InitIniFileName(); }

    // Builds a contact from the texts given. An empty argument leaves its property out altogether
    // instead of storing an empty text, which lets a test tell a contact with no display name, or
    // with a second address alone, from a complete one. The named IDs are registered with the
    // writer here, so this must run before the file is written.
    PstMessage contact(std::string_view display, std::string_view fileAs, std::string_view email1,
                       std::string_view email2 = {})
    {
        PstMessage c;
        c.messageClass = "IPM.Contact";
        if (!display.empty())
            c.props.push_back(text(0x3001, display));
        if (!fileAs.empty())
            c.props.push_back(text(writer.namedId(psetidAddress(), 0x8005), fileAs));
        if (!email1.empty())
            c.props.push_back(text(writer.namedId(psetidAddress(), 0x8083), email1));
        if (!email2.empty())
            c.props.push_back(text(writer.namedId(psetidAddress(), 0x8093), email2));
        c.props.push_back(text(writer.namedId(psetidCommon(), 0x8554), "11.0"));
        return c;
    }

    // Writes the store first, replacing whatever stands on disk. A test that alters the file's
    // bytes by hand has to call loadWritten instead, or its change would be lost.
    TArRubrica load()
    {
        writer.write(file);
        return loadWritten();
    }

    // The book loaded from the file as it stands on disk.
    TArRubrica loadWritten()
    {
        WriteOutlookPstFile(file);
        // The chooser answers with an empty name, as a user who picks no file would, so the load
        // can only succeed with the file named in the setting.
        TPstOutlookSource source([](QWidget*, const AnsiString&) { return AnsiString(); });
        SetOutlookSource(&source);
        TArRubrica book;
        LoadOutlook(book, nullptr);
        // The registered pointer refers to a local object, so it is cleared before this function
        // returns; otherwise it would be left dangling for the next load.
        SetOutlookSource(nullptr);
        // An EXPECT and not an ASSERT: the fatal form returns without a value, which a function
        // returning the book does not allow.
        EXPECT_FALSE(source.IsLoggedOn()) << "the file is closed after the load";
        return book;
    }

    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;
    // The initialiser uses home, so this member must stay declared after it: members are
    // initialised in the order of their declaration.
    std::string file = (home.root() / "Outlook.pst").string();
    PstWriter writer;
};

std::vector<std::string> namesOf(const TArContatti& list)
{
    std::vector<std::string> out;
    for (const auto& c : list)
        out.push_back(c.Nome);
    return out;
}

TEST_F(OutlookPstBook, ReadsTheContactsFolderItsGroupsAndLists)
{
    const std::uint32_t contacts = writer.addFolder(writer.ipmSubtree(), "Contatti", "IPF.Contact");
    const std::uint32_t suppliers = writer.addFolder(contacts, "Fornitori", "IPF.Contact");
    const std::uint32_t mail = writer.addFolder(contacts, "Posta dei contatti", "IPF.Note");
    const std::uint32_t inner = writer.addFolder(mail, "Clienti", "IPF.Contact");
    // This property of the root folder is what names the contacts folder. A later test leaves it
    // out and relies on the container class.
    writer.addFolderProp(writer.rootFolder(), binary(0x36D1, writer.entryId(contacts)));

    const std::uint32_t verdi = writer.addMessage(contacts, contact("Carlo Verdi", "Verdi Carlo", "carlo@esempio.it"));
    writer.addMessage(contacts, contact("Ufficio Verdi e Figli", "Verdi", "ufficio@esempio.it"));
    writer.addMessage(contacts, contact("", "Solo Archivio", "archivio@esempio.it"));
    // The first address is empty and the second is not, so only property 0x8093 is stored for this
    // contact.
    writer.addMessage(contacts, contact("Sara Neri", "", "", "sara.casa@esempio.it"));
    writer.addMessage(suppliers, contact("Ditta Gialli", "", "gialli@esempio.it"));
    writer.addMessage(mail, contact("Da non leggere", "", "no@esempio.it"));
    writer.addMessage(inner, contact("Cliente Blu", "", "blu@esempio.it"));

    PstMessage list;
    list.messageClass = "IPM.DistList";
    // Members (0x8055) and one-off copies (0x8054) run in parallel, one entry per member. The
    // first member points at the stored contact Verdi, the second stands for a person who has no
    // item in the store.
    list.props = {text(0x3001, "Colleghi"),
                  multiBinary(writer.namedId(psetidAddress(), 0x8055),
                              {wrappedEntryId(writer.entryId(verdi)), oneOffEntryId("Esterno Rosa", "rosa@altro.it")}),
                  multiBinary(writer.namedId(psetidAddress(), 0x8054),
                              {oneOffEntryId("Carlo Verdi", "carlo@esempio.it"), oneOffEntryId("Esterno Rosa", "rosa@altro.it")})};
    writer.addMessage(contacts, list);

    const TArRubrica book = load();
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
    // The four names cover the ways display name and file-as text combine. Two different texts are
    // joined, file-as first; "Verdi" already occurs in "Ufficio Verdi e Figli", which stays alone;
    // and when one of the two is absent the other serves as the name.
    EXPECT_EQ(namesOf(book.Contatti),
              (std::vector<std::string>{"Verdi Carlo - Carlo Verdi", "Ufficio Verdi e Figli", "Solo Archivio", "Sara Neri"}));
    ASSERT_EQ(book.Contatti.size(), 4u);
    EXPECT_EQ(book.Contatti[0].EMail, TVLArrayString{"carlo@esempio.it"});
    EXPECT_EQ(book.Contatti[3].EMail, TVLArrayString{"sara.casa@esempio.it"}) << "the second address alone";

    ASSERT_EQ(book.Liste.size(), 1u);
    EXPECT_EQ(book.Liste[0].Lista.Nome, "Colleghi");
    // The member that is a stored contact comes back with an empty name, because it only refers to
    // that contact; the outside member carries its own.
    EXPECT_EQ(namesOf(book.Liste[0].Membri), (std::vector<std::string>{"", "Esterno Rosa"})) << "a link, then the one-off";

    std::vector<std::string> groups;
    for (const auto& g : book.Gruppi)
        groups.push_back(g.Nome);
    // The mail folder is not read, its own contacts folder is; the list's outside member gets a
    // group named after the list.
    EXPECT_EQ(groups, (std::vector<std::string>{"Fornitori", "Clienti", "Colleghi"}));
    // Fatal on purpose, as the lines below index up to element 2 and would read past the end of a
    // shorter list.
    ASSERT_EQ(book.Gruppi.size(), 3u);
    EXPECT_EQ(namesOf(book.Gruppi[0].Contatti), std::vector<std::string>{"Ditta Gialli"});
    EXPECT_EQ(namesOf(book.Gruppi[2].Contatti), std::vector<std::string>{"Esterno Rosa"});
    EXPECT_EQ(book.Gruppi[2].Contatti[0].EMail, TVLArrayString{"rosa@altro.it"});
}

TEST_F(OutlookPstBook, FindsTheFirstContactsFolderWhenTheStoreNamesNone)
{
    // The mail folder comes first and has no contacts, so taking the first subfolder without
    // looking at its container class would leave the book empty.
    writer.addFolder(writer.ipmSubtree(), "Posta in arrivo", "IPF.Note");
    const std::uint32_t contacts = writer.addFolder(writer.ipmSubtree(), "Rubrica", "IPF.Contact");
    writer.addMessage(contacts, contact("Anna Bianchi", "", "anna@esempio.it"));

    const TArRubrica book = load();
    EXPECT_EQ(namesOf(book.Contatti), std::vector<std::string>{"Anna Bianchi"});
}

TEST_F(OutlookPstBook, ADamagedFileIsShownAndTheBookStaysEmpty)
{
    writer.write(file);
    std::string bytes = orv::test::readFile(file);
    // Keeps only the first 17408 + 100 = 17508 bytes, so the file still begins like a store but
    // ends early.
    bytes.resize(0x4400 + 100);
    writer.addFolder(writer.ipmSubtree(), "Contatti", "IPF.Contact");
    orv::test::writeFile(file, bytes);
    const TArRubrica book = loadWritten();
    ASSERT_EQ(boxes.count(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the text begins with the message and the file name, whatever reason follows.
    EXPECT_EQ(boxes.lastText().rfind("Impossibile leggere il file \"" + file + "\": ", 0), 0u) << boxes.lastText();
    EXPECT_EQ(boxes.lastText().find("MAPI"), std::string::npos) << boxes.lastText();
    EXPECT_TRUE(book.Contatti.empty());
}

TEST_F(OutlookPstBook, AsksForTheFileWhenTheSettingNamesNone)
{
    const std::uint32_t contacts = writer.addFolder(writer.ipmSubtree(), "Contatti", "IPF.Contact");
    writer.addMessage(contacts, contact("Anna Bianchi", "", "anna@esempio.it"));
    writer.write(file);
    // The setting names a file that was never created, which is what makes the source turn to its
    // chooser.
    WriteOutlookPstFile((home.root() / "sparito.pst").string());
    int asked = 0;
    TPstOutlookSource source([&](QWidget*, const AnsiString&) {
        ++asked;
        return AnsiString(file);
    });
    (void)source.ContactsFolder();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReadOutlookPstFile(), file) << "the choice is remembered";
    // Closes the first source before the setting is emptied for the second one.
    source.Logoff();

    TPstOutlookSource refused([](QWidget*, const AnsiString&) { return AnsiString(); });
    // Without this the setting would still name the file chosen above, and the second source would
    // have no reason to ask.
    WriteOutlookPstFile("");
    try {
        (void)refused.ContactsFolder();
        FAIL() << "no file, no folder";
    } catch (const EOrvanto& e) {
        EXPECT_EQ(e.message(), NessunFilePst);
    }
}

TEST_F(OutlookPstBook, NamesOfContactsAndListsLoseTheSubjectMarker)
{
    const std::uint32_t contacts = writer.addFolder(writer.ipmSubtree(), "Contatti", "IPF.Contact");
    // The literal is split because a hex escape takes in every hex digit that follows: written in
    // one piece, \x01A would be the single character 0x1A and the name would lose its first
    // letter.
    writer.addMessage(contacts, contact("\x01\x01" "Anna Bianchi", "", "anna@esempio.it"));
    PstMessage list;
    list.messageClass = "IPM.DistList";
    list.props.push_back(text(0x3001, "\x01\x01" "Clienti"));
    list.props.push_back(text(writer.namedId(psetidCommon(), 0x8554), "11.0"));
    writer.addMessage(contacts, list);
    const TArRubrica book = load();
    EXPECT_EQ(namesOf(book.Contatti), std::vector<std::string>{"Anna Bianchi"});
    ASSERT_EQ(book.Liste.size(), 1u);
    EXPECT_EQ(book.Liste.front().Lista.Nome, "Clienti");
}

TEST_F(OutlookPstBook, AFifoChosenAsTheFileIsRefusedAsByTheOtherImports)
{
    const std::string fifo = (home.root() / "tubo.pst").string();
    // Opening a FIFO for reading normally waits until something opens it for writing, and nothing
    // does here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    WriteOutlookPstFile((home.root() / "sparito.pst").string());
    TPstOutlookSource source([&](QWidget*, const AnsiString&) { return AnsiString(fifo); });
    std::string message;
    // The exception is caught inside the callable, so that the helper sees it end normally and the
    // message can be compared afterwards.
    EXPECT_TRUE(orv::test::endsWithoutAWriter(fifo, [&] {
        try {
            (void)source.ContactsFolder();
        } catch (const EOrvanto& e) {
            message = e.message();
        }
    }));
    EXPECT_EQ(message, "Impossibile leggere il file \"" + fifo + "\": non è un file regolare o non esiste.");
    EXPECT_FALSE(source.IsLoggedOn());
}

// A class matches when it is equal to a known one or continues it after a dot:
// "IPF.Contact.MOC.QuickContacts" gives 2 like "IPF.Contact", while "IPF.ContactX" is a different
// class and falls back to 0.
TEST(OutlookPstFolders, DefaultItemTypeFollowsTheContainerClass)
{
    EXPECT_EQ(DefaultItemTypeOf(""), 0);
    EXPECT_EQ(DefaultItemTypeOf("IPF.Note"), 0);
    EXPECT_EQ(DefaultItemTypeOf("IPF.Appointment"), 1);
    EXPECT_EQ(DefaultItemTypeOf("IPF.Contact"), 2);
    EXPECT_EQ(DefaultItemTypeOf("IPF.Contact.MOC.QuickContacts"), 2);
    EXPECT_EQ(DefaultItemTypeOf("IPF.ContactX"), 0);
    EXPECT_EQ(DefaultItemTypeOf("IPF.Task"), 3);
    EXPECT_EQ(DefaultItemTypeOf("IPF.Journal"), 4);
    EXPECT_EQ(DefaultItemTypeOf("IPF.StickyNote"), 5);
}

// The case-file link as the relink uses it: link ids split at 6 characters, documents rewritten
// unless the script says otherwise.
class RelinkCaseLink : public orv::test::CaseFileLinkDouble {
public:
    bool SplitDocLinkID(const AnsiString& linkID, AnsiString& iddb, AnsiString& dcmid) override
    {
        // Exactly 18 characters are accepted, 6 for the archive and 12 for the document:
        // "STUDIO000000000042" splits into "STUDIO" and "000000000042", while "LQ42" is turned
        // down.
        if (linkID.size() != 18)
            return false;
        iddb = linkID.substr(0, 6);
        dcmid = linkID.substr(6);
        return true;
    }
    bool RelinkEMailDocument(const AnsiString& iddb, const AnsiString& dcmid, const AnsiString& archivePath,
                             const std::vector<AnsiString>&, const std::vector<AnsiString>&, AnsiString& errorText) override
    {
        rewritten.push_back(iddb + "/" + dcmid + "@" + archivePath);
        // One field drives both answers: an empty failure means success with no error text,
        // anything else is handed back as the reason.
        errorText = failure;
        return failure.empty();
    }
    std::vector<AnsiString> rewritten;
    AnsiString failure;
};

// One item and the outcome expected for it. The link ID is expected in failing cases too, since
// the caller still needs to know which link could not be carried over.
struct RelinkCase {
    const char* name;
    const char* docID;        // empty: the item carries none
    bool ok;
    const char* linkID;
    const char* error;
    const char* failure;      // what rewriting the document answers
};

class OutlookRelink : public ::testing::TestWithParam<RelinkCase> {};

TEST_P(OutlookRelink, CarriesTheCaseLinkOver)
{
    const RelinkCase& c = GetParam();
    orv::test::TempHome home;
    PstWriter w;
    const std::uint32_t inbox = w.addFolder(w.ipmSubtree(), "Posta in arrivo", "IPF.Note");
    PstMessage m;
    m.props = {text(0x0037, "collegata")};
    // Tests the first character, so an empty docID adds no property at all and the item counts as
    // unlinked.
    if (*c.docID)
        m.props.push_back(text(w.namedId(psPublicStrings(), "IDLQDOC"), c.docID));
    const std::uint32_t item = w.addMessage(inbox, m);
    const std::string file = (home.root() / "Outlook.pst").string();
    w.write(file);

    RelinkCaseLink link;
    link.failure = c.failure;
    orv::services::AppServices services;
    services.CaseFileLink = &link;
    // Declared after the services and the link it makes reachable, so it is destroyed before them.
    const orv::services::ScopedAppServices scope(services);
    TCaseArchives archives;
    // Paths and IDDBs go together by position, and so do RejIDDBs and RejReasons: STUDIO is usable
    // at its path, VECCHI is known but refused with the reason given.
    archives.Paths = {"/srv/lumaq/studio"};
    archives.IDDBs = {"STUDIO"};
    archives.RejIDDBs = {"VECCHI"};
    archives.RejReasons = {"Archivio VECCHI non raggiungibile"};
    TsxMAPI_Session session;
    session.SetProfileName(file);
    session.Logon();
    AnsiString error, linkID;
    EXPECT_EQ(RelinkOutlookItem(session, toHex(w.entryId(item)), archives, error, linkID), c.ok);
    EXPECT_EQ(linkID, c.linkID);
    EXPECT_EQ(error, c.error);
}

// The first six characters decide the outcome. "studio" finds the archive STUDIO in spite of its
// case, and the ID is returned as stored. "VECCHI" gives the reason kept for the rejected archive.
// "ALTRO0000000000001" yields "ALTRO0", which is in neither list and is named in the error.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutlookRelink,
    ::testing::Values(
        RelinkCase{"no_link", "", true, "", "", ""},
        RelinkCase{"usable_archive", "studio000000000042", true, "studio000000000042", "", ""},
        RelinkCase{"rewrite_fails", "STUDIO000000000042", false, "STUDIO000000000042",
                   "e-mail collegata a Lumaq con IDLQ = STUDIO000000000042\r\n\r\nDocumento non trovato.",
                   "Documento non trovato."},
        RelinkCase{"rejected_archive", "VECCHI000000000001", false, "VECCHI000000000001",
                   "e-mail collegata a Lumaq con IDLQ = VECCHI000000000001\r\n\r\nArchivio VECCHI non raggiungibile", ""},
        RelinkCase{"unknown_archive", "ALTRO0000000000001", false, "ALTRO0000000000001",
                   "e-mail collegata a Lumaq con IDLQ = ALTRO0000000000001\r\n\r\n<archivi di Lumaq con ID=ALTRO0 non "
                   "ritrovati>", ""},
        RelinkCase{"not_a_link_id", "LQ42", false, "LQ42",
                   "e-mail collegata a Lumaq con IDLQ = LQ42\r\n\r\nErrore in ParseIDLQ per IDLQ = LQ42", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutlookRelinkItem, AnItemNotInTheFileIsNamed)
{
    orv::test::TempHome home;
    PstWriter w;
    const std::string file = (home.root() / "Outlook.pst").string();
    w.write(file);
    TsxMAPI_Session session;
    session.SetProfileName(file);
    session.Logon();
    AnsiString error, linkID;
    // No message was added to this store, so the ID has the right form but leads to no item; the
    // error must repeat it in the same hex form.
    const AnsiString missing = toHex(w.entryId(0x7FFFE4));
    EXPECT_FALSE(RelinkOutlookItem(session, missing, TCaseArchives{}, error, linkID));
    EXPECT_EQ(error, "Impossibile trovare l'e-mail con EntryID = " + missing);
}

} // namespace

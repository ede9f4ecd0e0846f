/*
 * Checks the decisions behind the compose commands: which accounts the menus offer, how forwards
 * are named and written to disk, where a draft may be created and what happens once the editor
 * closes. Menus and close actions come from plain input structs, so their tests build the input by
 * hand, turn the result into a short text and compare that with a table of cases. The last fixture
 * fills a database and checks the step before, in which accounts, rights and fax pages are read.
 * User globals and the ini file outlive a test, so fixtures reset the former and temporary homes
 * hold the latter.
 */
#include "ComposeCommands.h"

#include "CurrentUser.h"
#include "DataLayerFixture.h"
#include "FaxRows.h"
#include "IMsgEditor.h"
#include "LocalSettings.h"
#include "TempHome.h"
#include "TiffFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace orv::mainwin;
using orv::services::TEditorCloseReport;

// --- The account menus, from accounts made by hand ---------------------------------------------------

// An item as "Tag" plus "/h" when it runs, "/off" when disabled, "*" when checked; sub-items as
// "caption=Tag" in brackets.
std::string cmShape(const TAccountMenuEntry& e)
{
    // An entry with sub-items prints neither its tag nor "/h", so the cases say nothing about
    // those two values on a parent.
    std::string s = e.Items.empty() ? std::to_string(e.Tag) : std::string();
    if (e.Runs && e.Items.empty())
        s += "/h";
    // Enabled is optional. Just an explicit false prints "/off"; an unset value and true look the
    // same here.
    if (e.Enabled && !*e.Enabled)
        s += "/off";
    if (e.Checked)
        s += "*";
    if (!e.Items.empty()) {
        s += "[";
        for (std::size_t i = 0; i < e.Items.size(); ++i)
            s += (i ? ", " : "") + e.Items[i].Caption + "=" + cmShape(e.Items[i]);
        s += "]";
    }
    return s;
}

TMenuAccount cmAccount(std::int32_t id, const char* caption, bool canCreate = true) { return {id, caption, canCreate}; }

// One row of the menu table: the input and four expected shapes. The shape in rispondi is used for
// three menus and the one in faxByEMail for two, so those groups must stay alike.
struct MenuCase {
    const char* name;
    TAccountMenuInput input;
    const char* nuovoEmail;
    const char* rispondi;
    const char* asAttach;
    const char* faxByEMail;
};

class AccountMenus : public ::testing::TestWithParam<MenuCase> {};

TEST_P(AccountMenus, FollowTheAccountsAndTheCurrentEMail)
{
    // Reply, reply to all and forward share one expectation, because they start from the account
    // of the current message. Forwarding a fax or an SMS by e-mail starts a new mail from the open
    // folder instead.
    const MenuCase& c = GetParam();
    const TAccountMenus m = BuildAccountMenus(c.input);
    EXPECT_EQ(cmShape(m.NuovoEmail), c.nuovoEmail);
    EXPECT_EQ(cmShape(m.Rispondi), c.rispondi);
    EXPECT_EQ(cmShape(m.RispondiATutti), c.rispondi);
    EXPECT_EQ(cmShape(m.Inoltra), c.rispondi);
    EXPECT_EQ(cmShape(m.InoltraEMailAsAttach), c.asAttach);
    EXPECT_EQ(cmShape(m.InoltraFaxByEMail), c.faxByEMail);
    EXPECT_EQ(cmShape(m.InoltraSMSByEMail), c.faxByEMail);
}

// The defaults describe a folder with no e-mail selected. The last argument is the current
// message's account when it is not among those of the open folder.
TAccountMenuInput cmInput(std::vector<TMenuAccount> email, bool currentIsEMail = false, std::int32_t current = 0,
                          std::optional<TMenuAccount> elsewhere = std::nullopt)
{
    TAccountMenuInput in;
    in.EMail = std::move(email);
    in.CurrentIsEMail = currentIsEMail;
    in.CurrentAccount = current;
    in.CurrentAccountElsewhere = std::move(elsewhere);
    return in;
}

// A tag of 0 with "/h" is a command that runs without an account, while a bare "0" does not run,
// as for replies when no e-mail is selected. With accounts 5, 6 and 7 and a message of 7, the
// reply menu reads 7, 6, 5: the message's account and the first one trade places. An account from
// elsewhere is put in front and checked. If the message's account is neither listed nor found
// elsewhere, the reply falls back to the plain list. The case names become test names, so they use
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, AccountMenus, ::testing::Values(
    // No account folder, or one without e-mail accounts: the commands ask for an account folder.
    MenuCase{"no_account", cmInput({}), "0/h", "0", "0", "0/h"},
    MenuCase{"one_account", cmInput({cmAccount(5, "a@studio.it")}), "5/h", "0", "0", "5/h"},
    MenuCase{"one_account_without_create_right", cmInput({cmAccount(5, "a@studio.it", false)}), "5/h/off", "0", "0",
             "5/h/off"},
    MenuCase{"two_accounts", cmInput({cmAccount(5, "a@studio.it"), cmAccount(6, "b@studio.it", false)}),
             "[a@studio.it=5/h, b@studio.it=6/h/off]", "0", "0", "[a@studio.it=5/h, b@studio.it=6/h/off]"},
    MenuCase{"reply_from_the_only_account", cmInput({cmAccount(5, "a@studio.it")}, true, 5), "5/h", "5/h", "5/h",
             "5/h"},
    // The message's account goes to the top, checked.
    MenuCase{"reply_from_the_third_account",
             cmInput({cmAccount(5, "a@x.it"), cmAccount(6, "b@x.it"), cmAccount(7, "c@x.it")}, true, 7),
             "[a@x.it=5/h, b@x.it=6/h, c@x.it=7/h]", "[c@x.it=7/h*, b@x.it=6/h, a@x.it=5/h]",
             "[a@x.it=5/h, b@x.it=6/h, c@x.it=7/h]", "[a@x.it=5/h, b@x.it=6/h, c@x.it=7/h]"},
    MenuCase{"reply_account_of_another_folder_first",
             cmInput({cmAccount(5, "a@x.it")}, true, 9, cmAccount(9, "\"Segreteria\" s@y.it (Altro)", false)),
             "5/h", "[\"Segreteria\" s@y.it (Altro)=9/h/off*, a@x.it=5/h]", "5/h", "5/h"},
    // Outside an account folder the reply still offers the message's own account.
    MenuCase{"reply_outside_an_account_folder", cmInput({}, true, 9, cmAccount(9, "s@y.it (Altro)")), "0/h",
             "[s@y.it (Altro)=9/h*]", "0/h", "0/h"},
    MenuCase{"email_without_account", cmInput({cmAccount(5, "a@x.it"), cmAccount(6, "b@x.it")}, true, 0),
             "[a@x.it=5/h, b@x.it=6/h]", "[a@x.it=5/h, b@x.it=6/h]", "[a@x.it=5/h, b@x.it=6/h]",
             "[a@x.it=5/h, b@x.it=6/h]"},
    MenuCase{"account_deleted_meanwhile", cmInput({cmAccount(5, "a@x.it")}, true, 9), "5/h", "5/h", "5/h", "5/h"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AccountMenuDrafts, NoneOneOrSeveralAccounts)
{
    TAccountMenuInput in;
    // Without accounts, sending from a draft has nothing to send with and does not run.
    EXPECT_EQ(cmShape(BuildAccountMenus(in).NewEMailFromBozza), "0");
    in.DraftEMail = {cmAccount(3, "a@x.it (Ufficio)")};
    in.DraftSMS = {cmAccount(1, "333 (SMS)"), cmAccount(2, "334 (SMS)")};
    const TAccountMenus m = BuildAccountMenus(in);
    EXPECT_EQ(cmShape(m.NewEMailFromBozza), "3/h");
    EXPECT_EQ(cmShape(m.NewSMSFromBozza), "[333 (SMS)=1/h, 334 (SMS)=2/h]");
    // Creating a draft needs no account, so both commands run with tag 0 even when there are
    // accounts to choose from.
    EXPECT_EQ(cmShape(m.NewBozzaEMail), "0/h");
    EXPECT_EQ(cmShape(m.NewBozzaSMS), "0/h");
}

// --- Names and texts of the forwards ----------------------------------------------------------------------

TEST(ForwardNames, StemsAreCutAndMadeSafe)
{
    // The stem becomes a file name. A slash turns into '-' and a colon into '_', a blank subject
    // is replaced by "e-mail", 300 characters are cut to 60, and ".." becomes "_" because it would
    // otherwise name the parent directory.
    EXPECT_EQ(EMailForwardStem("Preventivo"), "Preventivo");
    EXPECT_EQ(EMailForwardStem("a/b:c"), "a-b_c");
    EXPECT_EQ(EMailForwardStem("   "), "e-mail");
    EXPECT_EQ(EMailForwardStem(""), "e-mail");
    EXPECT_EQ(EMailForwardStem(std::string(300, 'x')), std::string(60, 'x'));
    EXPECT_EQ(EMailForwardStem(".."), "_");
    TBFSMsg fax;
    fax.DTRxTx = "03-02-2026 10:15:00";
    fax.MsgFrom = "0612345";
    fax.MsgTo = "0298765";
    // The parts are joined with underscores, and the colons of the time are replaced as well.
    EXPECT_EQ(FaxForwardStem(fax), "Fax_03-02-2026 10_15_00_0612345_0298765");
    // The number counts earlier attempts. Each further one adds its suffix to the previous name,
    // so the third is "(2)(3)" and not "(3)".
    EXPECT_EQ(ForwardFileName("Offerta", 0, ".eml"), "Offerta.eml");
    EXPECT_EQ(ForwardFileName("Offerta", 1, ".eml"), "Offerta(2).eml");
    EXPECT_EQ(ForwardFileName("Offerta", 2, ".eml"), "Offerta(2)(3).eml");
}

TEST(ForwardTexts, SubjectsAndTheFramedSmsBody)
{
    TBFSMsg sms;
    sms.DTRxTx = "03-02-2026 10:15:00";
    sms.MsgFrom = "3331234567";
    sms.MsgTo = "3339876543";
    EXPECT_EQ(SmsByEMailSubject(sms), "SMS del 03-02-2026 10:15:00 da 3331234567 per 3339876543");
    EXPECT_EQ(FaxByEMailSubject(sms), "Fax del 03-02-2026 10:15:00 da 3331234567 per 3339876543");
    // The frame is 43 dashes above and below the text. A text that already ends in a line break
    // gets no second one, while an empty text still gets its own break, which leaves an empty line
    // between the frames.
    const std::string line(43, '-');
    EXPECT_EQ(SmsByEMailBody("Arrivo alle 10"), line + "\r\nArrivo alle 10\r\n" + line);
    EXPECT_EQ(SmsByEMailBody("Arrivo\r\n"), line + "\r\nArrivo\r\n" + line);
    EXPECT_EQ(SmsByEMailBody(""), line + "\r\n\r\n" + line);
}

// Reads in binary so that line breaks come back as written. A file that cannot be opened gives an
// empty string, which the comparisons with "uno" and "tre" would catch.
std::string cmRead(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ForwardFiles, ThreeForwardsOfOneSubjectAreKeptApartAndListed)
{
    orv::test::TempHome home;
    // Comes after the temporary home is set up, because the ini file named here receives the
    // TempFiles entries checked below.
    InitIniFileName();
    const auto dir = home.root() / "temp";
    std::filesystem::create_directories(dir);
    // The three writes use the same stem, so each must find the names already taken and move on.
    // Reading the first file again at the end shows that it was not overwritten.
    std::vector<std::filesystem::path> files;
    for (const char* text : {"uno", "due", "tre"})
        files.push_back(WriteForwardFile(dir, "Offerta", ".eml", text));
    EXPECT_EQ(files[0].filename(), "Offerta.eml");
    EXPECT_EQ(files[1].filename(), "Offerta(2).eml");
    EXPECT_EQ(files[2].filename(), "Offerta(2)(3).eml");
    EXPECT_EQ(cmRead(files[2]), "tre");
    EXPECT_EQ(cmRead(files[0]), "uno");
    // Each written file is entered in the ini file under its full path, with "T" as the value.
    for (const auto& f : files)
        EXPECT_EQ(LocalIniFile().ReadString("TempFiles", f.string(), ""), "T") << f;
    // The size is handed over by the caller; 3 is the length of "due". The attachment shows the
    // bare file name without its directory.
    const TAttachListEle a = ForwardAttachment(files[1], 3);
    EXPECT_EQ(a.FileName, "Offerta(2).eml");
    EXPECT_EQ(a.Size, 3);
    EXPECT_EQ(a.PartIndex, -1);
    EXPECT_TRUE(a.DeleteAfterUse);
}

TEST(ForwardFiles, AFolderThatRefusesTheFileRaisesItsError)
{
    orv::test::TempHome home;
    InitIniFileName();
    // The directory does not exist, and writing a forward does not create it.
    EXPECT_THROW((void)WriteForwardFile(home.root() / "assente", "Offerta", ".eml", "x"), EOrvanto);
    // The superuser may write regardless of permission bits, so this part makes sense just for
    // ordinary users. Mode 0500 takes away the owner's write permission, and 0700 gives it back
    // before the home is removed.
    if (::geteuid() != 0) {
        const auto dir = home.root() / "chiusa";
        std::filesystem::create_directories(dir);
        ::chmod(dir.c_str(), 0500);
        EXPECT_THROW((void)WriteForwardFile(dir, "Offerta", ".eml", "x"), EOrvanto);
        ::chmod(dir.c_str(), 0700);
    }
}

// --- Drafts ------------------------------------------------------------------------------------------

TEST(NewDrafts, AreRefusedWhereNoDraftCanStay)
{
    // The arguments are the folder kind, its name and the right to create. Kinds 'C', 'O' and 'V'
    // are refused even with the right, each with its own text, and the name is trimmed before it
    // is quoted. Other kinds depend on the right alone, and nullopt means that the draft may be
    // made.
    EXPECT_EQ(NewDraftRefusal('C', " Ufficio ", true), "Selezionare una sottocartella di \"Ufficio\".");
    EXPECT_EQ(NewDraftRefusal('O', "In uscita", true), "Selezionare una cartella differente da \"In uscita\".");
    EXPECT_EQ(NewDraftRefusal('V', "Da evadere", true), "Selezionare una cartella differente da \"Da evadere\".");
    EXPECT_EQ(NewDraftRefusal(' ', "Archivio", false),
              "Non si dispone del diritto di creazione nella cartella selezionata.");
    EXPECT_EQ(NewDraftRefusal(' ', "Archivio", true), std::nullopt);
    EXPECT_EQ(NewDraftRefusal('I', "In entrata", true), std::nullopt);
}

// --- The editor's close report --------------------------------------------------------------------

TEditorCloseReport ceReport(int kind, int result)
{
    TEditorCloseReport r;
    r.ModalResult = result;
    r.EditKind = kind;
    r.FolderID = 8;
    r.Msg.ID = 70;
    r.Msg.IDAccount = 3;
    r.Msg.MsgTo = "a@x.it";
    r.Msg.MsgCc = "b@x.it";
    return r;
}

// The actions as "link:<iddb>/<pra> send:<account> list:<folder>/<msg> delete close".
std::string ceShape(const TEditorCloseActions& a)
{
    std::string s;
    if (a.Link)
        s += "link:" + a.LinkIDDB + "/" + a.LinkIDPra + " ";
    if (a.Send)
        s += "send:" + std::to_string(a.SendAccount) + " ";
    if (a.LoadList)
        s += "list:" + std::to_string(a.ListFolder) + "/" + std::to_string(a.ShowMsgID) + " ";
    if (a.DeleteLentFiles)
        s += "delete ";
    if (a.CloseMain)
        s += "close";
    return s;
}

struct CloseCase {
    const char* name;
    TEditorCloseReport report;
    TEditorCloseContext context;
    const char* actions;
};

// Takes the report by value and returns the changed copy, which lets a table row adjust a few
// fields within one expression.
TEditorCloseReport ceWith(TEditorCloseReport r, const std::function<void(TEditorCloseReport&)>& change)
{
    change(r);
    return r;
}

// The selected folder defaults to 8, the folder of ceReport, so the list is reloaded unless a case
// picks another one. The start IDs are filled in even for a normal start, so "sent_new_mail" also
// shows that they are not linked then.
TEditorCloseContext ceContext(TStartMode mode = TStartMode::Normal, bool lumaq = false, std::int32_t selected = 8)
{
    TEditorCloseContext c;
    c.StartMode = mode;
    c.LumaqActive = lumaq;
    c.StartIDDB = "DB01";
    c.StartIDPra = "P 7";
    c.SelectedFolder = selected;
    return c;
}

class EditorClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(EditorClose, DecidesWhatFollows)
{
    EXPECT_EQ(ceShape(EditorCloseActions(GetParam().report, GetParam().context)), GetParam().actions);
}

// The list is reloaded when the selected folder is the report's, so selecting folder 2 or 0 drops
// that step. A message still being processed is not sent, but its list is refreshed. A cancelled
// editor refreshes the list if something had been saved before. After reading, the message to show
// comes from MsgID, 12, and not from Msg.ID, 70. A case given in the report is linked with its own
// IDs, and a message that already carries a LumaqIDLQ is not linked again.
INSTANTIATE_TEST_SUITE_P(Cases, EditorClose, ::testing::Values(
    CloseCase{"sent_new_mail", ceReport(1, 1), ceContext(), "send:3 list:8/70 delete "},
    CloseCase{"sent_reply_shown_elsewhere", ceReport(2, 1), ceContext(TStartMode::Normal, false, 2), "send:3 "},
    CloseCase{"still_in_progress", ceWith(ceReport(1, 1), [](auto& r) { r.Msg.InElaborazione = true; }),
              ceContext(), "list:8/70 delete "},
    CloseCase{"cancelled_after_a_save", ceWith(ceReport(4, 2), [](auto& r) { r.Saved = true; }), ceContext(),
              "list:8/70 "},
    CloseCase{"cancelled", ceReport(4, 2), ceContext(), ""},
    CloseCase{"draft", ceReport(5, 1), ceContext(), "list:8/70 "},
    CloseCase{"record_only", ceWith(ceReport(1, 1), [](auto& r) { r.RecordOnly = true; }), ceContext(), ""},
    CloseCase{"reading_saved", ceWith(ceReport(0, 1), [](auto& r) { r.Reading = true; r.MsgID = 12; }),
              ceContext(), "send:3 list:8/12 "},
    CloseCase{"start_mode_links_sends_ends", ceReport(1, 1), ceContext(TStartMode::NewEMail, true, 0),
              "link:DB01/P 7 send:3 delete close"},
    CloseCase{"start_mode_already_linked",
              ceWith(ceReport(1, 1), [](auto& r) { r.Msg.LumaqIDLQ = "X"; }),
              ceContext(TStartMode::NewEMail, true, 0), "send:3 delete close"},
    CloseCase{"reply_linked_with_its_case",
              ceWith(ceReport(2, 1), [](auto& r) { r.CaseIDDB = "DB02"; r.CaseIDPra = "P 9"; }),
              ceContext(TStartMode::Normal, true), "link:DB02/P 9 send:3 list:8/70 "},
    CloseCase{"eml_viewer_closes", ceWith(ceReport(0, 2), [](auto& r) { r.Reading = true; }),
              ceContext(TStartMode::ViewEml), "close"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditorCloseAddresses, SentOnesAreTheThreeRecipientFields)
{
    // The report already has a To and a Cc address; adding the Bcc fixes the expected order of the
    // three fields.
    TEditorCloseReport r = ceReport(1, 1);
    r.Msg.MsgBCc = "c@x.it";
    EXPECT_EQ(EditorCloseActions(r, ceContext()).SentAddresses,
              (std::vector<AnsiString>{"a@x.it", "b@x.it", "c@x.it"}));
}

// --- Accounts read from the database ------------------------------------------------------------------

// Ufficio (1, account folder) with outbox 3; Altro (6) with outbox 8. E-mail 1 and 2 in Ufficio (1
// the default), 3 disabled in Ufficio, 4 redirected in Altro with a sender name; fax line 1 and SMS
// lines 1, 2 in Ufficio. User 5 may create in Ufficio's outbox from account 1 only, and not at all
// in Altro's.
class ComposeAccounts : public DataLayer {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the inserts below need its database.
        DataLayer::SetUp();
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES"
                " (1, 'Ufficio', 0, 'C', '9'), (3, 'In uscita', 1, 'O', '2'),"
                " (6, 'Altro', 0, 'C', '9'), (8, 'In uscita', 6, 'O', '2')");
        // The default account has the address that sorts last, so listing it first cannot come
        // from sorting by address. Account 4 has no address of its own and is redirected to 2,
        // whose address its captions must show.
        db.exec("INSERT INTO IndirizziEMail (ID, IDCartella, NomeMittente, Indirizzo, Interno, IDAccountMaster,"
                " DisableSendFetch, Predefinito) VALUES"
                " (1, 1, 'Studio', 'z@studio.it', ' ', 0, ' ', 'S'), (2, 1, 'Anna', 'a@studio.it', ' ', 0, ' ', ' '),"
                " (3, 1, 'Spento', 'b@studio.it', ' ', 0, 'S', ' '), (4, 6, 'Segreteria', '', 'I', 2, ' ', 'S')");
        db.exec("INSERT INTO IndirizziFax (ID, IDCartella, Organization, Fax, Predefinito) VALUES"
                " (1, 1, 'Studio', '0612345', 'S')");
        db.exec("INSERT INTO IndirizziSMS (ID, IDCartella, Organization, SMS, Predefinito) VALUES"
                " (1, 1, 'Studio', '3331234567', 'S'), (2, 1, '', '3339999999', ' ')");
        db.exec("INSERT INTO Utenti (ID, Nome) VALUES (5, 'Anna')");
        // The rights are set on the two outboxes, 3 and 8, and not on the account folders above
        // them.
        db.exec("INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura, Creazione) VALUES"
                " (1, 5, 3, 'S', 'S'), (2, 5, 8, 'S', ' ')");
        db.exec("INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount, Lettura, Creazione) VALUES"
                " (1, 'P', 1, 'S', 'S'), (1, 'P', 2, 'S', ' '), (1, 'F', 1, 'S', 'S'), (1, 'S', 1, 'S', ' ')");
    }
    // The current user is held in globals, so it is cleared here to keep a restricted user from
    // reaching the next test.
    void TearDown() override
    {
        CurrUserID.clear();
        CurrUserIsAdmin = CurrUserHasPermRows = false;
    }

    // Writes the accounts as "ID:caption" in list order, adding "/off" where creating is not
    // allowed, so order, text and rights are compared at once.
    static std::string captions(const std::vector<TMenuAccount>& accounts)
    {
        std::string s;
        for (const TMenuAccount& a : accounts)
            s += (s.empty() ? "" : ", ") + std::to_string(a.ID) + ":" + a.Caption + (a.CanCreate ? "" : "/off");
        return s;
    }
};

TEST_F(ComposeAccounts, TheAdministratorMayCreateFromEveryAccount)
{
    SetCurrentUser(conn.get(), 0, "Amministratore");
    // Folder 1 is open while the current message belongs to account 4 of the other folder. Account
    // 3 is disabled and missing from the list.
    const TAccountMenuInput in = ReadAccountMenuInput(conn.get(), 1, {}, 'P', 4);
    EXPECT_EQ(captions(in.EMail), "1:z@studio.it, 2:a@studio.it");
    EXPECT_EQ(captions(in.Fax), "1:Studio 0612345");
    EXPECT_EQ(captions(in.SMS), "1:Studio 3331234567, 2:3339999999");
    ASSERT_TRUE(in.CurrentAccountElsewhere);
    // An account from elsewhere is shown with its sender name, the address of its master and its
    // folder, since its address alone would not tell it from account 2.
    EXPECT_EQ(in.CurrentAccountElsewhere->Caption, "\"Segreteria\" a@studio.it (Altro)");
    EXPECT_TRUE(in.CurrentAccountElsewhere->CanCreate);
    // Drafts can be sent from accounts of both folders, so these captions carry the folder name
    // too.
    EXPECT_EQ(captions(in.DraftEMail), "1:z@studio.it (Ufficio), 2:a@studio.it (Ufficio), 4:a@studio.it (Altro)");
}

TEST_F(ComposeAccounts, ARestrictedUserIsOfferedWhatSheMayCreate)
{
    SetCurrentUser(conn.get(), 5, "Anna");
    // Without permission rows the user would be unrestricted and the checks below would prove
    // nothing.
    ASSERT_TRUE(CurrUserHasPermRows);
    TArPermessiCartelleEle outbox;
    ASSERT_TRUE(LeggiPermessiCartella(conn.get(), CurrUserID, 3, WithDescriptions::No, outbox));
    const TAccountMenuInput in = ReadAccountMenuInput(conn.get(), 1, {true, &outbox}, 'P', 4);
    // In the folder's own menus an account without the right to create stays listed but disabled.
    EXPECT_EQ(captions(in.EMail), "1:z@studio.it, 2:a@studio.it/off");
    EXPECT_EQ(captions(in.Fax), "1:Studio 0612345");
    EXPECT_EQ(captions(in.SMS), "1:Studio 3331234567/off, 2:3339999999/off");
    ASSERT_TRUE(in.CurrentAccountElsewhere);
    EXPECT_FALSE(in.CurrentAccountElsewhere->CanCreate);
    // For drafts such accounts are left out altogether: 2 lacks the right in Ufficio, and 4 lacks
    // it in Altro's outbox.
    EXPECT_EQ(captions(in.DraftEMail), "1:z@studio.it (Ufficio)");
    // Without a record for the outbox nothing may be created.
    EXPECT_EQ(captions(ReadAccountMenuInput(conn.get(), 1, {true, nullptr}, ' ', 0).EMail),
              "1:z@studio.it/off, 2:a@studio.it/off");
}

TEST_F(ComposeAccounts, AnAccountGoneMeanwhileIsNoAccountAndTheOutboxIsFoundByAccount)
{
    SetCurrentUser(conn.get(), 0, "Amministratore");
    EXPECT_FALSE(ReadAccountMenuInput(conn.get(), 1, {}, 'P', 99).CurrentAccountElsewhere);
    // With kind 'F' the number 4 must not be taken for e-mail account 4, which does exist.
    EXPECT_FALSE(ReadAccountMenuInput(conn.get(), 0, {}, 'F', 4).CurrentAccountElsewhere);
    // Account 4 is in folder 6, whose outbox is 8. An unknown account gives 0.
    EXPECT_EQ(EMailAccountOutbox(conn.get(), 4), 8);
    EXPECT_EQ(EMailAccountOutbox(conn.get(), 99), 0);
}

TEST_F(ComposeAccounts, AFaxIsJoinedIntoOneTiffOrSaysWhyNot)
{
    // The fax has two pages and its cover, stored as a row of its own, has one. Both IDs are set
    // so that the join has two sources to read.
    orv::test::insertFaxRow(conn.get(), 30, orv::test::makeTiff({orv::test::normalPage(1), orv::test::normalPage(2)}));
    orv::test::insertFaxRow(conn.get(), 31, orv::test::makeTiff({orv::test::normalPage(9)}));
    TBFSMsg fax;
    fax.IDFax = 30;
    fax.IDFaxCover = 31;
    std::string bytes;
    AnsiString error;
    ASSERT_TRUE(FaxForwardTIFF(conn.get(), fax, bytes, error)) << error;
    ASSERT_GT(bytes.size(), 8u);
    // A TIFF starts with "II" or "MM" for its byte order, and its header is 8 bytes long, so more
    // than 8 bytes means that something follows the header.
    EXPECT_TRUE(bytes.starts_with("II") || bytes.starts_with("MM"));
    // Zero for both IDs means that there are no pages to join. The buffer still holds the TIFF of
    // the first call, so the check for an empty one shows that a failed call clears it.
    fax.IDFax = fax.IDFaxCover = 0;
    EXPECT_FALSE(FaxForwardTIFF(conn.get(), fax, bytes, error));
    EXPECT_EQ(error, "Fax vuoto");
    EXPECT_TRUE(bytes.empty());
}

} // namespace

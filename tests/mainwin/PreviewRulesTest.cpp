/*
 * Checks the rules behind a message preview by calling them directly, with no window involved:
 * which commands can be used, the texts shown for recipients and faxes, thumbnail sizes, and the
 * account a reply goes out from. The command tests fill an input record, turn the returned item
 * states into a small board that starts with everything visible and enabled, and then ask that
 * board about single items. The text and size tests compare plain return values. Only the account
 * tests at the end need a database; their suite creates one filled with demo data, and the
 * expected ids refer to that data.
 */
#include "PreviewRules.h"

#include "MsgListRules.h"

#include "FaxNumbers.h"
#include "MySqlLayer.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace orv::mainwin;

namespace {

// The items as a window shows them after the states were applied to items that were all visible
// and enabled.
struct Shown {
    bool visible = true;
    bool enabled = true;
};
using Board = std::map<std::string, Shown>;

// Replays the states in list order, so a later state for the same item overrides an earlier one.
// Only items named by some state get an entry; the lookups below treat a missing entry as
// untouched.
Board apply(const std::vector<TItemState>& states)
{
    Board board;
    for (const TItemState& s : states) {
        // The first mention of an item creates its entry with both flags true, so a state that
        // sets only one of them leaves the other at its starting value.
        Shown& shown = board[s.Item];
        if (s.Visible)
            shown.visible = *s.Visible;
        if (s.Enabled)
            shown.enabled = *s.Enabled;
    }
    return board;
}

// An item that no state mentions counts as usable, because the board models a window where
// everything starts visible and enabled. The lookup uses find, as operator[] would insert an entry
// and is not available on a const map.
bool on(const Board& b, const char* item)
{
    const auto it = b.find(item);
    return it == b.end() || (it->second.visible && it->second.enabled);
}
// Ignores the enabled flag, so a greyed item still counts as visible. An item is reported as
// hidden only if some state set its visibility to false; an unmentioned one is visible.
bool visible(const Board& b, const char* item)
{
    const auto it = b.find(item);
    return it == b.end() || it->second.visible;
}

// One table row: an input and the items expected in each condition. The lists need not be
// complete, since items left out are simply not checked.
struct StateCase {
    const char* name;
    TPreviewCommandInput in;
    // An entry here also passes when the rules return no state for the item, because untouched
    // items count as usable.
    std::vector<const char*> usable;   // visible and enabled
    std::vector<const char*> unusable; // hidden or disabled
    // Stricter than the list of unusable items: a disabled item that is still in sight fails here.
    std::vector<const char*> hidden;
};

// Starts from the input's defaults and sets only kind and direction. The direction defaults to
// 'R', received, so kind('F') is a received fax; cases such as all_rights rely on that, as
// renaming the fax sender is expected only for received faxes.
TPreviewCommandInput kind(char msgTipo, char recvdSent = 'R')
{
    TPreviewCommandInput in;
    in.MsgTipo = msgTipo;
    in.RecvdSent = recvdSent;
    return in;
}

// Switches the rights check on and sets every right explicitly, so a case can take away exactly
// one. By default there is a sending account, number 1, in which creating is allowed; account 0
// stands for having none.
TPreviewCommandInput withRights(TPreviewCommandInput in, bool read, bool modify, bool del, bool outbox,
                                int sendingAccount = 1, bool sendingCreate = true)
{
    in.RightsInForce = true;
    in.Read = read;
    in.Modify = modify;
    in.Delete = del;
    in.OutboxCreate = outbox;
    in.SendingAccount = sendingAccount;
    in.SendingAccountCreate = sendingCreate;
    return in;
}

// The node letter is separate from the message kind: 'P' as a node is a case node, while 'P' as a
// kind is an email.
TPreviewCommandInput onNode(TPreviewCommandInput in, char node)
{
    in.NodeKind = node;
    return in;
}

class PreviewCommandTable : public ::testing::TestWithParam<StateCase> {};

// Expectations do not stop at the first failure, so one run reports each wrong item of the row,
// and the streamed name tells which one it was.
TEST_P(PreviewCommandTable, SetsTheCommandsOfTheRow)
{
    const StateCase& c = GetParam();
    const Board b = apply(PreviewCommandStates(c.in));
    for (const char* item : c.usable)
        EXPECT_TRUE(on(b, item)) << item;
    for (const char* item : c.unusable)
        EXPECT_FALSE(on(b, item)) << item;
    for (const char* item : c.hidden)
        EXPECT_FALSE(visible(b, item)) << item;
}

// A sent fax with a given number of selected rows and a given window type. With type 0, one
// selected row cannot be resent by its own plan, while two rows can.
TPreviewCommandInput faxWithWindow(int selected, int tipoTTS)
{
    TPreviewCommandInput in = kind('F', 'S');
    in.SelectedRows = selected;
    in.TipoJobTTS = tipoTTS;
    return in;
}

// Without the send dialogs, commands that need one become unusable, while automatic resending and
// forwarding by email stay available, as the two cases for fax and SMS show.
TPreviewCommandInput withoutSendDialogs(TPreviewCommandInput in)
{
    in.SendDialogs = false;
    return in;
}

// Based on an email, which otherwise offers opening, printing and replying, so the read_denied row
// shows that the denial overrides what the kind would allow.
TPreviewCommandInput denied()
{
    TPreviewCommandInput in = kind('P');
    in.ReadDenied = true;
    return in;
}

// The lambda at the end uses each case's name as the test name suffix, so names must be unique
// within the table and made of letters, digits and underscores; spaces or hyphens are rejected by
// GoogleTest.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PreviewCommandTable,
    ::testing::Values(
        StateCase{"email",
                  kind('P'),
                  {"mnvcMsgRispondi", "mnvcMsgRispondiATutti", "mnvcMsgInoltra", "mnvcMsgInoltraEMailAsAttach",
                   "mnvcMsgScanVirus", "mnvcMsgNewEMailFromBozza", "mnvcMsgInstradaSposta", "mnvcMsgAddToRubrica",
                   "mnvcFileOpen", "mnvcFileStampa"},
                  {"btViewZoomIn"},
                  {"mnvcMsgReinviaFax", "mnvcMsgRispondiSMS", "mnvcViewZoom", "mnvcMsgNewSMSFromBozza",
                   "mnvcMsgGoToRealMsg"}},
        StateCase{"email_draft",
                  kind('B', ' '),
                  {"mnvcMsgNewEMailFromBozza", "mnvcMsgScanVirus", "mnvcMsgSpostaIn"},
                  {"mnvcMsgRispondi", "mnvcMsgInstradaSposta", "mnvcMsgInstradaCopia", "mnvcMsgAddToRubrica",
                   "mnvcMsgAddInstrada"},
                  {"mnvcMsgReinviaFax"}},
        StateCase{"received_fax",
                  kind('F', 'R'),
                  {"mnvcViewZoom", "mnvcViewRotate90All", "btViewZoomIn", "mnvcMsgReinviaFaxAuto", "mnvcMsgReinviaFax",
                   "mnvcMsgInoltraFax", "mnvcMsgInoltraFaxByEMail", "mnvcMsgStampaRappFax", "mnvcMsgSetFaxSender",
                   "mnvcMsgSetFaxSubject"},
                  {"mnvcMsgRispondi", "mnvcMsgScanVirus"},
                  {"mnvcMsgRispondiSMS", "mnvcMsgNewEMailFromBozza"}},
        StateCase{"sent_fax_has_report_but_no_sender_rename",
                  kind('F', 'S'),
                  {"mnvcMsgStampaRappFax"},
                  {"mnvcMsgSetFaxSender"},
                  {}},
        StateCase{"failed_fax_has_a_report", kind('F', 'F'), {"mnvcMsgStampaRappFax"}, {"mnvcMsgSetFaxSender"}, {}},
        StateCase{"fax_without_state_has_no_report",
                  kind('F', ' '),
                  {},
                  {"mnvcMsgStampaRappFax", "mnvcMsgSetFaxSender"},
                  {}},
        StateCase{"unknown_state_has_no_report", kind('F', 'X'), {}, {"mnvcMsgStampaRappFax"}, {}},
        StateCase{"one_fax_without_window_cannot_keep_its_plan",
                  faxWithWindow(1, 0),
                  {"mnvcMsgReinviaFaxAuto"},
                  {"mnvcMsgReinviaFaxAutoByTTS"},
                  {}},
        StateCase{"several_faxes_may_keep_their_plans",
                  faxWithWindow(2, 0),
                  {"mnvcMsgReinviaFaxAutoByTTS"},
                  {},
                  {}},
        StateCase{"sent_sms",
                  kind('S', 'S'),
                  {"mnvcMsgNewSMSFromBozza", "mnvcMsgRispondiSMS", "mnvcMsgReinviaSMSAuto", "mnvcMsgReinviaSMS",
                   "mnvcMsgInoltraSMS", "mnvcMsgInoltraSMSByEMail"},
                  {"mnvcMsgSetSMSSender", "mnvcMsgRispondi"},
                  {"mnvcMsgReinviaFax", "mnvcViewZoom"}},
        StateCase{"received_sms_renames_its_sender", kind('S', 'R'), {"mnvcMsgSetSMSSender"}, {}, {}},
        StateCase{"sms_draft",
                  kind('U', ' '),
                  {"mnvcMsgNewSMSFromBozza"},
                  {"mnvcMsgInstradaSposta", "mnvcMsgInstradaCopia", "mnvcMsgAddToRubrica", "mnvcMsgAddInstrada"},
                  {"mnvcMsgRispondiSMS", "mnvcMsgNewEMailFromBozza"}},
        StateCase{"virtual_folder",
                  onNode(kind('P'), 'V'),
                  {"mnvcMsgGoToRealMsg", "mnvcMsgRispondi", "mnvcMsgCopiaIn"},
                  {"mnvcMsgScanVirus", "mnvcMsgSpostaIn", "mnvcMsgInstradaSposta", "mnvcMsgAddInstrada"},
                  {}},
        StateCase{"case_node",
                  onNode(kind('F'), 'P'),
                  {"mnvcMsgGoToRealMsg", "mnvcFileOpen"},
                  {"mnvcMsgInstradaSposta", "mnvcMsgRispondi", "mnvcMsgCopiaIn", "mnvcMsgInstradaCopia", "mnvcMsgAddToRubrica",
                   "mnvcMsgSetVirtualFolders", "mnvcMsgElimina", "btMsgElimina", "mnvcMsgSpostaIn"},
                  {"mnvcMsgReinviaFax", "mnvcMsgNewSMSFromBozza"}},
        StateCase{"fax_without_send_dialogs",
                  withoutSendDialogs(kind('F', 'F')),
                  {"mnvcMsgReinviaFaxAuto", "mnvcMsgInoltraFaxByEMail", "mnvcMsgStampaRappFax"},
                  {"mnvcMsgReinviaFax", "mnvcMsgInoltraFax"},
                  {}},
        StateCase{"sms_without_send_dialogs",
                  withoutSendDialogs(kind('S', 'S')),
                  {"mnvcMsgReinviaSMSAuto", "mnvcMsgInoltraSMSByEMail"},
                  {"mnvcMsgNewSMSFromBozza", "mnvcMsgRispondiSMS", "mnvcMsgReinviaSMS", "mnvcMsgInoltraSMS"},
                  {}},
        StateCase{"sms_draft_without_send_dialogs",
                  withoutSendDialogs(kind('U', ' ')),
                  {},
                  {"mnvcMsgNewSMSFromBozza"},
                  {"mnvcMsgRispondiSMS"}},
        StateCase{"read_denied",
                  denied(),
                  {},
                  {"mnvcFileOpen", "mnvcFileStampa", "mnvcMsgRispondi", "mnvcMsgSpostaIn", "mnvcMsgElimina",
                   "btMsgElimina", "btViewZoomIn"},
                  {"mnvcMsgReinviaFax", "mnvcMsgGoToRealMsg"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each row after the first takes away one right, or the sending account, and lists what goes with
// it. Some rows also name a command that must survive: without creating in the outbox, for
// instance, an SMS can still be forwarded by email.
INSTANTIATE_TEST_SUITE_P(
    Rights, PreviewCommandTable,
    ::testing::Values(
        StateCase{"all_rights",
                  withRights(kind('F'), true, true, true, true),
                  {"mnvcMsgStampaRappFax", "mnvcMsgSpostaIn", "mnvcMsgInstradaSposta", "mnvcMsgCopiaIn",
                   "mnvcMsgInstradaCopia", "mnvcMsgElimina", "btMsgElimina", "mnvcMsgReinviaFax",
                   "mnvcMsgSetFaxSender"},
                  {},
                  {}},
        StateCase{"no_reading",
                  withRights(kind('F'), false, true, true, true),
                  {"mnvcMsgSpostaIn"},
                  {"mnvcMsgStampaRappFax", "mnvcMsgCopiaIn", "mnvcMsgInstradaCopia"},
                  {}},
        StateCase{"no_modifying",
                  withRights(kind('F'), true, false, true, true),
                  {"mnvcMsgCopiaIn"},
                  {"mnvcMsgSpostaIn", "mnvcMsgInstradaSposta", "mnvcMsgAddInstrada", "mnvcMsgSetFaxSender",
                   "mnvcMsgSetFaxSubject"},
                  {}},
        StateCase{"no_deleting",
                  withRights(kind('P'), true, true, false, true),
                  {"mnvcMsgSpostaIn"},
                  {"mnvcMsgElimina", "btMsgElimina"},
                  {}},
        StateCase{"no_creating_in_the_outbox",
                  withRights(kind('S'), true, true, true, false),
                  {"mnvcMsgInoltraSMSByEMail"},
                  {"mnvcMsgRispondiSMS", "mnvcMsgReinviaSMSAuto", "mnvcMsgReinviaSMS", "mnvcMsgInoltraSMS"},
                  {}},
        StateCase{"no_sending_account",
                  withRights(kind('P'), true, true, true, true, 0),
                  {"mnvcMsgScanVirus"},
                  {"mnvcMsgRispondi", "mnvcMsgRispondiATutti", "mnvcMsgInoltra", "mnvcMsgInoltraEMailAsAttach"},
                  {}},
        StateCase{"sending_account_without_create",
                  withRights(kind('P'), true, true, true, true, 4, false),
                  {},
                  {"mnvcMsgRispondi", "mnvcMsgInoltraEMailAsAttach"},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The table cannot express this pair of conditions, since its unusable list accepts hidden as well
// as disabled. Here the items must be visible and yet not usable, which means disabled.
TEST(PreviewCommandTable, AFaxKeepsItsReportAndRenameInSightWhereTheyDoNotApply)
{
    const Board b = apply(PreviewCommandStates(kind('F', ' ')));
    for (const char* item : {"mnvcMsgStampaRappFax", "mnvcMsgSetFaxSender"}) {
        EXPECT_TRUE(visible(b, item)) << item;
        EXPECT_FALSE(on(b, item)) << item;
    }
}

TEST(PreviewCommandTable, AnEmptyListOffersNothingToActOn)
{
    // The first argument says the list is empty, the second that the case-file link is active.
    // With the link active, its commands must still be unusable on an empty list.
    const Board b = apply(MsgListCommandStates(true, true));
    for (const char* item : {"mnvcFileOpen", "mnvcFileSaveAs", "mnvcFileStampa", "mnvcFileExportEMail",
                             "mnvcFileExportFax", "mnvcFileExportSMS", "mnvcMsgRispondi", "mnvcMsgRispondiATutti",
                             "mnvcMsgInoltra", "mnvcMsgInoltraEMailAsAttach", "mnvcMsgScanVirus", "mnvcMsgSpostaIn",
                             "mnvcMsgCopiaIn", "mnvcMsgInstradaSposta", "mnvcMsgInstradaCopia", "mnvcMsgAddToRubrica",
                             "mnvcMsgAddInstrada", "mnvcMsgSetVirtualFolders", "mnvcMsgSetLumaqPra", "btMsgSetLumaqPra",
                             "mnvcMsgElimina", "btMsgElimina"})
        EXPECT_FALSE(on(b, item)) << item;
    for (const char* item : {"mnvcMsgReinviaFaxAuto", "mnvcMsgStampaRappFax", "mnvcMsgSetFaxSender",
                             "mnvcMsgSetFaxSubject", "mnvcMsgRispondiSMS", "mnvcMsgSetSMSSender",
                             "mnvcMsgGoToRealMsg", "mnvcMsgNewEMailFromBozza", "mnvcMsgNewSMSFromBozza"})
        EXPECT_FALSE(visible(b, item)) << item;
    // A filled list offers its commands again; the case-file link only where it is active.
    const Board filled = apply(MsgListCommandStates(false, false));
    for (const char* item : {"mnvcMsgAddToRubrica", "mnvcMsgAddInstrada", "mnvcMsgSetVirtualFolders", "mnvcMsgElimina"})
        EXPECT_TRUE(on(filled, item)) << item;
    // Counts the entries instead of calling on(), which would return true for an absent item. With
    // the link inactive, the rules must not mention the command at all.
    EXPECT_EQ(filled.count("mnvcMsgSetLumaqPra"), 0u);
}

// The limit is inclusive: 1000 characters pass unchanged, and 1001 become the first 1000 plus the
// five-character ending, 1005 in all.
TEST(PreviewTexts, RecipientsAreCutAfterAThousandCharacters)
{
    EXPECT_EQ(PreviewToText(std::string(1000, 'a')), std::string(1000, 'a'));
    EXPECT_EQ(PreviewToText(std::string(1001, 'a')), std::string(1000, 'a') + " ....");
}

TEST(PreviewTexts, FaxSubjectLine)
{
    // The arguments are pages, cover pages, whether there are attachments, their count, and the
    // subject. A single page takes the singular "pagina", and an empty subject also drops the " -
    // " before it.
    EXPECT_EQ(FaxPreviewSubject(3, 1, false, 0, "Offerta"), "fax di 3 pagine + 1 di copertina - Offerta");
    EXPECT_EQ(FaxPreviewSubject(1, 0, false, 0, ""), "fax di 1 pagina");
    EXPECT_EQ(FaxPreviewSubject(2, 0, true, 5, "Ordine"), "fax di 2 pagine + 5 di allegati - Ordine");
}

TEST(PreviewTexts, FaxStatusLines)
{
    EXPECT_EQ(FaxJobStatusLine('D', 2), "");
    EXPECT_EQ(FaxJobStatusLine('F', 2), "");
    EXPECT_EQ(FaxJobStatusLine(' ', 0), "");
    // The count holds attempts already made, so 2 shows as the third attempt under way. The other
    // states report finished attempts instead, with a singular form for one and nothing for zero.
    EXPECT_EQ(FaxJobStatusLine('R', 2), JobStateText('R') + "  (tentativo n° 3)");
    EXPECT_EQ(FaxJobStatusLine('P', 0), JobStateText('P'));
    EXPECT_EQ(FaxJobStatusLine('P', 1), JobStateText('P') + " - fatto 1 tentativo");
    EXPECT_EQ(FaxJobStatusLine('E', 4), JobStateText('E') + " - fatti 4 tentativi");
}

TEST(PreviewTexts, SendWindows)
{
    // 15-12-2026 is day 739965 of the server's count (1 = 1 January of year 1).
    constexpr int day = 739965;
    // Times of day are milliseconds since midnight, so 09:00 is 32,400,000.
    constexpr int nine = 9 * 3600 * 1000;
    // Holds 17:30, not 17:00: 61,200,000 plus 1,800,000 gives 63,000,000.
    constexpr int five = 17 * 3600 * 1000 + 30 * 60 * 1000;
    // The meaning of the four numbers depends on the type. Type 1 takes start day, start time, end
    // day, end time; type 2 takes the two daily times first and then the day range, where zero
    // days mean every day.
    EXPECT_EQ(FaxSendWindowText(1, day, nine, day + 1, five), "dal 15-12-2026 09:00 al 16-12-2026 17:30");
    EXPECT_EQ(FaxSendWindowText(1, day, nine, 0, 0), "");
    EXPECT_EQ(FaxSendWindowText(2, nine, five, 0, 0), "dalle 09:00 alle 17:30 (tutti i giorni)");
    EXPECT_EQ(FaxSendWindowText(2, nine, five, day, day + 2), "dalle 09:00 alle 17:30 (dal 15-12-2026 al 17-12-2026)");
    EXPECT_EQ(FaxSendWindowText(0, day, nine, day, five), "");
    // Damaged rows show no window.
    EXPECT_EQ(FaxSendWindowText(1, -5, nine, day, five), "");
    // Day 4,000,000 lies past the end of year 9999, which is day 3,652,059.
    EXPECT_EQ(FaxSendWindowText(1, day, nine, 4'000'000, five), "");
    EXPECT_EQ(FaxSendWindowText(2, -1, five, 0, 0), "");
    // 90,000,000 ms is 25 hours, more than the 86,400,000 of a day.
    EXPECT_EQ(FaxSendWindowText(2, nine, 90'000'000, 0, 0), "");
}

TEST(PreviewTexts, PageCaptions)
{
    // A single cover has no number, several are numbered, and the page numbers start again at 1
    // after the covers.
    EXPECT_EQ(FaxPageCaptions(1, 3), (std::vector<AnsiString>{"Copertina", "Pagina 1", "Pagina 2", "Pagina 3"}));
    EXPECT_EQ(FaxPageCaptions(2, 1), (std::vector<AnsiString>{"Copertina 1", "Copertina 2", "Pagina 1"}));
}

struct ThumbCase {
    const char* name;
    int itemWidth, itemHeight, renderedWidth, renderedHeight;
    double aspect;
    int width, height;
};
class Thumbnails : public ::testing::TestWithParam<ThumbCase> {};

TEST_P(Thumbnails, TakeTheItemsWidthAndThePagesProportions)
{
    const ThumbCase& c = GetParam();
    // The expected heights follow from the rounded width. For an item 110 wide, 94 × 2292 / 1728 =
    // 124.7 gives 125, whereas the unrounded 93.5 would give 124. Without a rendered width the
    // aspect alone is used, 99 × 1.3 = 128.7, so 129; and a height of 131 is cut to an item height
    // of 100.
    const TThumbSize size = FaxThumbnailSize(c.itemWidth, c.itemHeight, c.renderedWidth, c.renderedHeight, c.aspect);
    EXPECT_EQ(size.Width, c.width);
    EXPECT_EQ(size.Height, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, Thumbnails,
    ::testing::Values(
        // 0.85 × 116 = 98.6; an A4 page of 1728 × 2292 pixels.
        ThumbCase{"design_width", 116, 164, 1728, 2292, 1.0, 99, 131},
        // 0.85 × 110 = 93.5: the half goes to the even neighbour.
        ThumbCase{"half_to_even_down", 110, 156, 1728, 2292, 1.0, 94, 125},
        // 0.85 × 130 = 110.5 → 110.
        ThumbCase{"half_to_even", 130, 184, 1728, 2292, 1.0, 110, 146},
        // A normal-resolution page shows at twice its height.
        ThumbCase{"normal_resolution", 116, 164, 1728, 1146, 2.0, 99, 131},
        ThumbCase{"no_rendered_width", 116, 164, 0, 0, 1.3, 99, 129},
        ThumbCase{"at_most_the_item", 116, 100, 1728, 2292, 1.0, 99, 100}),
    [](const auto& info) { return std::string(info.param.name); });

// The pairs 116 by 164 and 130 by 184 are also item sizes in the thumbnail table, so a change to
// this proportion should be carried over there.
TEST(Thumbnails, ItemHeightFollowsTheWidth)
{
    EXPECT_EQ(FaxPageItemHeight(116), 164);
    EXPECT_EQ(FaxPageItemHeight(58), 82);
    EXPECT_EQ(FaxPageItemHeight(130), 184);
}

// --- The account a reply goes out from ------------------------------------------------------------

class SendingAccount : public ::testing::Test {
protected:
    // Runs once for the suite, so its tests share one database, and rows changed by one test would
    // be seen by the next.
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<orv::test::TestDatabase>(orv::test::TestDatabase::Content::SchemaAndDemo);
    }
    static void TearDownTestSuite() { s_db.reset(); }
    // Each test gets its own connection. It is a member of the fixture object, which is destroyed
    // after each test, so it is gone before the shared database is released.
    void SetUp() override { conn = orv::test::connectClient(*s_db); }

    static inline std::unique_ptr<orv::test::TestDatabase> s_db;
    std::unique_ptr<TMySQLClient> conn;
};

TEST_F(SendingAccount, TheMessagesOwnAccountElseTheFoldersDefault)
{
    // "Posta interna" (folder 6) holds account 2, its default, and account 3.
    std::int32_t used = -1;
    // Message 5 names account 3, which belongs to folder 6, so it is preferred to that folder's
    // default, account 2.
    EXPECT_EQ(GetSendingAccount(conn.get(), 'P', 5, 3, ' ', 6, &used), 3);
    EXPECT_EQ(used, 6);
    // An account of another folder: the folder's default one answers.
    EXPECT_EQ(GetSendingAccount(conn.get(), 'P', 5, 1, ' ', 6), 2);
    // A folder without a default account of the kind.
    EXPECT_EQ(GetSendingAccount(conn.get(), 'S', 10, 1, ' ', 6), 0);
    // No account folder, or a kind without accounts.
    EXPECT_EQ(GetSendingAccount(conn.get(), 'P', 5, 3, ' ', -1, &used), 0);
    // The variable still held 6 from the first call, so 0 shows that the folder is written even
    // when no account is found.
    EXPECT_EQ(used, 0);
    EXPECT_EQ(GetSendingAccount(conn.get(), 'B', 4, 1, ' ', 1), 0);
}

TEST_F(SendingAccount, DefaultAccountOfAFolderByKind)
{
    // The same folder answers differently by kind: a default for email, none for SMS. Zero is the
    // result for no default, for folder 0 and for a kind that has no accounts.
    EXPECT_EQ(DefaultAccountOfFolder(conn.get(), 'P', 6), 2);
    EXPECT_EQ(DefaultAccountOfFolder(conn.get(), 'S', 6), 0);
    EXPECT_EQ(DefaultAccountOfFolder(conn.get(), 'P', 0), 0);
    EXPECT_EQ(DefaultAccountOfFolder(conn.get(), 'B', 6), 0);
}

TEST_F(SendingAccount, AVirtualFolderLooksAboveTheMessagesOwnFolder)
{
    // Message 7, a fax, lies below the account folder of its line; the tree's selection says nothing.
    std::int32_t used = 0;
    // The folder argument is -1, which yields no account in an ordinary folder. With node 'V' the
    // folder is found from the message itself, here 11, and reported through the last argument.
    EXPECT_EQ(GetSendingAccount(conn.get(), 'F', 7, 1, 'V', -1, &used), 1);
    EXPECT_EQ(used, 11);
    // A message gone: no folder, no account.
    EXPECT_EQ(GetSendingAccount(conn.get(), 'F', 999, 1, 'V', -1), 0);
}

} // namespace

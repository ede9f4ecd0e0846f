/*
 * Checks the code that turns command-line arguments into a start request, then some rules of the
 * main window. Argument strings go through ParseStartArguments into a TStartRequest holding mode,
 * text fields, attachments and pending prompts. The prompts are answered in a separate step, and
 * the finished request feeds the destination list and the clean-up of temporary attachments. The
 * later tests cover which menu commands are enabled for a given login and set of services, the
 * folder path proposed for imports, and the scrolling keys of the fax preview. Most cases are
 * table rows run through one parameterised body, while a recorder stands in for the user at
 * message boxes.
 */
#include "StartRequest.h"

#include "AppServices.h"
#include "IImportWindows.h"
#include "IOptionsDialog.h"
#include "MainCommands.h"
#include "MessageBoxRecorder.h"
#include "Paths.h"
#include "StartModes.h"
#include "TempHome.h"
#include "TestDatabase.h"

#include <Qt>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace orv::mainwin;

// UTF-8 bytes, as the command line brings them (narrow literals here are Windows-1252).
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// One row checks the start mode and at most one text field, reached through a pointer to member so
// that a single test body serves every field. What the argument does to other fields goes
// unchecked, so a row that should prove two fields has to be written twice, as split_at_ampersand
// and address_before_ampersand do. The name becomes part of the test's name, so it must be unique
// in the table and hold just letters, digits and underscores.
struct ParseCase {
    const char* name;
    std::string arg;
    TStartMode mode;
    AnsiString TStartRequest::*field;  // null: only the mode is checked
    AnsiString expected;
};

class StartArguments : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StartArguments, GiveModeAndValue)
{
    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;
    const ParseCase& c = GetParam();
    const TStartRequest r = ParseStartArguments({c.arg});
    EXPECT_EQ(r.StartMode, c.mode);
    if (c.field) {
        EXPECT_EQ(r.*(c.field), c.expected);
    }
    // Parsing must not open a box itself: whatever needs the user is handed back in the request's
    // Prompts for the caller to show.
    EXPECT_EQ(boxes.count(), 0u);
}

// Repeated keys are joined, cc with "; " and body with a line break, and %0D%0A, %0a and %0D each
// end up as one CRLF. In byte_195_is_utf8 the text was encoded twice: the first decoding leaves
// the bytes C3 A8, which are themselves UTF-8 and are decoded again to "è". In byte_195_alone_kept
// the C3 is followed by a blank, which is no UTF-8 sequence, so it stays. The too_long row passes
// the limit whatever its value, because the x's alone fill it before the prefix is counted. A row
// may expect Normal and still find its field filled, as idlq_with_openposition does.
INSTANTIATE_TEST_SUITE_P(
    Table, StartArguments,
    ::testing::Values(
        ParseCase{"none", "", TStartMode::Normal, nullptr, ""},
        ParseCase{"unknown_switch", "/pippo", TStartMode::Normal, nullptr, ""},
        ParseCase{"mailto_address", "/mailurl:mailto:anna%40studio.it", TStartMode::NewEMail, &TStartRequest::mailto,
                  "anna@studio.it"},
        ParseCase{"mailto_without_scheme", "/mailurl:anna@studio.it?subject=Ciao", TStartMode::NewEMail,
                  &TStartRequest::mailto, "anna@studio.it"},
        ParseCase{"two_cc", "/mailurl:mailto:a@b.it?cc=x@y.it&cc=z@w.it", TStartMode::NewEMail, &TStartRequest::cc,
                  "x@y.it; z@w.it"},
        ParseCase{"cc_not_inside_bcc", "/mailurl:mailto:a@b.it?bcc=x@y.it", TStartMode::NewEMail, &TStartRequest::cc,
                  ""},
        ParseCase{"bcc_alone", "/mailurl:mailto:a@b.it?bcc=x@y.it", TStartMode::NewEMail, &TStartRequest::bcc,
                  "x@y.it"},
        ParseCase{"body_lines", "/mailurl:mailto:a@b.it?body=uno%0D%0Adue%0atre%0Dquattro", TStartMode::NewEMail,
                  &TStartRequest::body, "uno\r\ndue\r\ntre\r\nquattro"},
        ParseCase{"two_bodies", "/mailurl:mailto:a@b.it?body=uno&body=due", TStartMode::NewEMail,
                  &TStartRequest::body, "uno\r\ndue"},
        ParseCase{"split_at_ampersand", "/mailurl:mailto:a@b.it&subject=Ciao%20Anna", TStartMode::NewEMail,
                  &TStartRequest::subject, "Ciao Anna"},
        ParseCase{"address_before_ampersand", "/mailurl:mailto:a@b.it&subject=Ciao", TStartMode::NewEMail,
                  &TStartRequest::mailto, "a@b.it"},
        ParseCase{"key_in_capitals", "/MAILURL:MAILTO:a@b.it?SUBJECT=Ciao", TStartMode::NewEMail,
                  &TStartRequest::subject, "Ciao"},
        ParseCase{"accent_taken_as_text", "/mailurl:mailto:a@b.it?subject=" + utf8(u8"Perché"), TStartMode::NewEMail,
                  &TStartRequest::subject, "Perché"},
        ParseCase{"byte_195_is_utf8", "/fromlumaq:iddb=A1&tipoaccount=P&body=" + utf8(u8"caff\u00C3\u00A8"),
                  TStartMode::NewEMail, &TStartRequest::body, "caffè"},
        ParseCase{"body_without_195", "/fromlumaq:iddb=A1&tipoaccount=P&body=" + utf8(u8"caffè"),
                  TStartMode::NewEMail, &TStartRequest::body, "caffè"},
        ParseCase{"byte_195_alone_kept", "/fromlumaq:iddb=A1&tipoaccount=P&body=" + utf8(u8"\u00C3 e"),
                  TStartMode::NewEMail, &TStartRequest::body, "Ã e"},
        ParseCase{"eml_in_capitals", "/EML:/tmp/posta.eml", TStartMode::ViewEml, nullptr, ""},
        ParseCase{"lumaq_fax", "/fromlumaq:iddb=A1&tipoaccount=Fax&account=06 123;06 456&nomecontatto=Rossi",
                  TStartMode::NewFax, &TStartRequest::account, "06 123;06 456"},
        ParseCase{"lumaq_sms", "/fromlumaq:iddb=A1&tipoaccount=s", TStartMode::NewSMS, nullptr, ""},
        ParseCase{"lumaq_unknown_kind", "/fromlumaq:iddb=A1&tipoaccount=Q", TStartMode::Normal, nullptr, ""},
        ParseCase{"lumaq_without_iddb", "/fromlumaq:tipoaccount=F", TStartMode::Normal, nullptr, ""},
        ParseCase{"idpra_with_x", "/fromlumaq:iddb=A1&idpra=X12x34X&tipoaccount=P", TStartMode::NewEMail,
                  &TStartRequest::idpra, "12 34"},
        ParseCase{"idlq_alone", "/fromlumaq:idlq=ABCDEFGH0000000012", TStartMode::OpenLinked, &TStartRequest::idlq,
                  "ABCDEFGH0000000012"},
        ParseCase{"idlq_with_openposition", "/fromlumaq:idlq=ABCDEFGH0000000012&openposition=S", TStartMode::Normal,
                  &TStartRequest::idlq, "ABCDEFGH0000000012"},
        ParseCase{"parenthwnd_kept", "/fromlumaq:iddb=A1&tipoaccount=P&parenthwnd=4711", TStartMode::NewEMail,
                  &TStartRequest::parenthwnd, "4711"},
        ParseCase{"too_long", "/mailurl:mailto:a@b.it?subject=" + std::string(MaxArgumentBytes, 'x'),
                  TStartMode::Normal, nullptr, ""},
        ParseCase{"lone_key", "/mailurl:mailto:a@b.it?subject=", TStartMode::NewEMail, &TStartRequest::subject, ""},
        ParseCase{"not_utf8_taken_as_bytes", "/mailurl:mailto:a@b.it?subject=caff\xE8", TStartMode::NewEMail,
                  &TStartRequest::subject, "caff\xE8"}),
    [](const auto& info) { return std::string(info.param.name); });

// GoogleTest builds a new fixture object for each test, so neither files nor recorded boxes carry
// over from one test to the next.
class StartAttachments : public ::testing::Test {
protected:
    // Returns the path it was given, so a test can create a file and keep its name in one
    // expression. The default content is four bytes long; a test that checks the size passes its
    // own.
    fs::path makeFile(const fs::path& file, const std::string& bytes = "dati")
    {
        orv::test::writeFile(file, bytes);
        return file;
    }
    // Reads the arguments and shows their boxes, as the main window does.
    static TStartRequest parseAsked(const std::vector<std::string>& args)
    {
        TStartRequest r = ParseStartArguments(args);
        // The loop runs over a copy of the prompts, because AnswerStartPrompt works on the same
        // request and a change to its Prompts would otherwise invalidate the iteration.
        for (const TStartPrompt& prompt : std::vector(r.Prompts))
            AnswerStartPrompt(r, prompt, AppMessageBox(prompt.Prompt.Text, prompt.Prompt.Flags));
        return r;
    }
    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;
};

TEST_F(StartAttachments, ADocumentOnTheCommandLineIsTheOneAttachment)
{
    const fs::path doc = makeFile(home.root() / utf8(u8"Lettera è.odt"), "12345");
    const TStartRequest r = ParseStartArguments({doc.string()});
    EXPECT_EQ(r.StartMode, TStartMode::NewEMail);
    ASSERT_EQ(r.Attachments.size(), 1u);
    // The source path keeps the bytes of the file system, here UTF-8, while FileName below is
    // compared with a Windows-1252 literal. The two must not be swapped: one opens the file, the
    // other is text.
    EXPECT_EQ(r.Attachments[0].SourcePath, doc.string());
    EXPECT_EQ(r.Attachments[0].FileName, "Lettera è.odt");
    EXPECT_EQ(r.Attachments[0].Size, 5);
    EXPECT_EQ(r.Attachments[0].PartIndex, -1);
    // A plain document argument carries no request to delete, so the user's own file must not be
    // marked.
    EXPECT_FALSE(r.Attachments[0].DeleteAfterUse);
}

// The part of attach_path after the bar replaces the file's own name, and %20 is decoded before
// the file is looked up: "a%20b.pdf|Contratto.pdf" finds "a b.pdf" and shows it as
// "Contratto.pdf". The missing second file costs one error box and leaves the first attachment in
// place.
TEST_F(StartAttachments, LumaqAttachmentWithItsNameAndAMissingOne)
{
    const fs::path doc = makeFile(home.root() / "a b.pdf");
    const TStartRequest r = parseAsked(
        {"/fromlumaq:iddb=A1&tipoaccount=P&attach_path=" + home.root().string() + "/a%20b.pdf|Contratto.pdf" +
         "&attach_path=/non/esiste.pdf&deleteattach=S"});
    ASSERT_EQ(r.Attachments.size(), 1u);
    EXPECT_EQ(r.Attachments[0].SourcePath, doc.string());
    EXPECT_EQ(r.Attachments[0].FileName, "Contratto.pdf");
    EXPECT_TRUE(r.Attachments[0].DeleteAfterUse);   // deleteattach=S in mode 2
    // The single box belongs to the missing file. The existing one is attached without a question,
    // unlike attachments that arrive through /mailurl.
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "Attachment non trovato: /non/esiste.pdf");
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
}

TEST_F(StartAttachments, WebLinkAttachmentsNeedTheUsersYes)
{
    const fs::path a = makeFile(home.root() / "a.txt");
    const fs::path b = makeFile(home.root() / "b.txt");
    // The answers are used up in the order of the boxes, so a.txt gets the yes and b.txt the no.
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDNO});
    const TStartRequest r = parseAsked({"/mailurl:mailto:x@y.it?attach_path=" + a.string() +
                                        "&attach_path=" + b.string()});
    ASSERT_EQ(boxes.count(), 2u);
    // The question has to name the full path, since that is what the user decides on.
    EXPECT_NE(boxes.shown()[0].text.find(a.string()), std::string::npos);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::YesNo);   // No preselected
    ASSERT_EQ(r.Attachments.size(), 1u);
    EXPECT_EQ(r.Attachments[0].SourcePath, a.string());
    // The accepted file is marked although the argument has no deleteattach. The mark alone
    // removes nothing: DeleteStartAttachments also looks at where the file lies.
    EXPECT_TRUE(r.Attachments[0].DeleteAfterUse);
}

// Deletion needs both the mark and a place inside the given folder. Each of the four attachments
// varies one of these: marked and inside, marked but outside, marked with a path that leaves the
// folder, and inside but unmarked.
TEST_F(StartAttachments, OnlyFilesInThePrivateTempFolderAreDeleted)
{
    const fs::path temp = orv::paths::privateTempFolder();
    const fs::path ours = makeFile(temp / "allegato.pdf");
    const fs::path theirs = makeFile(home.root() / "documento.pdf");
    const fs::path kept = makeFile(temp / "tenuto.pdf");
    TStartRequest r;
    AddStartAttachment(r, ours.string(), {}, true);
    AddStartAttachment(r, theirs.string(), {}, true);
    // This path begins with the temporary folder's own text but steps out of it through "..", so
    // comparing the beginnings of the strings would wrongly take it for a file inside.
    AddStartAttachment(r, (temp / ".." / "documento.pdf").string(), {}, true);
    AddStartAttachment(r, kept.string(), {}, false);
    // The result counts the files deleted, here just allegato.pdf.
    EXPECT_EQ(DeleteStartAttachments(r, temp), 1);
    EXPECT_FALSE(fs::exists(ours));
    EXPECT_TRUE(fs::exists(theirs));
    EXPECT_TRUE(fs::exists(kept));
}

// Only the number before the first semicolon is used, and its blanks are removed: "06 1234; +39 02
// 5678" gives "061234". The label is trimmed at both ends, and the recipient keeps its decoded
// line break.
TEST(StartDestinations, FirstOfTwoNumbersWithNameAndRecipient)
{
    orv::test::MessageBoxRecorder boxes;
    const TStartRequest r = ParseStartArguments(
        {"/fromlumaq:iddb=A1&tipoaccount=F&account=06 1234; +39 02 5678&nomecontatto= Rossi &destinatario=Via "
         "Roma%0D%0AMilano"});
    ASSERT_EQ(r.StartMode, TStartMode::NewFax);
    const auto fax = StartDestinations(r, true);
    ASSERT_EQ(fax.size(), 1u);
    EXPECT_EQ(fax[0].Number, "061234");
    EXPECT_EQ(fax[0].Label, "Rossi");
    EXPECT_EQ(fax[0].Recipient, "Via Roma\r\nMilano");
    // The second argument decides whether the recipient is filled in; with false the same request
    // yields it empty.
    EXPECT_EQ(StartDestinations(r, false)[0].Recipient, "");
    TStartRequest none = r;
    // An account made of blanks gives no destination at all, rather than one with an empty number,
    // so callers must check for an empty list before indexing.
    none.account = "  ";
    EXPECT_TRUE(StartDestinations(none, true).empty());
    TStartRequest text = r;
    text.account = " ufficio ";
    EXPECT_EQ(StartDestinations(text, true)[0].Number, "ufficio");
}

// Every sample of the fuzz target's corpus reads without harm in the normal build too.
TEST(StartArgumentsCorpus, EverySampleReads)
{
    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;
    const fs::path corpus = orv::test::sourcePath("tests/fuzz/start_request/corpus");
    int samples = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        TStartRequest r = ParseStartArguments({orv::test::readFile(entry.path())});
        // Every prompt is answered with yes, which takes each sample down the path that accepts
        // what it asks for. As in parseAsked, the loop needs its own copy of the prompts.
        for (const TStartPrompt& prompt : std::vector(r.Prompts))
            AnswerStartPrompt(r, prompt, MsgBoxAnswer::IDYES);
        // Catches a mode number beyond 5; a new start mode with a higher value needs this bound
        // raised.
        EXPECT_LE(static_cast<int>(r.StartMode), 5) << entry.path();
        ++samples;
    }
    // An empty corpus folder would run the loop zero times and pass unnoticed without this check.
    EXPECT_GT(samples, 0);
}

// --- Commands and the fax preview's keys --------------------------------------------------------

class NoOptions : public orv::services::IOptionsDialog {
public:
    // The result plays no part here: CommandEnabled is tested on whether a dialog is registered,
    // not on what it returns.
    bool ShowOptionsDialog(QWidget*) override { return false; }
};

// The two flags passed to CommandEnabled are login first, administrator second. The three commands
// differ in what they need: mnvcFileUtenti a login, mnvcToolsOVKill an administrator as well, and
// mnvcToolsOptions a login and a registered dialog but no administrator.
TEST(MainCommandTable, AdministratorItemsAndMissingServices)
{
    orv::services::ScopedAppServices none(orv::services::AppServices{});
    const TMainCommand* kill = FindMainCommand("mnvcToolsOVKill");
    const TMainCommand* options = FindMainCommand("mnvcToolsOptions");
    const TMainCommand* users = FindMainCommand("mnvcFileUtenti");
    // The pointers are dereferenced right below, so a name not found in the table must stop the
    // test here.
    ASSERT_TRUE(kill && options && users);
    EXPECT_FALSE(CommandEnabled(*users, false, true));   // nothing before login
    EXPECT_TRUE(CommandEnabled(*users, true, false));
    EXPECT_TRUE(CommandEnabled(*kill, true, true));
    EXPECT_FALSE(CommandEnabled(*kill, true, false));
    EXPECT_FALSE(CommandEnabled(*options, true, true));
    NoOptions dialog;
    orv::services::AppServices with;
    with.Options = &dialog;
    // Declared after the dialog and the service set, so it is destroyed before them and the
    // registered pointer never outlives its object. The same order matters in the next test.
    orv::services::ScopedAppServices some(with);
    EXPECT_TRUE(CommandEnabled(*options, true, false));
}

TEST(MainCommandTable, TheImportsNeedTheirWindowsAndTheArchiveImportTheAdministrator)
{
    orv::services::ScopedAppServices none(orv::services::AppServices{});
    const TMainCommand* mail = FindMainCommand("mnvcFileImportEMail");
    const TMainCommand* fax = FindMainCommand("mnvcFileImportFax");
    const TMainCommand* archive = FindMainCommand("mnvcToolsImportDB");
    ASSERT_TRUE(mail && fax && archive);
    // Even a logged-in administrator gets no import while no import windows are registered.
    EXPECT_FALSE(CommandEnabled(*mail, true, true));
    EXPECT_FALSE(CommandEnabled(*archive, true, true));
    struct NoImports : orv::services::IImportWindows {
        bool ImportMsg(std::int32_t, const AnsiString&, QWidget*) override { return false; }
        bool ImportFax(std::int32_t, const AnsiString&, QWidget*) override { return false; }
        bool ImportDB(std::int32_t, const AnsiString&, QWidget*) override { return false; }
    } imports;
    orv::services::AppServices with;
    with.Import = &imports;
    orv::services::ScopedAppServices some(with);
    EXPECT_TRUE(CommandEnabled(*mail, true, false));
    EXPECT_TRUE(CommandEnabled(*fax, true, false));
    EXPECT_FALSE(CommandEnabled(*archive, true, false));
    EXPECT_TRUE(CommandEnabled(*archive, true, true));
    // The item shows when all three flags are true; each of these lines switches off a different
    // one to prove that it counts by itself.
    EXPECT_FALSE(ImportDBVisible(false, true, true));
    EXPECT_FALSE(ImportDBVisible(true, true, false));
    EXPECT_FALSE(ImportDBVisible(true, false, true));
    EXPECT_TRUE(ImportDBVisible(true, true, true));
}

// An empty optional means that the node has no import path, which differs from a path with empty
// text.
struct ImportPathCase {
    const char* name;
    char kind;
    const char* text;
    const char* parent;
    std::optional<std::string> path;
};
class ImportFolderPath : public ::testing::TestWithParam<ImportPathCase> {};

TEST_P(ImportFolderPath, NamesThePlaceTheUserChose)
{
    const ImportPathCase& c = GetParam();
    EXPECT_EQ(ImportFolderPathText(c.kind, c.text, c.parent), c.path);
}

// Kinds I, O, S and T put the parent's name and a backslash in front, so " Posta elettronica " and
// "In entrata" give "Posta elettronica\In entrata" with the outer blanks gone. The blank kind
// ignores its parent and gives its own trimmed name. Kinds C, V and P give no path.
INSTANTIATE_TEST_SUITE_P(Nodes, ImportFolderPath, ::testing::Values(
    ImportPathCase{"plain", ' ', " Fornitori ", "Archivio", "Fornitori"},
    ImportPathCase{"inbox", 'I', "In entrata", " Posta elettronica ", "Posta elettronica\\In entrata"},
    ImportPathCase{"outbox", 'O', "In uscita", "Fax", "Fax\\In uscita"},
    ImportPathCase{"sent", 'S', "Inviati", "SMS", "SMS\\Inviati"},
    ImportPathCase{"trash", 'T', "Cestino", "Fax", "Fax\\Cestino"},
    ImportPathCase{"account", 'C', "Fax", "", std::nullopt},
    ImportPathCase{"virtual", 'V', "Da evadere", "", std::nullopt},
    ImportPathCase{"case", 'P', " Pratica LQ: 12 ", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Holds both positions before and after the key, so that each row also proves that the other axis
// stays still.
struct KeyCase {
    const char* name;
    int key;
    int vPos, hPos;        // before
    int wantV, wantH;
    bool handled;
};
class FaxPreviewKeys : public ::testing::TestWithParam<KeyCase> {};

// The ranges and steps are fixed for every row, so the expected positions in the table depend on
// the numbers set here; changing one means working the rows out again.
TEST_P(FaxPreviewKeys, MoveThePage)
{
    const KeyCase& c = GetParam();
    TFaxScroll s;
    s.VPos = c.vPos;
    s.VRange = 1000;
    s.HPos = c.hPos;
    s.HRange = 300;
    s.PanelHeight = 400;
    s.VIncrement = 20;
    s.HIncrement = 10;
    const TFaxScrollMove m = ScrollBoxFaxKeyDown(c.key, s);
    EXPECT_EQ(m.VPos, c.wantV);
    EXPECT_EQ(m.HPos, c.wantH);
    EXPECT_EQ(m.handled, c.handled);
}

// A page is the panel's height of 400: from 500 page up gives 100, and from 100 it stops at 0.
// Page down from 657 would reach 1057 and is cut to the range of 1000, while from 658 the page
// stays where it is, so these two rows pin the exact boundary. End and Home move sideways, to 300
// and 0, and leave the vertical position alone. A known key counts as handled even when nothing
// moves, as at the top; an unknown one returns the positions unchanged and unhandled.
INSTANTIATE_TEST_SUITE_P(
    Keys, FaxPreviewKeys,
    ::testing::Values(KeyCase{"page_up_at_top", Qt::Key_PageUp, 0, 5, 0, 5, true},
                      KeyCase{"page_up", Qt::Key_PageUp, 500, 5, 100, 5, true},
                      KeyCase{"page_up_clamped", Qt::Key_PageUp, 100, 5, 0, 5, true},
                      KeyCase{"page_down", Qt::Key_PageDown, 100, 5, 500, 5, true},
                      KeyCase{"page_down_bottom_in_view", Qt::Key_PageDown, 658, 5, 658, 5, true},
                      KeyCase{"page_down_clamped", Qt::Key_PageDown, 657, 5, 1000, 5, true},
                      KeyCase{"end", Qt::Key_End, 100, 5, 100, 300, true},
                      KeyCase{"home", Qt::Key_Home, 100, 50, 100, 0, true},
                      KeyCase{"down", Qt::Key_Down, 100, 5, 120, 5, true},
                      KeyCase{"left_at_edge", Qt::Key_Left, 100, 5, 100, 0, true},
                      KeyCase{"other", Qt::Key_A, 100, 5, 100, 5, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

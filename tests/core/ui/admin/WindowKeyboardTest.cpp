// Every administration window, opened as the administrator and as a restricted user on the folder
// office, passes the window check: keyboard order, first focus, accelerators, texts not cut, OK
// default and Esc.

#include "FolderOffice.h"
#include "TemplateFixtures.h"

#include "CurrentUser.h"
#include "EMailTemplates.h"
#include "FormDlLogin.h"
#include "FormDlPermessiCartelle.h"
#include "FormDlScegliCartellaOV.h"
#include "FormEdCartelle.h"
#include "FormEdPermesso.h"
#include "FormEdTemplate.h"
#include "FormEdTerminali.h"
#include "FormEdUtenti.h"
#include "FormMsgVirtualFolders.h"
#include "FormTerminali.h"
#include "FormUtenti.h"
#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "Permissions.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "TemplateListPanel.h"
#include "TerminalFixtures.h"
#include "WindowCheck.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>

namespace {

using orv::test::WindowCheckOptions;
using orv::test::passesWindowCheck;

// SetUp signs in the administrator as user id 0 and the restricted user as id 1, Carla, before the
// window is built.
enum class Who { Administrator, Restricted };

// The test body owns the window through this value, so the window is destroyed when the body ends,
// before TearDown disconnects the shared client.
struct Opened {
    std::unique_ptr<QWidget> window;
    WindowCheckOptions options;
};

// The name becomes part of a test name, so it must be unique and hold only letters, digits and
// underscores. The window is built when open is called in the test body, not when the table is
// filled, because a widget needs a running QApplication and the test's own connection.
struct WindowCase {
    const char* name;
    std::function<Opened(TMySQLClient*)> open;
};

// Storage the editors write into; they outlive the window under check.
struct EditorState {
    // Shared by the user and folder editors. Each case that passes it sets it first, otherwise the
    // id left by an earlier case would decide what opens.
    int id = 0;
    // Position in the list being edited: -1 for the Insert cases, 0 to edit the first template.
    int index = -1;
    TArTerminali terminals = makeTerminalList({{"PC000001", "Segreteria"}, {"PC000002", "Direzione"}});
    TArComputerSpooler spoolers{"PC-SEGR", ""};
    TArEMailTemplate templates;
};

EditorState& state()
{
    // Built on the first call, which comes from an opener inside a running test, and kept until
    // the program ends. References handed to an editor therefore stay valid after its opener has
    // returned.
    static EditorState s;
    return s;
}

// Moves a window of a concrete class into the QWidget pointer of Opened. Deleting it through that
// pointer works because QObject's destructor is virtual. Cases that pass no options get the
// default check.
template <typename T>
Opened plain(std::unique_ptr<T> w, WindowCheckOptions options = {})
{
    return {std::move(w), std::move(options)};
}

// The template list panel stands in a dialog, as the account editor and the global window hold it.
std::unique_ptr<QWidget> panelHost(orv::templates::TListMode mode)
{
    // The widgets created below take the host as parent, so the raw pointers need no delete: they
    // go with the dialog.
    auto host = std::make_unique<QDialog>();
    host->setWindowTitle(QStringLiteral("Modelli"));
    // A field above the panel, as in the account editor, so that the grid is not the first field:
    // while the grid has the focus "&Conferma" is rightly not the default.
    auto* label = new QLabel(QStringLiteral("N&ome"), host.get());
    // Qt's tab order follows creation order. The field, the panel and the buttons are created in
    // the order in which the layout below stacks them, so Tab moves from top to bottom.
    auto* name = new QLineEdit(host.get());
    label->setBuddy(name);
    auto* panel = new TTemplateListPanel(host.get(), TemplateNewMsg, mode);
    TArEMailTemplate list = NewAccountTemplates(TemplateNewMsg);
    // Needs at least one template from NewAccountTemplates, as front() of an empty list is
    // undefined. The copy gets a long name to try the column's width, and its own Predefinito so
    // that it does not repeat the first one's.
    list.push_back(list.front());
    list.back().Nome = "Modello con un nome piuttosto lungo per la colonna";
    list.back().Predefinito = false;
    panel->SetTemplates(list);
    auto [ok, cancel] = orv::ui::okCancelButtons(host.get());
    // The accelerators must differ within the dialog: O for the field, C and A for the buttons. A
    // new letter here has to avoid those and the panel's own.
    ok->setText(QStringLiteral("&Conferma"));
    cancel->setText(QStringLiteral("&Annulla"));
    panel->SetDialogDefaultButton(ok);
    auto* layout = new QVBoxLayout(host.get());
    layout->addWidget(label);
    layout->addWidget(name);
    layout->addWidget(panel);
    layout->addLayout(orv::ui::buttonRow({}, {ok, cancel}));
    return host;
}

// Each entry is run twice by keyboardCases, once for each kind of user. Openers must not rely on
// an earlier entry having run, since a test filter can pick any one of them.
const WindowCase windowCases[] = {
    {"login", [](TMySQLClient*) { return plain(std::make_unique<TFrmDlLogin>()); }},
    {"login_mailto", [](TMySQLClient*) { return plain(std::make_unique<TFrmDlLoginMailto>('P', nullptr, "")); }},
    {"login_fax", [](TMySQLClient*) { return plain(std::make_unique<TFrmDlLoginMailto>('F', nullptr, "")); }},
    {"users", [](TMySQLClient* c) { return plain(std::make_unique<TFrmUtenti>(nullptr, c)); }},
    {"user_new",
     [](TMySQLClient* c) {
         state().id = 0;
         return plain(std::make_unique<TFrmEdUtenti>(nullptr, orv::users::TEditMode::Insert, state().id, c));
     }},
    {"user_edit",
     [](TMySQLClient* c) {
         // User 1 is the Carla inserted by SetUpTestSuite, so the editor has a row to load.
         state().id = 1;
         return plain(std::make_unique<TFrmEdUtenti>(nullptr, orv::users::TEditMode::Edit, state().id, c));
     }},
    {"administrator_edit",
     [](TMySQLClient* c) {
         // The same id 0 as in user_new, but with Edit it stands for the administrator, the id
         // SetUp signs in with. Only the mode tells the two cases apart.
         state().id = 0;
         return plain(std::make_unique<TFrmEdUtenti>(nullptr, orv::users::TEditMode::Edit, state().id, c));
     }},
    {"permissions", [](TMySQLClient* c) { return plain(std::make_unique<TFrmDlPermessiCartelle>(nullptr, 1, c)); }},
    {"permissions_of_administrator",
     [](TMySQLClient* c) { return plain(std::make_unique<TFrmDlPermessiCartelle>(nullptr, 0, c)); }},
    {"rights_one_folder",
     [](TMySQLClient*) {
         auto w = std::make_unique<TFrmEdPermesso>(nullptr, 0);
         // Alternating values put both granted and denied rights in the window at once.
         w->SetupFolder("Studio\\Rossi", TDiritti{true, false, true, false});
         return plain(std::move(w));
     }},
    {"rights_several_folders",
     [](TMySQLClient*) {
         auto w = std::make_unique<TFrmEdPermesso>(nullptr, 3);
         w->SetupFolder("", TDiritti{});
         return plain(std::move(w));
     }},
    {"rights_account_row",
     [](TMySQLClient* c) {
         auto w = std::make_unique<TFrmEdPermesso>(nullptr, 0);
         // The account's rights are read over the test's connection. The callback accepts whatever
         // row it is given, so it cannot be the source of an error message.
         w->SetupAccount("Studio\\Rossi", LeggiAccount(c, "0", "", {}), nullptr,
                         [](const TArPermessiAccountEle&, AnsiString&) { return true; });
         return plain(std::move(w));
     }},
    {"terminals",
     [](TMySQLClient* c) {
         return plain(std::make_unique<TFrmTerminali>(nullptr, PackTerminalList(state().terminals), c));
     }},
    {"terminal_new",
     [](TMySQLClient*) {
         state().index = -1;
         return plain(std::make_unique<TFrmEdTerminali>(nullptr, orv::terminals::TEditMode::Insert, state().spoolers,
                                                         state().terminals, state().index));
     }},
    {"folder_new_under_parent",
     [](TMySQLClient* c) {
         // A new folder has no id yet, hence 0. The 10 is the parent; folder_new_top passes 0
         // there for a folder without one.
         state().id = 0;
         return plain(std::make_unique<TFrmEdCartelle>(nullptr, TFolderEditMode::New, 10, state().id, c));
     }},
    {"folder_new_top",
     [](TMySQLClient* c) {
         state().id = 0;
         return plain(std::make_unique<TFrmEdCartelle>(nullptr, TFolderEditMode::New, 0, state().id, c));
     }},
    {"folder_edit",
     [](TMySQLClient* c) {
         // This folder is not inserted in the suite's own SQL, so it has to come from
         // fillFolderOffice.
         state().id = 17;
         return plain(std::make_unique<TFrmEdCartelle>(nullptr, TFolderEditMode::Edit, 0, state().id, c));
     }},
    {"folder_picker",
     [](TMySQLClient* c) { return plain(std::make_unique<TFrmDlScegliCartellaOV>(nullptr, 13, true, c)); }},
    {"virtual_folders", [](TMySQLClient* c) { return plain(std::make_unique<TFrmMsgVirtualFolders>(TVLArrayInteger{1}, nullptr, c)); }},
    {"virtual_folders_several",
     [](TMySQLClient* c) { return plain(std::make_unique<TFrmMsgVirtualFolders>(TVLArrayInteger{1, 2}, nullptr, c)); }},
    {"template_new_message",
     [](TMySQLClient*) {
         // The list is replaced each time because template_reply fills the same storage with
         // templates of another kind. Index 0 then edits the first of the new list.
         state().templates = NewAccountTemplates(TemplateNewMsg);
         state().index = 0;
         return plain(std::make_unique<TFrmEdTemplate>(nullptr, orv::templates::TEditMode::Edit, state().index,
                                                        state().templates, TemplateNewMsg));
     }},
    {"template_reply",
     [](TMySQLClient*) {
         state().templates = NewAccountTemplates(TemplateReply);
         state().index = -1;
         return plain(std::make_unique<TFrmEdTemplate>(nullptr, orv::templates::TEditMode::Insert, state().index,
                                                        state().templates, TemplateReply));
     }},
    {"template_list_of_account", [](TMySQLClient*) { return plain(panelHost(orv::templates::TListMode::Account)); }},
    {"template_list_global", [](TMySQLClient*) { return plain(panelHost(orv::templates::TListMode::Global)); }},
};

struct KeyboardCase {
    WindowCase window;
    Who who;
};

// Pairs every window with both users, administrator first: 24 windows give 48 cases, and entries 0
// and 1 are the login window as administrator and as Carla.
std::vector<KeyboardCase> keyboardCases()
{
    std::vector<KeyboardCase> out;
    for (const WindowCase& w : windowCases)
        for (Who who : {Who::Administrator, Who::Restricted})
            out.push_back({w, who});
    return out;
}

// The folder office with its users, shared read-only by the suite: no window is confirmed.
void PrintTo(const KeyboardCase& c, std::ostream* os)
{
    *os << c.window.name;
}

// The database lives as long as the suite, while connections, signed-in user and message recorder
// are renewed for each test. SetUp must finish before a window opens, as the opener receives conn.
class AdminWindowCheck : public ::testing::TestWithParam<KeyboardCase> {
protected:
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<orv::test::TestDatabase>();
        orv::test::fillFolderOffice(*s_db);
        // Id 1 must stay in this list: the restricted runs sign in with it and user_edit opens it.
        s_db->exec("INSERT INTO Utenti (ID, Nome, Password, IDAccountEMailDef) VALUES"
                   " (1, 'Carla', '', 4), (2, 'Dario', '', 0), (3, 'Ugo', '', 1);"
                   "INSERT INTO Rubriche (ID, Nome) VALUES (1, 'Clienti'), (2, 'Fornitori');"
                   "INSERT INTO PermessiRubriche (IDUtente, IDRubrica) VALUES (1, 2);");
    }
    // Dropped here rather than left to the destruction of statics, which would come only after
    // main has returned.
    static void TearDownTestSuite() { s_db.reset(); }

    void SetUp() override
    {
        // Two separate connections: conn is handed to the window, the other fills the global slot
        // for code that takes its client from there.
        conn = orv::test::connectClient(*s_db);
        SharedMySQLClientSlot() = orv::test::connectClient(*s_db);
        if (GetParam().who == Who::Administrator)
            SetCurrentUser(conn.get(), 0, "Amministratore");
        else
            SetCurrentUser(conn.get(), 1, "Carla");
    }
    void TearDown() override
    {
        // The slot and the user variables are globals that outlive the fixture, so without this
        // the next test would start with this one's user. The test's own conn is closed by its
        // member's destructor.
        DisconnectDatabase(SharedMySQLClientSlot());
        CurrUserID.clear();
        CurrUserIsAdmin = CurrUserHasPermRows = false;
    }

    static inline std::unique_ptr<orv::test::TestDatabase> s_db;
    std::unique_ptr<TMySQLClient> conn;
    // Collects message boxes so that the test can count them. Declared after conn, it is destroyed
    // before it.
    orv::test::MessageBoxRecorder boxes;
};

TEST_P(AdminWindowCheck, KeyboardOrderFocusAndTexts)
{
    Opened opened = GetParam().window.open(conn.get());
    // Stops here on a null window, which the next line would dereference.
    ASSERT_TRUE(opened.window);
    EXPECT_TRUE(passesWindowCheck(*opened.window, opened.options));
    // A box raised while opening or checking the window fails the case, and its text is printed as
    // the reason.
    EXPECT_EQ(boxes.count(), 0u) << boxes.lastText();
}

// Gives names such as login_as_administrator. The user must be part of the name, since both runs
// of a window share window.name and test names may not repeat.
INSTANTIATE_TEST_SUITE_P(Windows, AdminWindowCheck, ::testing::ValuesIn(keyboardCases()), [](const auto& info) {
    return std::string(info.param.window.name)
        + (info.param.who == Who::Administrator ? "_as_administrator" : "_as_restricted_user");
});

} // namespace

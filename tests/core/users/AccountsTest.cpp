/*
 * Checks the account lookups against the rows that the AccountOffice fixture provides, along with
 * two helpers that need no database: the fax error texts and the search in a list of internal
 * accounts. Tables of cases feed the parameterised tests, with caseName passed as the name
 * generator. The same accounts come back in several tables, so changing one database row can break
 * expectations in more than one place. The expected strings also fix the output format: name, " -
 * ", address, then the folder path in brackets.
 */
#include "Accounts.h"
#include "CaseName.h"

#include "AccountOffice.h"

#include <gtest/gtest.h>

namespace {

using orv::test::caseName;

struct DescriptionCase {
    const char* name;
    char kind;
    int id;
    WithFolder folder;
    const char* expected;
};
// AccountOffice already brings in ::testing::Test, so only the parameter interface is added;
// TestWithParam would add a second Test base.
class Description : public AccountOffice, public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(Description, NamesTheAccountAndItsAddress)
{
    const DescriptionCase& c = GetParam();
    EXPECT_EQ(GetAccountDescription(conn.get(), c.kind, c.id, c.folder), c.expected);
}

// E-mail account 2 keeps its own name and folder but shows the address of account 1, so with the
// path it ends in "(Bianchi)", not in "(Studio\Rossi)". When the master is missing the name stands
// alone, without a path even if one was asked for. An unknown ID or kind gives an empty string.
INSTANTIATE_TEST_SUITE_P(Accounts, Description, ::testing::Values(
    DescriptionCase{"email_external_address_only", 'P', 1, WithFolder::No, "rossi@studio.it"},
    DescriptionCase{"email_external_with_path", 'P', 1, WithFolder::Yes, "rossi@studio.it (Studio\\Rossi)"},
    DescriptionCase{"email_internal_has_no_name", 'P', 4, WithFolder::No, "Anna@Orvanto"},
    DescriptionCase{"email_redirected_shows_master", 'P', 2, WithFolder::No, "Luca Bianchi - rossi@studio.it"},
    DescriptionCase{"email_redirected_own_folder", 'P', 2, WithFolder::Yes, "Luca Bianchi - rossi@studio.it (Bianchi)"},
    DescriptionCase{"email_missing_master_name_alone", 'P', 3, WithFolder::Yes, "Verdi"},
    DescriptionCase{"email_without_folder_no_path", 'P', 6, WithFolder::Yes, "esterno@studio.it"},
    DescriptionCase{"fax_external", 'F', 1, WithFolder::No, "Studio Rossi - 0612345"},
    DescriptionCase{"fax_redirected_alias", 'F', 2, WithFolder::No, "Bianchi - 0699999"},
    DescriptionCase{"fax_redirected_master_number", 'F', 3, WithFolder::Yes, "0612345 (Bianchi)"},
    DescriptionCase{"fax_missing_master", 'F', 4, WithFolder::Yes, "Neri"},
    DescriptionCase{"sms_external_with_path", 'S', 1, WithFolder::Yes, "Cellulare - 3331234567 (Studio\\Rossi)"},
    DescriptionCase{"sms_redirected", 'S', 2, WithFolder::No, "3331234567"},
    DescriptionCase{"missing_account", 'P', 77, WithFolder::Yes, ""},
    DescriptionCase{"other_kind", 'X', 1, WithFolder::Yes, ""}),
    caseName);

// The caller has already read the row here, and the result leaves out the name: fax 2 gives
// "0699999 (Bianchi)", while its description starts with "Bianchi - ". Kind 'Z' gives an empty
// string although the row is valid.
TEST_F(AccountOffice, AddressOfAFullRowUsesTheKindsColumn)
{
    const auto res = BXMySQLQuery(conn.get(), "SELECT * FROM IndirizziFax WHERE ID = 2", KeepResult::Yes);
    ASSERT_EQ(res->rowCount(), 1u);
    EXPECT_EQ(GetAccountAddress(conn.get(), 'F', res.get(), WithFolder::Yes), "0699999 (Bianchi)");
    EXPECT_EQ(GetAccountAddress(conn.get(), 'Z', res.get(), WithFolder::Yes), "");
}

struct PathCase { const char* name; int folder; const char* expected; };
class FolderPath : public AccountOffice, public ::testing::WithParamInterface<PathCase> {};

TEST_P(FolderPath, JoinsTheNamesFromTheRoot)
{
    EXPECT_EQ(GetFolderPath(conn.get(), GetParam().folder), GetParam().expected);
}

// The folder itself comes last in the path. Folder 40 is its own grandparent: the walk takes Giro
// A, then Giro B, meets 40 again and stops, so a loop in the data cannot hang it. A missing parent
// ends the path at the last folder found.
INSTANTIATE_TEST_SUITE_P(Folders, FolderPath, ::testing::Values(
    PathCase{"three_levels", 12, "Studio\\Rossi\\Posta in arrivo"},
    PathCase{"root", 20, "Bianchi"},
    PathCase{"loop_stops_at_first_repeat", 40, "Giro B\\Giro A"},
    PathCase{"missing_parent", 50, "Orfana"},
    PathCase{"missing_folder", 555, ""},
    PathCase{"zero", 0, ""},
    PathCase{"negative", -1, ""}),
    caseName);

struct FaxErrorCase { const char* name; const char* code; const char* text; };
class FaxError : public ::testing::TestWithParam<FaxErrorCase> {};

TEST_P(FaxError, GivesTheItalianTextOfACode)
{
    EXPECT_EQ(FaxErrorText(GetParam().code), GetParam().text);
}

// The code is read as a number, so "03", " 3" and "+3" all mean 3, but a trailing character makes
// it plain text. Whatever has no known text comes back unchanged, including 0, 11 and a number too
// large for 64 bits.
INSTANTIATE_TEST_SUITE_P(Codes, FaxError, ::testing::Values(
    FaxErrorCase{"three", "3", "Nessuna risposta dal destinatario"},
    FaxErrorCase{"one", "1", "Rilevato segnale di occupato"},
    FaxErrorCase{"six_accented", "6", "Problema sconosciuto (controllare se il modem è acceso)"},
    FaxErrorCase{"eight", "8", "Bloccato da chiamate concorrenti"},
    FaxErrorCase{"ten", "10", "Job interrotto dall'utente"},
    FaxErrorCase{"leading_zero", "03", "Nessuna risposta dal destinatario"},
    FaxErrorCase{"leading_blank", " 3", "Nessuna risposta dal destinatario"},
    FaxErrorCase{"plus_sign", "+3", "Nessuna risposta dal destinatario"},
    FaxErrorCase{"eleven_unchanged", "11", "11"},
    FaxErrorCase{"zero_unchanged", "0", "0"},
    FaxErrorCase{"negative_unchanged", "-3", "-3"},
    FaxErrorCase{"trailing_letter", "3a", "3a"},
    FaxErrorCase{"trailing_blank", "3 ", "3 "},
    FaxErrorCase{"words", "Linea occupata", "Linea occupata"},
    FaxErrorCase{"huge_number", "99999999999999999999", "99999999999999999999"},
    FaxErrorCase{"empty", "", ""}),
    caseName);

} // namespace

namespace {

struct ReachCase {
    const char* name;
    const char* setting;      // Sistema.AlwaysExtEMailTransport
    InternalAccounts which;
    std::vector<int> ids;     // in the order of the address
};
class InternalList : public AccountOffice, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(InternalList, ListsTheReachableAccountsByAddress)
{
    const ReachCase& c = GetParam();
    // Each case writes the setting itself, so none depends on the value an earlier case left
    // behind.
    s_db->exec(std::string("UPDATE Sistema SET AlwaysExtEMailTransport = '") + c.setting + "'");
    // The list starts with a stale entry. ID 99 is in no expected list, so a function that
    // appended instead of replacing would fail.
    TArAccountInterni accounts{{99, "stale", "stale"}};
    LeggiAccountInterni(conn.get(), c.which, accounts);
    std::vector<int> ids;
    for (const auto& a : accounts)
        ids.push_back(a.ID);
    EXPECT_EQ(ids, c.ids);
}

INSTANTIATE_TEST_SUITE_P(Settings, InternalList, ::testing::Values(
    ReachCase{"external_transport_configured", "S", InternalAccounts::AsConfigured, {4, 7}},
    ReachCase{"external_transport_switch", "S", InternalAccounts::AllButRedirected, {4, 7, 6, 1}},
    ReachCase{"blank_configured", " ", InternalAccounts::AsConfigured, {4, 7, 6, 1}},
    ReachCase{"blank_switch", " ", InternalAccounts::AllButRedirected, {4, 7, 6, 1}}),
    caseName);

TEST_F(AccountOffice, InternalEntryCarriesNameAndAddress)
{
    TArAccountInterni accounts;
    LeggiAccountInterni(conn.get(), InternalAccounts::AllButRedirected, accounts);
    // Stops here on an empty list, because front() would then be undefined.
    ASSERT_FALSE(accounts.empty());
    EXPECT_EQ(accounts.front().NomeMittente, "Anna");
    EXPECT_EQ(accounts.front().Indirizzo, "Anna@Orvanto");
}

struct SearchCase { const char* name; const char* address; int index; };
class InternalSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(InternalSearch, MatchesTheWholeAddressIgnoringCase)
{
    const TArAccountInterni accounts{{4, "Anna", "Anna@Orvanto"}, {7, "Bruno", "bruno@orvanto"},
                                     {8, "Bruno bis", "BRUNO@orvanto"}};
    EXPECT_EQ(CercaAccountInterno(GetParam().address, accounts), GetParam().index);
}

// The result is an index into the list, not an account ID, and -1 means no match. "Bruno@Orvanto"
// fits both entries 1 and 2 when case is ignored, and the first one wins.
INSTANTIATE_TEST_SUITE_P(Addresses, InternalSearch, ::testing::Values(
    SearchCase{"exact", "Anna@Orvanto", 0},
    SearchCase{"other_case", "anna@ORVANTO", 0},
    SearchCase{"first_of_two", "Bruno@Orvanto", 1},
    SearchCase{"blank_not_trimmed", " anna@orvanto", -1},
    SearchCase{"part_only", "anna", -1},
    SearchCase{"empty", "", -1}),
    caseName);

// --- One e-mail account by ID ------------------------------------------------------------------

TEST_F(AccountOffice, EMailAccountFolderAndAddress)
{
    EXPECT_EQ(GetEMailAccountFolder(conn.get(), 1), 11);
    EXPECT_EQ(GetEMailAccountFolder(conn.get(), 6), 0);    // an account without a folder
    EXPECT_EQ(GetEMailAccountFolder(conn.get(), 99), 0);   // no such account
    EXPECT_EQ(GetEMailAccountIndirizzo(conn.get(), 4), "Anna@Orvanto");
    EXPECT_EQ(GetEMailAccountIndirizzo(conn.get(), 2), "");   // redirected: no address of its own
    EXPECT_EQ(GetEMailAccountIndirizzo(conn.get(), 99), "");
}

TEST_F(AccountOffice, SenderOfANewEMail)
{
    const auto own = GetEMailAccountSender(conn.get(), 1);
    // The result may be empty, as for account 99 below, so it must be checked before it is
    // dereferenced.
    ASSERT_TRUE(own);
    EXPECT_EQ(own->IDCartella, 11);
    EXPECT_EQ(own->Indirizzo, "rossi@studio.it");
    // A redirected account sends as its master, from its own folder.
    const auto redirected = GetEMailAccountSender(conn.get(), 2);
    ASSERT_TRUE(redirected);
    EXPECT_EQ(redirected->IDCartella, 20);
    EXPECT_EQ(redirected->Indirizzo, "rossi@studio.it");
    EXPECT_FALSE(GetEMailAccountSender(conn.get(), 99));
}

} // namespace

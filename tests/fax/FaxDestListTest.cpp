/*
 * Checks the list of fax destinations behind a dialog: adding typed numbers, merging a picked
 * list, removing rows and giving the hint text. Each test gets a fresh list and a database with
 * one contact, reached through the shared client slot that SetUp fills and TearDown disconnects.
 */
#include "FaxDestList.h"

#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

using namespace orv::fax;

namespace {

class DestList : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.exec("INSERT INTO Contatti (ID, Nome) VALUES (5, 'Rossi Mario')");
        db.exec("INSERT INTO Recapiti (IDContatto, TipoContatto, Tipo, Recapito) VALUES (5, ' ', 1, '011 555 1234')");
        SharedMySQLClientSlot() = orv::test::connectClient(db);
    }
    void TearDown() override { DisconnectDatabase(SharedMySQLClientSlot()); }

    orv::test::TestDatabase db;
    orv::test::MessageBoxRecorder boxes;
    TFaxDestList list{1};
};

TEST_F(DestList, TypedNumbersAreListedAsTheyResultAndRepeatsOrBadTextAreNotAdded)
{
    // Adding returns the new row's index. The number is stored without blanks and the label comes
    // from the contact, but the row's text shows the number alone.
    EXPECT_EQ(list.addTyped("  011 555 1234 "), 0);
    EXPECT_EQ(list.dests().at(0).Label, "Rossi Mario");
    EXPECT_EQ(list.texts().at(0), "0115551234");
    // The same number without its blanks counts as a repeat: -1 and no message box.
    EXPECT_EQ(list.addTyped("0115551234"), -1);
    EXPECT_EQ(list.addTyped("02 999"), 1);
    EXPECT_EQ(boxes.count(), 0u);

    EXPECT_EQ(list.addTyped("nessun numero"), -1);
    EXPECT_EQ(list.count(), 2);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.textsUtf8().at(0), "Numero di fax non corretto: \"nessun numero\".");
}

TEST_F(DestList, PickedListReplacesAListedNumberAndAppendsANewOne)
{
    ASSERT_EQ(list.addTyped("02 999"), 0);
    ASSERT_EQ(list.addTyped("06 111"), 1);
    const TArFaxDest picked{{"06111", "  Studio Verdi ", "Studio Verdi\r\nRoma", "Dott. Verdi"},
                            {"0444", "Bianchi", "", ""}};
    // 06111 is found at row 1 and replaced there, keeping its row text; 0444 is new and goes to
    // the end as row 2.
    EXPECT_EQ(list.merge(picked), 2);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.dests()[1].Recipient, "Studio Verdi\r\nRoma");
    EXPECT_EQ(list.texts()[1], "06111");
    EXPECT_EQ(list.texts()[2], "Bianchi <0444>");
    EXPECT_EQ(list.dests()[0].Number, "02999");
}

TEST_F(DestList, RemovalKeepsThePositionOrMovesToTheNewLast)
{
    list.assign({{"1", "", "", ""}, {"2", "Due", "", ""}, {"3", "", "", ""}}, TDestListStyle::LabelDashNumber);
    EXPECT_EQ(list.texts()[0], "1");
    EXPECT_EQ(list.texts()[1], "Due - 2");
    // The result is the row to select next: 1 while a row follows, 0 when the last of two goes, -1
    // for a bad index or an emptied list.
    EXPECT_EQ(list.remove(1), 1);
    EXPECT_EQ(list.dests()[1].Number, "3");
    EXPECT_EQ(list.remove(1), 0);
    EXPECT_EQ(list.remove(5), -1);
    EXPECT_EQ(list.remove(0), -1);
    EXPECT_EQ(list.count(), 0);
}

TEST_F(DestList, CoverTextsStoredTrimmedAndHintsTellCountOrSelection)
{
    list.assign({{"1", "Uno", "", ""}, {"2", "", "", ""}}, TDestListStyle::NameNumber);
    list.setRecipient(0, "  Ditta Uno\r\n");
    list.setAttention(0, " Sig. Uno ");
    // Row 9 does not exist, and the call must leave the list alone.
    list.setAttention(9, "fuori");
    EXPECT_EQ(list.dests()[0].Recipient, "Ditta Uno");
    EXPECT_EQ(list.dests()[0].Attention, "Sig. Uno");

    EXPECT_EQ(DestListHint(true, list, -1), "Numero di destinatari: 2");
    EXPECT_EQ(DestListHint(false, list, 0), "Uno <1>");
    EXPECT_FALSE(DestListHint(false, list, -1).has_value());
    // A distance of 20 on either axis still keeps the hint; 21 ends it.
    EXPECT_FALSE(DestListHintGone(100, 100, 120, 80));
    EXPECT_TRUE(DestListHintGone(100, 100, 121, 100));
    EXPECT_TRUE(DestListHintGone(100, 100, 100, 79));
}

} // namespace

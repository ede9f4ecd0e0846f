/*
 * Tests the operations on whole covers (insert, duplicate, update, delete and name lookup) and the
 * making of export file names. CoverRows starts each test with two covers, of which only the first
 * has a layout; a test then calls an operation and checks the tables through SQL or
 * LoadCoverLayout. Triggers that refuse a row force errors midway, to show that a cover and its
 * layout change together or not at all. The export name tests are a plain table of cases and use
 * no database.
 */
#include "CoverList.h"

#include "CoverFixtures.h"
#include "DataLayerFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace orv::fax;
using orv::test::textElement;

namespace {

class CoverRows : public DataLayer {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, because the lines below already use db and conn.
        DataLayer::SetUp();
        db.exec("INSERT INTO Covers (ID, Nome) VALUES (1, 'Standard'), (2, 'Reparto vendite')");
        // The two rows were inserted with IDs of their own, so the counter is brought up to the
        // highest one. The next cover then gets 3, as the first test expects.
        db.exec("UPDATE Sistema SET LastID_Covers = 2");
        SaveCoverLayout(conn.get(), 1, source);
    }

    TRprMetaFile load(int id)
    {
        TRprMetaFile layout;
        EXPECT_TRUE(LoadCoverLayout(conn.get(), id, layout));
        return layout;
    }

    std::string count(const std::string& table) { return db.scalar("SELECT COUNT(*) FROM " + table); }

    // Two pages of one element each, hence two rows in CoverDati. As a member it is initialised
    // before SetUp saves it.
    const TRprMetaFile source = {{textElement(1, "Spett.le @@<DESTINATARIO>@@")}, {textElement(2, "seconda")}};
};

TEST_F(CoverRows, ANewCoverIsStoredWithItsLayout)
{
    const TRprMetaFile imported = {{textElement(5, "importata")}};
    const int id = InsertCover(conn.get(), "Offerta", imported);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(db.scalar("SELECT Nome FROM Covers WHERE ID = 3"), "Offerta");
    EXPECT_EQ(load(3), imported);
    EXPECT_EQ(db.scalar("SELECT LastID_Covers FROM Sistema"), "3");

    // Without a layout only the row is written.
    const int bare = InsertCover(conn.get(), "Vuota", {});
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM CoverDati WHERE IDCover = " + std::to_string(bare)), "0");
}

TEST_F(CoverRows, ADuplicateCopiesTheLayoutAndLeavesTheSource)
{
    const int id = DuplicateCover(conn.get(), 1, "Standard 2");
    EXPECT_EQ(load(id), source);
    EXPECT_EQ(load(1), source);
    // The two rows of the source are still there and no copied row was filed under its ID.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM CoverDati WHERE IDCover = 1"), "2");

    // A source another workstation deleted meanwhile gives a cover without layout, not a failure.
    const int orphan = DuplicateCover(conn.get(), 99, "Da nessuna");
    EXPECT_TRUE(load(orphan).empty());
}

TEST_F(CoverRows, NamesAreComparedAsTheTableComparesThem)
{
    EXPECT_TRUE(CoverNameTaken(conn.get(), "STANDARD"));
    // Differs from the stored name in case and by a trailing blank, and still counts as the same
    // name.
    EXPECT_TRUE(CoverNameTaken(conn.get(), "reparto VENDITE "));
    EXPECT_FALSE(CoverNameTaken(conn.get(), "Standard bis"));
    // A rename keeping its own name is no clash; taking another cover's name is.
    EXPECT_FALSE(CoverNameTaken(conn.get(), "standard", 1));
    EXPECT_TRUE(CoverNameTaken(conn.get(), "standard", 2));
    // Quotes reach the server as text.
    EXPECT_FALSE(CoverNameTaken(conn.get(), "x' OR '1'='1"));
}

TEST_F(CoverRows, UpdateRenamesAndReplacesTheLayoutOnlyWhenGiven)
{
    // A null layout means that only the name changes. The apostrophe checks that the name reaches
    // the server as text.
    UpdateCover(conn.get(), 1, "L'offerta", nullptr);
    EXPECT_EQ(db.scalar("SELECT Nome FROM Covers WHERE ID = 1"), "L'offerta");
    EXPECT_EQ(load(1), source);

    const TRprMetaFile edited = {{textElement(9, "nuovo")}};
    // With a pointer the stored layout is replaced whole: two pages become one.
    UpdateCover(conn.get(), 1, "L'offerta", &edited);
    EXPECT_EQ(load(1), edited);
}

TEST_F(CoverRows, DeleteRemovesTheCoverAndItsLayout)
{
    DeleteCover(conn.get(), 1);
    EXPECT_EQ(count("Covers"), "1");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM CoverDati WHERE IDCover = 1"), "0");
    EXPECT_FALSE(ReadCoverName(conn.get(), 1).has_value());
    EXPECT_EQ(ReadCoverName(conn.get(), 2), AnsiString("Reparto vendite"));
}

// A failure while the layout is written must not leave a cover without it, nor keep a half
// delete.
TEST_F(CoverRows, AFailureLeavesNothingHalfWritten)
{
    db.exec("CREATE TRIGGER RifiutaGuasto BEFORE INSERT ON CoverDati FOR EACH ROW "
            "BEGIN IF NEW.Valore = 'guasto' THEN "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'elemento rifiutato'; END IF; END");
    // One element is acceptable and one is refused, so the cover row and the good element must
    // both be undone. The counts stay at the two covers and the two layout rows from SetUp.
    EXPECT_THROW((void)InsertCover(conn.get(), "Rotta", {{textElement(1, "buono"), textElement(2, "guasto")}}),
                 EMySqlError);
    EXPECT_EQ(count("Covers"), "2");
    EXPECT_EQ(count("CoverDati"), "2");
    EXPECT_FALSE(conn->inTransaction());

    const TRprMetaFile broken = {{textElement(2, "guasto")}};
    // The new name is valid and only the layout fails, yet the old name has to remain.
    EXPECT_THROW(UpdateCover(conn.get(), 1, "Rinominata", &broken), EMySqlError);
    EXPECT_EQ(db.scalar("SELECT Nome FROM Covers WHERE ID = 1"), "Standard");
    EXPECT_EQ(load(1), source);

    // Here the cover row refuses to go, so its layout rows must be kept or restored as well.
    db.exec("CREATE TRIGGER RifiutaCancellazione BEFORE DELETE ON Covers FOR EACH ROW "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'cancellazione rifiutata'");
    EXPECT_THROW(DeleteCover(conn.get(), 1), EMySqlError);
    EXPECT_EQ(load(1), source);
}

// Cover name and expected file name are compared as bytes; the accented letters are single bytes
// such as 0xE9.
struct ExportCase {
    const char* name;
    AnsiString cover;
    AnsiString file;
};

class ExportFileName : public ::testing::TestWithParam<ExportCase> {};

TEST_P(ExportFileName, IsTheNameMadeSafe)
{
    EXPECT_EQ(CoverExportFileName(GetParam().cover), GetParam().file);
}

// Slash, backslash and angle brackets become "-", the other reserved characters "_". Each control
// character becomes one blank, so CR LF gives two. The name ".." ends up as a single "_", and
// accented letters stay as they are.
INSTANTIATE_TEST_SUITE_P(Names, ExportFileName, ::testing::Values(
    ExportCase{"reserved_characters", "A/B: C?", "A-B_ C_.fcv"},
    ExportCase{"all_reserved", "\"*:?|/<>\\", "_____----.fcv"},
    ExportCase{"control_characters", "Riga\r\nDue\tTab", "Riga  Due Tab.fcv"},
    ExportCase{"dot_dot", "..", "_.fcv"},
    ExportCase{"accented", "Perch\xE9 s\xEC", "Perch\xE9 s\xEC.fcv"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

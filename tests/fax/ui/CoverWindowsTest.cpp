/*
 * Drives the cover windows with clicks, typed text and direct calls, then checks the message boxes
 * they raised and the rows left in the database. The fixture seeds two covers and one layout
 * before a test starts, and answers for yes/no boxes are queued ahead of the call that asks. Modal
 * windows block their caller, so the handler that operates one is handed to whenModal before the
 * click or call that opens it. The designer is a shared hook, which two small guard types replace
 * and put back. Tests that need it register it before they build the window, and it outlives that
 * window.
 */
#include "CoverDesigner.h"
#include "CoverList.h"
#include "FormDlPersonalizzaCover.h"
#include "FormEdFaxCovers.h"
#include "FormFaxCovers.h"
#include "FormDlRprPropText.h"

#include "BXVLStringGrid.h"
#include "CoverFixtures.h"
#include "DataLayerFixture.h"
#include "MessageBoxRecorder.h"
#include "TempHome.h"
#include "QtItalian.h"
#include "TextQt.h"
#include "WindowCheck.h"
#include "WindowDriving.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

using namespace orv::fax;
using orv::test::MessageBoxRecorder;
using orv::test::fill;
using orv::test::textElement;
using orv::test::whenModal;

namespace {

// The designer as a user answers it: records what it was given, then confirms `edited` or cancels.
class DesignerDouble {
public:
    DesignerDouble()
    {
        // SetCoverDesigner returns the designer it replaces, kept here for the destructor. The
        // lambda captures this, so the object must stay at one address while it is registered;
        // that is why copying is deleted.
        m_previous = SetCoverDesigner([this](QWidget*, const QString& caption, TRprMetaFile& layout) {
            ++calls;
            lastCaption = caption;
            // Recorded before the confirm check, so a cancelled call also counts and its input can
            // still be examined.
            given = layout;
            if (!confirm)
                return false;
            // The layout is passed in and out by reference: it is overwritten on confirmation and
            // left as received on cancel.
            layout = edited;
            return true;
        });
    }
    // Puts the earlier designer back; otherwise the hook would keep a lambda pointing at a
    // destroyed object.
    ~DesignerDouble() { SetCoverDesigner(m_previous); }
    DesignerDouble(const DesignerDouble&) = delete;
    DesignerDouble& operator=(const DesignerDouble&) = delete;

    bool confirm = true;
    // One page holding one element, different from the fixture's standard layout, so a test can
    // tell which of the two was stored.
    TRprMetaFile edited = {{textElement(7, "disegnata")}};
    int calls = 0;
    QString lastCaption;
    TRprMetaFile given;

private:
    TCoverDesigner m_previous;
};

// The designer of the program registered for the life of a test.
struct RealDesigner {
    // The member initializer does the registration: constructing the object installs the real
    // designer and stores the one it replaced.
    TCoverDesigner previous = SetCoverDesigner(RunPersonalizzaCover);
    ~RealDesigner() { SetCoverDesigner(previous); }
    // Must be spelled out, because declaring the deleted copy constructor suppresses the implicit
    // default one.
    RealDesigner() = default;
    RealDesigner(const RealDesigner&) = delete;
    RealDesigner& operator=(const RealDesigner&) = delete;
};

// Seeds covers 1 and 2 and gives a layout to cover 1 alone, so cover 2 starts with no CoverDati
// rows.
class CoverWindows : public DataLayer {
protected:
    void SetUp() override
    {
        // Runs first because the statements below already use the database and the connection.
        DataLayer::SetUp();
        db.exec("INSERT INTO Covers (ID, Nome) VALUES (1, 'Standard'), (2, 'Reparto vendite')");
        // Keeps the stored last ID in step with the rows inserted by hand. The next cover created
        // gets 3, which several tests expect.
        db.exec("UPDATE Sistema SET LastID_Covers = 2");
        SaveCoverLayout(conn.get(), 1, standard);
    }

    TRprMetaFile load(int id)
    {
        TRprMetaFile layout;
        // EXPECT rather than ASSERT, since ASSERT macros return without a value and cannot be used
        // in a function that returns one. After a failed load the caller still receives a layout
        // to compare.
        EXPECT_TRUE(LoadCoverLayout(conn.get(), id, layout));
        return layout;
    }

    std::filesystem::path writeBytes(const std::string& name, const std::string& bytes)
    {
        const auto path = home.root() / name;
        // The stream is a temporary destroyed at the end of this statement, so the bytes are
        // flushed and the file closed before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    static QString q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

    orv::test::TempHome home;
    MessageBoxRecorder boxes;
    // The outer list holds pages and the inner one elements: one page with one text, read
    // elsewhere as standard[0][0].
    const TRprMetaFile standard = {{textElement(1, "Spett.le @@<DESTINATARIO>@@")}};
};

// --- Cover dialog ---------------------------------------------------------------------------------

TEST_F(CoverWindows, EditingAVanishedCoverSaysSoAndReturnsMinusOne)
{
    // The dialog takes id by reference and sets it to -1 when the record is missing, which tells
    // the caller there is no longer a cover to select.
    int id = 9;
    TFrmEdFaxCovers dialog(nullptr, true, id, conn.get());
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(dialog.Opened());
    // No handler is armed here: exec() has to return by itself with Rejected. The count below
    // shows that construction and exec() together raise a single box.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "Record eliminato da un altro utente.");
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
}

// One refused name. The name field becomes the test's suffix, so it must be unique and limited to
// letters, digits and underscores.
struct NameCase {
    const char* name;
    bool edit;          // renaming cover 2, else a new cover
    QString typed;
    const char* refusal;
};

class CoverNames : public CoverWindows, public ::testing::WithParamInterface<NameCase> {};

TEST_P(CoverNames, AreRefusedWithTheFocusOnTheName)
{
    const NameCase& c = GetParam();
    // -1 stands for a cover not stored yet; 2 is the seeded 'Reparto vendite'.
    int id = c.edit ? 2 : -1;
    TFrmEdFaxCovers dialog(nullptr, c.edit, id, conn.get());
    dialog.show();
    if (c.typed.contains(QLatin1Char('\t'))) {
        dialog.edNome->clear();
        dialog.edNome->insert(c.typed);   // pasted: a tab cannot be typed into the field
    } else {
        fill(dialog.edNome, c.typed);
    }
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    // ASSERT, because shown()[0] below needs at least one recorded box.
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), AnsiString(c.refusal));
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // focusWidget() on the dialog gives its own focus child, so the check does not depend on the
    // window being active on the desktop.
    EXPECT_EQ(dialog.focusWidget(), dialog.edNome);
    // Both names are joined in ID order, so one comparison shows that nothing was inserted and
    // nothing renamed.
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(Nome ORDER BY ID SEPARATOR '|') FROM Covers"), "Standard|Reparto vendite");
}

// The refusals cover blanks alone, a clash that ignores case, and characters that cannot be
// stored. In rename_onto_another, cover 2 is given " STANDARD ": the spaces are trimmed, as the
// message shows, and the rest collides with cover 1's 'Standard'.
INSTANTIATE_TEST_SUITE_P(Cases, CoverNames, ::testing::Values(
    NameCase{"empty", false, QStringLiteral("   "), "Il nome è un campo obbligatorio."},
    NameCase{"new_same_but_case", false, QStringLiteral("standard"), "La copertina fax 'standard' risulta già presente."},
    NameCase{"rename_onto_another", true, QStringLiteral(" STANDARD "), "La copertina fax 'STANDARD' risulta già presente."},
    NameCase{"outside_the_code_page", false, QStringLiteral("Copertina \u4E2D"),
             "Il nome contiene caratteri non consentiti: usare solo lettere, cifre e simboli dell'alfabeto latino."},
    NameCase{"pasted_tab", false, QStringLiteral("Riga\tDue"),
             "Il nome contiene caratteri non consentiti: usare solo lettere, cifre e simboli dell'alfabeto latino."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoverWindows, ARenameKeepingItsOwnNameIsStored)
{
    int id = 1;
    TFrmEdFaxCovers dialog(nullptr, true, id, conn.get());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Copertina fax: modifica"));
    EXPECT_EQ(dialog.edNome->text(), QStringLiteral("Standard"));
    EXPECT_FALSE(dialog.btImporta->isVisible());
    dialog.show();
    fill(dialog.edNome, QStringLiteral("STANDARD è"));
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Compared as hex to pin the stored bytes: 5354414E44415244 is STANDARD, 20 the space and E8
    // the single byte for è. In UTF-8 that letter would be C3A8.
    EXPECT_EQ(db.scalar("SELECT HEX(Nome) FROM Covers WHERE ID = 1"), "5354414E4441524420E8");
    EXPECT_EQ(load(1), standard);   // the layout was not touched
}

TEST_F(CoverWindows, CancelAfterAChangeAsksFirst)
{
    int id = 1;
    TFrmEdFaxCovers dialog(nullptr, true, id, conn.get());
    dialog.show();
    dialog.reject();   // nothing changed: no question
    EXPECT_EQ(boxes.count(), 0u);

    TFrmEdFaxCovers again(nullptr, true, id, conn.get());
    again.show();
    fill(again.edNome, QStringLiteral("Altro"));
    // Answers are used in order: the first reject() gets No and leaves the dialog open, the second
    // gets Yes and closes it.
    boxes.answer({MsgBoxAnswer::IDNO, MsgBoxAnswer::IDYES});
    again.reject();
    EXPECT_EQ(boxes.lastText(), "Annullare le modifiche?");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::YesNo);
    EXPECT_TRUE(again.isVisible());
    again.reject();
    EXPECT_FALSE(again.isVisible());
    EXPECT_EQ(again.result(), QDialog::Rejected);
    // The typed 'Altro' never reached the table.
    EXPECT_EQ(db.scalar("SELECT Nome FROM Covers WHERE ID = 1"), "Standard");
}

TEST_F(CoverWindows, ADamagedImportShowsTheMessageAndKeepsNameAndLayout)
{
    int id = -1;
    TFrmEdFaxCovers dialog(nullptr, false, id, conn.get());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Copertina fax: inserimento"));
    dialog.show();
    EXPECT_TRUE(dialog.btImporta->isVisible());
    // Typed before the import, so a failed import that replaced the name would be noticed.
    fill(dialog.edNome, QStringLiteral("Mia"));
    // The explicit length matters: built from the literal alone, the string would end at the first
    // zero byte and the file would hold one byte instead of five.
    const auto damaged = writeBytes("Rotta.fcv", std::string("\x05\x00\x00\x00\x00", 5));
    EXPECT_FALSE(dialog.ImportFile(q(damaged)));
    EXPECT_EQ(boxes.lastText(), damaged.string() + ": formato copertina fax non valido.");
    EXPECT_EQ(dialog.edNome->text(), QStringLiteral("Mia"));
    EXPECT_FALSE(dialog.LayoutChanged());
    EXPECT_TRUE(dialog.Layout().empty());
}

TEST_F(CoverWindows, AnImportNamesAnUnnamedCoverAndIsStoredWithIt)
{
    const TRprMetaFile offerta = {{textElement(3, "Offerta"), textElement(4, "n. @@<NUMERO>@@")}};
    // The upper-case extension is deliberate input: the suggested name must be 'Offerta', with the
    // extension removed whatever its case.
    const auto file = home.root() / "Offerta.FCV";
    ASSERT_TRUE(SaveCoverFile(file, offerta));

    int id = -1;
    TFrmEdFaxCovers dialog(nullptr, false, id, conn.get());
    dialog.show();
    ASSERT_TRUE(dialog.ImportFile(q(file)));
    EXPECT_EQ(dialog.edNome->text(), QStringLiteral("Offerta"));
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // On OK the dialog writes the new ID back through the reference: the last ID was 2, so this
    // cover is 3.
    EXPECT_EQ(id, 3);
    EXPECT_EQ(load(3), offerta);
}

TEST_F(CoverWindows, ADatabaseErrorIsShownAndTheDialogCancels)
{
    // Makes the server itself refuse the insert. The name typed below is valid and unused, so the
    // dialog gets past its own checks and fails while storing.
    db.exec("CREATE TRIGGER RifiutaCopertina BEFORE INSERT ON Covers FOR EACH ROW "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'copertina rifiutata'");
    int id = -1;
    TFrmEdFaxCovers dialog(nullptr, false, id, conn.get());
    dialog.show();
    fill(dialog.edNome, QStringLiteral("Nuova"));
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    ASSERT_EQ(boxes.count(), 1u);
    // Searches for the trigger's text instead of comparing the whole message, so wording around
    // the server's error does not matter.
    EXPECT_NE(boxes.lastText().find("copertina rifiutata"), std::string::npos) << boxes.textsUtf8().front();
    // After a database error OK closes the dialog as cancelled, unlike a refused name, which
    // leaves it open for correction.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Covers"), "2");
}

TEST_F(CoverWindows, PersonalizzaNeedsARegisteredDesigner)
{
    int id = 1;
    {
        // Built and destroyed while no designer is registered; the button's state is compared with
        // that of a second dialog built after registration.
        TFrmEdFaxCovers dialog(nullptr, true, id, conn.get());
        EXPECT_FALSE(dialog.btPersonalizza->isEnabled());
    }
    DesignerDouble designer;
    // Declared after the double, so it is destroyed first and the hook stays valid for as long as
    // the dialog exists.
    TFrmEdFaxCovers dialog(nullptr, true, id, conn.get());
    ASSERT_TRUE(dialog.btPersonalizza->isEnabled());
    dialog.show();
    QTest::mouseClick(dialog.btPersonalizza, Qt::LeftButton);
    EXPECT_EQ(designer.lastCaption, QStringLiteral("Personalizza copertina: \"Standard\""));
    EXPECT_EQ(designer.given, standard);
    // At this point the design is held by the dialog; clicking OK below is what stores it.
    EXPECT_TRUE(dialog.LayoutChanged());
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    EXPECT_EQ(load(1), designer.edited);
}

// --- Cover list -----------------------------------------------------------------------------------

TEST_F(CoverWindows, WithoutCoversTheRowButtonsAreDisabled)
{
    db.exec("DELETE FROM CoverDati");
    db.exec("DELETE FROM Covers");
    // With a designer registered, the missing row is the sole reason left for btPersonalizza to be
    // disabled.
    DesignerDouble designer;
    TFrmFaxCovers list(nullptr, conn.get());
    EXPECT_EQ(list.CurrentID(), -1);
    for (QPushButton* b : {list.btVaria, list.btElimina, list.btPersonalizza, list.btDuplica, list.btEsporta})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(list.btNuovo->isEnabled());
}

TEST_F(CoverWindows, ANewCoverIsSelectedInTheList)
{
    TFrmFaxCovers list(nullptr, conn.get());
    list.show();
    // Cells takes the column first, then the row. 'Reparto vendite' has ID 2 but sorts before
    // 'Standard', so it fills row 1.
    EXPECT_EQ(list.grCover->Cells(1, 1), QStringLiteral("Reparto vendite"));   // name order
    whenModal<TFrmEdFaxCovers>([](TFrmEdFaxCovers& d) {
        fill(d.edNome, QStringLiteral("Amministrazione"));
        QTest::mouseClick(d.btOK, Qt::LeftButton);
    });
    list.btNuovoClick();
    // The new name sorts ahead of the other two, so the selection has to follow the new ID and not
    // the old row position.
    EXPECT_EQ(list.CurrentID(), 3);
    EXPECT_EQ(list.grCover->Cells(1, list.grCover->Row()), QStringLiteral("Amministrazione"));
    // btPersonalizza is left out because this test registers no designer.
    for (QPushButton* b : {list.btVaria, list.btElimina, list.btDuplica, list.btEsporta})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

TEST_F(CoverWindows, ADuplicateMustBeRenamedAndIsSelected)
{
    TFrmFaxCovers list(nullptr, conn.get());
    list.show();
    list.FillList(1);
    ASSERT_EQ(list.CurrentID(), 1);
    whenModal<TFrmEdFaxCovers>([this](TFrmEdFaxCovers& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Copertina fax: duplica"));
        EXPECT_EQ(d.edNome->text(), QStringLiteral("Standard"));
        EXPECT_FALSE(d.btImporta->isVisible());
        EXPECT_FALSE(d.btPersonalizza->isVisible());
        // A duplicate is a new record, so the name of its source counts as taken. The dialog stays
        // open, and the same handler goes on to correct the name.
        QTest::mouseClick(d.btOK, Qt::LeftButton);   // the same name: refused
        EXPECT_EQ(boxes.lastText(), "La copertina fax 'Standard' risulta già presente.");
        fill(d.edNome, QStringLiteral("Standard copia"));
        QTest::mouseClick(d.btOK, Qt::LeftButton);
    });
    list.btDuplicaClick();
    EXPECT_EQ(list.CurrentID(), 3);
    // The copy carries the source's layout even though the dialog offered neither import nor
    // design, and the source keeps its own.
    EXPECT_EQ(load(3), standard);
    EXPECT_EQ(load(1), standard);
}

TEST_F(CoverWindows, DeleteAsksWithTheNameAndRemovesBothTables)
{
    TFrmFaxCovers list(nullptr, conn.get());
    list.FillList(1);
    // Queued before the click because the question is asked inside it; the No must leave both
    // covers in place.
    boxes.answer(MsgBoxAnswer::IDNO);
    list.btEliminaClick();
    EXPECT_EQ(boxes.lastText(), "Confermare eliminazione della copertina fax \"Standard\"?");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::YesNo);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Covers"), "2");
    boxes.answer(MsgBoxAnswer::IDYES);
    list.btEliminaClick();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Covers"), "1");
    // Zero is the right total, since the deleted cover was the one with layout rows.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM CoverDati"), "0");
    EXPECT_EQ(list.CurrentID(), 2);
}

TEST_F(CoverWindows, PersonalizzaStoresTheDesignOnlyOnOk)
{
    DesignerDouble designer;
    TFrmFaxCovers list(nullptr, conn.get());
    list.FillList(1);
    ASSERT_TRUE(list.btPersonalizza->isEnabled());
    // The first click is cancelled and the second confirmed. Both must reach the designer, hence
    // the two calls counted below.
    designer.confirm = false;
    list.btPersonalizzaClick();
    EXPECT_EQ(designer.given, standard);
    EXPECT_EQ(load(1), standard);
    designer.confirm = true;
    list.btPersonalizzaClick();
    EXPECT_EQ(designer.calls, 2);
    EXPECT_EQ(load(1), designer.edited);
}

TEST_F(CoverWindows, TheRealDesignerStoresTheLayoutOnOkOnly)
{
    const RealDesigner registered;
    TFrmFaxCovers list(nullptr, conn.get());
    list.FillList(1);
    ASSERT_TRUE(list.btPersonalizza->isEnabled());
    whenModal<TFrmDlPersonalizzaCover>([this](TFrmDlPersonalizzaCover& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Personalizza copertina: \"Standard\""));
        QTest::mouseClick(d.btAggiungi, Qt::LeftButton);
        // Cancelling after a field was added asks for confirmation, so the Yes has to be queued
        // before the click on btAnnulla.
        boxes.answer(MsgBoxAnswer::IDYES);
        QTest::mouseClick(d.btAnnulla, Qt::LeftButton);
    });
    list.btPersonalizzaClick();
    EXPECT_EQ(load(1), standard);
    // Armed again for the second opening of the designer, this time ending with OK.
    whenModal<TFrmDlPersonalizzaCover>([](TFrmDlPersonalizzaCover& d) {
        QTest::mouseClick(d.btAggiungi, Qt::LeftButton);
        QTest::mouseClick(d.btOK, Qt::LeftButton);
    });
    list.btPersonalizzaClick();
    const TRprMetaFile stored = load(1);
    ASSERT_EQ(stored.size(), 1u);
    // The seeded text plus one added field. Had the cancelled session's field survived, there
    // would be three.
    ASSERT_EQ(stored[0].size(), 2u);
    EXPECT_EQ(stored[0][0].Valore, standard[0][0].Valore);
    EXPECT_EQ(stored[0][1].Valore, "Campo 2");
}

// A stored font whose family the machine may lack ("Arial"), confirmed in the font dialog without a
// change: the dialog shows its size and style, and the stored row stays as it was.
TEST_F(CoverWindows, AFontConfirmedUnchangedKeepsTheStoredRow)
{
    const RealDesigner registered;
    SaveCoverLayout(conn.get(), 1, {{textElement(100, "Spett.le @@<DESTINATARIO>@@")}});
    // Flattens the layout rows into one string so they can be compared before and after. ID_AUTO
    // sets the order but is not part of the text, so rows written again under new IDs still match.
    // Font name and text are in hex, which compares their bytes.
    const std::string rows = "SELECT GROUP_CONCAT(CONCAT_WS('|', IndPage, Tipo, `Top`, `Left`, Height, Width, "
                             "HEX(FontName), FontSize, FontStyle, RColor, GColor, BColor, Align, WordWrap, "
                             "HEX(Valore)) ORDER BY IndPage, ID_AUTO SEPARATOR ';') FROM CoverDati WHERE IDCover = 1";
    const std::string before = db.scalar(rows);
    // Confirms the starting point for the later checks: size 12 and style 1, which the font dialog
    // must show as 12 points and bold.
    ASSERT_EQ(db.scalar("SELECT CONCAT(FontName, ' ', FontSize, ' ', FontStyle) FROM CoverDati WHERE IDCover = 1"),
              "Arial 12 1");

    // In Italian, as the program runs: the dialog's style names stay the font's own.
    const std::unique_ptr<QTranslator> italian(orv::ui::loadQtItalianTexts());
    TFrmFaxCovers list(nullptr, conn.get());
    list.FillList(1);
    std::optional<QFont> shown;
    QString style;
    // Three modal windows nest here: designer, text properties, font dialog. Each handler arms the
    // next before the click that opens it, and that click returns once the inner window has
    // closed. Capturing locals by reference works because btPersonalizzaClick() does not return
    // until all of this is over.
    whenModal<TFrmDlPersonalizzaCover>([&](TFrmDlPersonalizzaCover& d) {
        ASSERT_EQ(d.Controls().size(), 1);
        // Selects the one field of the layout, so that btProprieta acts on it.
        d.SelectControl(d.Controls().front(), false);
        whenModal<TFrmDlRprPropText>([&](TFrmDlRprPropText& p) {
            whenModal<QFontDialog>([&](QFontDialog& f) {
                shown = f.currentFont();
                // The style the dialog shows chosen, in its field above the list of styles.
                const QStringList styles = QFontDatabase::styles(shown->family());
                // QFontDialog gives no access to its inner fields. The style field is recognised
                // by its text being one of the family's style names, which sets it apart from the
                // other line edits.
                for (const QLineEdit* e : f.findChildren<QLineEdit*>())
                    if (styles.contains(e->text()))
                        style = e->text();
                QMetaObject::invokeMethod(&f, "accept");
            });
            QTest::mouseClick(p.btFont, Qt::LeftButton);
            QTest::mouseClick(p.btOK, Qt::LeftButton);
        });
        QTest::mouseClick(d.btProprieta, Qt::LeftButton);
        QTest::mouseClick(d.btOK, Qt::LeftButton);
    });
    list.btPersonalizzaClick();
    // Stops here if the innermost handler never ran, since the lines below dereference the
    // optional.
    ASSERT_TRUE(shown.has_value()) << "the font dialog did not open";
    EXPECT_EQ(shown->pointSize(), 12);
    EXPECT_TRUE(shown->bold());
    EXPECT_FALSE(shown->italic());
    ASSERT_FALSE(style.isEmpty());
    // Style names differ between families, so the font database is asked what the shown style
    // means instead of comparing it with a fixed word.
    EXPECT_TRUE(QFontDatabase::bold(shown->family(), style)) << style.toStdString();
    EXPECT_FALSE(QFontDatabase::italic(shown->family(), style)) << style.toStdString();
    // Whatever family was substituted on screen, the stored name, size and style must come back
    // unchanged.
    EXPECT_EQ(db.scalar(rows), before);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(CoverWindows, ExportWritesTheLayoutOrSaysWhyNot)
{
    TFrmFaxCovers list(nullptr, conn.get());
    list.FillList(1);
    const auto file = home.root() / "Standard.fcv";
    ASSERT_TRUE(list.ExportTo(q(file)));
    TRprMetaFile back;
    ASSERT_TRUE(LoadCoverFile(file, back));
    EXPECT_EQ(back, standard);

    // The folder 'manca' is never created, so the file cannot be opened for writing.
    const auto nowhere = home.root() / "manca" / "Standard.fcv";
    EXPECT_FALSE(list.ExportTo(q(nowhere)));
    EXPECT_EQ(boxes.lastText(), "Impossibile salvare la copertina fax \"Standard\" in " + nowhere.string());
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);

    // A cover another workstation deleted exports as an empty layout.
    db.exec("DELETE FROM CoverDati WHERE IDCover = 1");
    // Deleted behind the list's back: the window is not refilled, so cover 1 is still its current
    // row when the export runs.
    db.exec("DELETE FROM Covers WHERE ID = 1");
    ASSERT_TRUE(list.ExportTo(q(file)));
    // Reuses the file and the variable that held the standard layout, so an empty result proves
    // both were replaced.
    ASSERT_TRUE(LoadCoverFile(file, back));
    EXPECT_TRUE(back.empty());
}

} // namespace

// --- Keyboard and layout --------------------------------------------------------------------------

TEST_F(CoverWindows, WindowsPassTheWindowCheck)
{
    TFrmFaxCovers list(nullptr, conn.get());
    EXPECT_TRUE(orv::test::passesWindowCheck(list));
    // Checks the dialog in both modes because they do not show the same controls: the import
    // button appears for a new cover.
    for (const bool edit : {false, true}) {
        int id = edit ? 2 : -1;
        TFrmEdFaxCovers dialog(nullptr, edit, id, conn.get());
        EXPECT_TRUE(orv::test::passesWindowCheck(dialog)) << (edit ? "edit" : "new");
    }
}

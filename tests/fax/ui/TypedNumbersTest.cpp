/*
 * Types numbers into the fax and the SMS send dialog and presses the button that adds them to the
 * recipients. Each case names the window, the typed text and either the entry expected in the list
 * or the text of the error box. The fixture supplies a database connection and a current user,
 * which the program keeps in shared state, so both are set before a dialog is built and taken down
 * after it is gone. The test body picks out the three widgets of the chosen window and from there
 * on treats both windows alike.
 */
#include "FormDlInviaFileFax.h"
#include "FormDlInviaSMS.h"

#include "CaseName.h"
#include "CurrentUser.h"
#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "Waits.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A number typed into a send dialog and added with "Aggiungi": listed as the digits it dials, or
// refused with a box when it holds letters, which the digits alone would silently drop.
enum class SendWindow { Fax, Sms };

struct TypedCase {
    const char* name;
    SendWindow window;
    const char* typed;
    // Also selects the branch of the test: a null pointer expects a box and an empty list, a text
    // expects one entry and no box.
    const char* listed;   // nullptr: refused
    const char* box;      // the refusal, "" when added
};

class TypedNumber : public ::testing::TestWithParam<TypedCase> {
protected:
    void SetUp() override
    {
        // The client sits in a slot shared by the whole program, so it is connected afresh for
        // each case.
        SharedMySQLClientSlot() = orv::test::connectClient(db);
        // The row has the same ID and name as the user set on the next line; the SMS cases type
        // their numbers as this user.
        db.exec("INSERT INTO Utenti (ID, Nome, CannotTypeSMSNumber) VALUES (4, 'Libero', ' ')");
        SetCurrentUser(SharedMySQLClient(), 4, "Libero");
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the shared client lets go of the
        // database while db still exists and the next case does not inherit this user.
        CurrUserID.clear();
        DisconnectDatabase(SharedMySQLClientSlot());
    }

    orv::test::TestDatabase db;
    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;
};

TEST_P(TypedNumber, IsAddedAsItDialsOrRefusedWithABox)
{
    const TypedCase& c = GetParam();
    // Owns whichever window is built. The plain pointers beside it point into that window; moving
    // the unique_ptr changes the owner but not the object, so they stay valid.
    std::unique_ptr<QDialog> dialog;
    QLineEdit* number = nullptr;
    QPushButton* add = nullptr;
    QListWidget* list = nullptr;
    if (c.window == SendWindow::Fax) {
        auto fax = std::make_unique<TFrmDlInviaFileFax>(TFrmDlInviaFileFax::TArgs{}, nullptr);
        number = fax->edFaxNumber;
        add = fax->btAddFaxNumber;
        list = fax->ListBoxDestinatari;
        dialog = std::move(fax);
    } else {
        auto sms = std::make_unique<TFrmDlInviaSMS>(false, nullptr, orv::fax::TArFaxDest{}, false, AnsiString(),
                                                    AnsiString(), 0, TFrmDlInviaSMS::Mode::Send);
        number = sms->edSMSNumber;
        add = sms->btAddSMSNumber;
        list = sms->ListBoxDestinatari;
        dialog = std::move(sms);
    }
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    // A window becomes active some time after show(). Waiting for it makes sure that the focus and
    // the typed keys go to the number field.
    ASSERT_TRUE(orv::test::waitUntil([&] { return dialog->isActiveWindow(); }));

    number->setFocus();
    QTest::keyClicks(number, QString::fromUtf8(c.typed));
    QTest::mouseClick(add, Qt::LeftButton);

    if (c.listed) {
        EXPECT_EQ(boxes.count(), 0u) << boxes.lastText();
        // ASSERT, because item(0) would be a null pointer in an empty list.
        ASSERT_EQ(list->count(), 1);
        EXPECT_EQ(list->item(0)->text(), QString::fromUtf8(c.listed));
        // After a successful add the field is empty and ready for the next number.
        EXPECT_TRUE(number->text().isEmpty());
    } else {
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.textsUtf8().at(0), c.box);
        EXPECT_EQ(boxes.shown().at(0).flags, MsgBoxFlags::Error);
        EXPECT_EQ(list->count(), 0);
        // The number stays as typed, to be put right.
        EXPECT_EQ(number->text(), QString::fromUtf8(c.typed));
    }
    dialog->hide();
}

// A leading + becomes 00, and blanks, slashes, dashes and brackets drop out: "+39 06 123456" is
// listed as 003906123456 and "(06) 123-456" as 06123456. Letters refuse the whole text: in "06
// 123456; 02 ABC" the first number is fine on its own, yet nothing is added and the box quotes
// everything typed.
INSTANTIATE_TEST_SUITE_P(
    Numbers, TypedNumber,
    ::testing::Values(
        TypedCase{"fax_letters_inside", SendWindow::Fax, "02 ABC 1234", nullptr,
                  "Numero di fax non corretto: \"02 ABC 1234\"."},
        TypedCase{"fax_letter_at_the_end", SendWindow::Fax, "06 123456x", nullptr,
                  "Numero di fax non corretto: \"06 123456x\"."},
        TypedCase{"fax_second_number_with_letters", SendWindow::Fax, "06 123456; 02 ABC", nullptr,
                  "Numero di fax non corretto: \"06 123456; 02 ABC\"."},
        TypedCase{"fax_no_digits", SendWindow::Fax, "fax", nullptr, "Numero di fax non corretto: \"fax\"."},
        TypedCase{"fax_with_blanks", SendWindow::Fax, "06 123456", "06123456", ""},
        TypedCase{"fax_international", SendWindow::Fax, "+39 06 123456", "003906123456", ""},
        TypedCase{"fax_with_slash", SendWindow::Fax, "06/123456", "06123456", ""},
        TypedCase{"fax_with_dashes_and_brackets", SendWindow::Fax, "(06) 123-456", "06123456", ""},
        TypedCase{"sms_letters_inside", SendWindow::Sms, "333 ABC 12", nullptr,
                  "Numero di cellulare non corretto: \"333 ABC 12\"."},
        TypedCase{"sms_with_blanks", SendWindow::Sms, "333 1234567", "3331234567", ""},
        TypedCase{"sms_international", SendWindow::Sms, "+39 333 1234567", "00393331234567", ""},
        TypedCase{"sms_with_slash", SendWindow::Sms, "333/1234567", "3331234567", ""}),
    orv::test::caseName);

} // namespace

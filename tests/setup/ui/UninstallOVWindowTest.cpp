/*
 * Clicks the uninstall window's button with scripted message-box answers, then checks the boxes
 * shown and what remains of the user's traces. The fixture points the home and XDG folders at a
 * temporary home and plants those traces on disk, in the key store and in the mail-client
 * registration. The helper returns the box texts and leaves their kinds in a shared member, so a
 * test must read that member after the call it belongs to.
 */
#include "FormUninstallOV.h"

#include "Disinstallazione.h"
#include "KeyStore.h"
#include "MailClient.h"
#include "SetupLib.h"

#include "MessageBoxRecorder.h"
#include "TempHome.h"
#include "WindowCheck.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orv::test::writeFile;
constexpr auto Yes = MsgBoxAnswer::IDYES;
constexpr auto No = MsgBoxAnswer::IDNO;

// These texts are compared whole with what the boxes show, so a changed space or line break fails
// the tests.
const AnsiString firstQuestion = "Confermare la disinstallazione di Orvanto?";
const AnsiString secondQuestion =
    "Rimuovere anche i files di configurazione di Orvanto relativi a questo utente?\r\n"
    "(Tali files potrebbero servire per una eventuale reinstallazione di Orvanto.)";
const AnsiString success = "Disinstallazione completata con successo.";
const AnsiString adminNote =
    "Per rimuovere il programma dal computer l'amministratore deve disinstallare i pacchetti di Orvanto.";

// A user who used Orvanto: settings, two address-book descriptors, the mark in the key store, the
// mail-client registration and the menu entry copied to the desktop.
class UninstallOVWindow : public ::testing::Test {
protected:
    // The form member is already built when this body runs, so the environment and the traces
    // exist only for what the form looks up afterwards.
    UninstallOVWindow()
    {
        home.setEnv("HOME", home.root().string());
        home.setEnv("XDG_CONFIG_DIRS", (home.root() / "sysconfig").string());
        home.setEnv("XDG_DATA_DIRS", (home.root() / "sysdata").string());
        home.setEnv("XDG_CURRENT_DESKTOP", std::nullopt);
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // write is reported but the test still runs.
        EXPECT_TRUE(KeyStore(KeyStore::Root::User).WriteString(orv::setup::ProductKey, "NoCheckMailClient", ""));
        orv::mailclient::registerDefault(orv::mailclient::Scope::User, "Orvanto", "/usr/bin/Orvanto");
        writeFile(data() / "Orvanto.ini", "[Generale]\r\n");
        writeFile(data() / "Studio.rub", "x");
        writeFile(desktopCopy(), "[Desktop Entry]\nType=Application\nName=Orvanto\nExec=Orvanto\n");
    }
    [[nodiscard]] fs::path data() const { return home.configHome() / "Brennix Software" / "Orvanto"; }
    [[nodiscard]] fs::path desktopCopy() const { return home.root() / "Desktop" / "orvanto.desktop"; }

    // Presses "Disinstalla" with these answers; the texts of the boxes shown.
    std::vector<AnsiString> uninstall(std::initializer_list<MsgBoxAnswer> answers)
    {
        // The recorder lives only for this call, so texts and kinds are copied out before it goes.
        // The answers must be queued before the click that opens the boxes.
        orv::test::MessageBoxRecorder boxes;
        boxes.answer(answers);
        form.btUninstall->click();
        std::vector<AnsiString> texts;
        for (const auto& shown : boxes.shown())
            texts.push_back(shown.text);
        // Cleared so that a second call does not append: flags[i] always belongs to text i of the
        // latest call.
        flags.clear();
        for (const auto& shown : boxes.shown())
            flags.push_back(shown.flags);
        return texts;
    }

    // Declared before the form, so the temporary home is set up first and outlives the window.
    orv::test::TempHome home;
    TFormUninstallOV form;
    std::vector<MsgBoxFlags> flags;
};

TEST_F(UninstallOVWindow, PassesTheWindowCheck)
{
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Orvanto"));
    EXPECT_EQ(form.lbDisinstallazione->text(), QStringLiteral("Disintallazione di Orvanto"));
    EXPECT_FALSE(form.imgLogo->pixmap().isNull());
    // The window's one action is its default button.
    EXPECT_TRUE(orv::test::passesWindowCheck(
        form, {.firstFocus = QStringLiteral("btUninstall"), .defaultButton = QStringLiteral("btUninstall")}));
}

TEST_F(UninstallOVWindow, NoToTheFirstQuestionChangesNothing)
{
    form.show();
    // The exact one-element list also proves that the second question is not asked.
    EXPECT_EQ(uninstall({No}), std::vector<AnsiString>{firstQuestion});
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(fs::exists(desktopCopy()));
    EXPECT_TRUE(orv::mailclient::isDefault("Orvanto"));
    EXPECT_TRUE(KeyStore(KeyStore::Root::User).KeyExists(orv::setup::ProductKey));
}

TEST_F(UninstallOVWindow, NoToTheSecondKeepsTheConfiguration)
{
    form.show();
    // Two answers serve four boxes: only the first two are Yes/No questions, the last two just
    // inform.
    EXPECT_EQ(uninstall({Yes, No}), (std::vector<AnsiString>{firstQuestion, secondQuestion, success, adminNote}));
    EXPECT_EQ(flags, (std::vector<MsgBoxFlags>{MsgBoxFlags::YesNo, MsgBoxFlags::YesNo, MsgBoxFlags::Information,
                                               MsgBoxFlags::Warning}));
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(fs::exists(desktopCopy()));
    EXPECT_FALSE(orv::mailclient::isDefault("Orvanto"));
    EXPECT_FALSE(KeyStore(KeyStore::Root::User).KeyExists(orv::setup::ProductKey));
    EXPECT_TRUE(fs::exists(data() / "Orvanto.ini"));
    EXPECT_TRUE(fs::exists(data() / "Studio.rub"));
}

TEST_F(UninstallOVWindow, YesToTheSecondRemovesTheFilesAndTheEmptyFolder)
{
    form.show();
    EXPECT_EQ(uninstall({Yes, Yes}), (std::vector<AnsiString>{firstQuestion, secondQuestion, success, adminNote}));
    EXPECT_FALSE(fs::exists(data()));
}

TEST_F(UninstallOVWindow, AFolderHoldingAnotherFileStays)
{
    writeFile(data() / "appunti.txt", "mio");
    form.show();
    // The folder left behind adds no box: the count is the same four as in a full removal.
    EXPECT_EQ(uninstall({Yes, Yes}).size(), 4u);
    EXPECT_FALSE(fs::exists(data() / "Orvanto.ini"));
    EXPECT_FALSE(fs::exists(data() / "Studio.rub"));
    EXPECT_TRUE(fs::exists(data() / "appunti.txt"));
}

TEST_F(UninstallOVWindow, WhatCouldNotBeRemovedIsNamed)
{
    // A mimeapps.list that cannot be read is never rewritten: the registration stays and is named.
    const fs::path list = home.configHome() / "mimeapps.list";
    // A directory cannot be created where a regular file stands, so any existing list is removed
    // first.
    fs::remove(list);
    fs::create_directories(list);
    form.show();
    const auto texts = uninstall({Yes, No});
    // Stops the test here on a wrong count, because the lines below index up to element 3.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(flags[2], MsgBoxFlags::Warning);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The accented letter is the single byte E8, as in Windows-1252.
    EXPECT_EQ(texts[2].rfind("Non \xe8 stato possibile rimuovere:\r\n", 0), 0u) << texts[2];
    EXPECT_NE(texts[2].find("mimeapps.list"), std::string::npos);
    EXPECT_EQ(texts[3], adminNote);
}

} // namespace

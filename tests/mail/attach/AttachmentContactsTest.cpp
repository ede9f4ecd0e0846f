#include "AttachmentContacts.h"

#include "AddressBookOffice.h"
#include "AppServices.h"
#include "BFSMsg.h"
#include "DesktopTools.h"
#include "LocalSettings.h"
#include "MailText.h"
#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "TnefWriter.h"
#include "Waits.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// A stored e-mail whose one attachment is `data` called `name` of type `type`.
std::string mailWithAttachment(const std::string& name, const std::string& type, const std::string& data)
{
    const QByteArray b64 = QByteArray::fromStdString(data).toBase64();
    return orv::test::mail({"From: anna@example.it", "Subject: Biglietto", "MIME-Version: 1.0",
                            "Content-Type: multipart/mixed; boundary=\"b1\"", "", "--b1",
                            "Content-Type: text/plain; charset=\"iso-8859-1\"", "", "Testo.", "--b1",
                            "Content-Type: " + type + "; name=\"" + name + "\"",
                            "Content-Transfer-Encoding: base64",
                            "Content-Disposition: attachment; filename=\"" + name + "\"", "", b64.toStdString(),
                            "--b1--"});
}

const std::string cardRossi = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Rossi;Mario\r\nFN:Mario Rossi\r\n"
                              "TEL;WORK;FAX:02 111\r\nORG:Alfa\r\nEND:VCARD\r\n";
const std::string cardVerdi = "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Luca Verdi\r\nEMAIL;PREF:l@v.it\r\nEND:VCARD\r\n";

class ChooseBook : public orv::services::IBookPicker {
public:
    std::optional<orv::services::TBookChoice> ScegliRubrica(QWidget*) override
    {
        ++asked;
        return orv::services::TBookChoice{1, 0, ' '};
    }
    int asked = 0;
};

class RecordContacts : public orv::services::IContactEditor {
public:
    bool EditContatto(const orv::services::TContactEditRequest& request, std::int32_t& id, QWidget*) override
    {
        requests.push_back(request);
        id = -1;
        return false;
    }
    std::vector<orv::services::TContactEditRequest> requests;
};

class AttachmentCards : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitIniFileName();
        SharedMySQLClientSlot() = orv::test::connectClient(db);
        orv::test::addBook(db, 1, "Clienti");
        services.BookPicker = &picker;
        services.ContactEditor = &editor;
        scope = std::make_unique<orv::services::ScopedAppServices>(services);
    }
    void TearDown() override { SharedMySQLClientSlot().reset(); }

    TBFSMsg stored(const std::string& name, const std::string& type, const std::string& data)
    {
        TBFSMsg m;
        m.ID = 1;
        m.MsgTipo = "P";
        m.Msg = mailWithAttachment(name, type, data);
        m.AttachList = {{"", name, static_cast<std::int32_t>(data.size()), 0, false}};
        return m;
    }

    std::filesystem::path openedFile(const orv::test::DesktopTools& tools)
    {
        EXPECT_TRUE(orv::test::waitUntil([&] { return std::filesystem::exists(tools.opened()); }));
        const std::string args = orv::test::readFile(tools.opened());
        return args.size() > 3 ? std::filesystem::path(args.substr(2, args.size() - 3)) : std::filesystem::path();
    }

    orv::test::TestDatabase db;
    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;
    ChooseBook picker;
    RecordContacts editor;
    orv::services::AppServices services;
    std::unique_ptr<orv::services::ScopedAppServices> scope;
};

TEST_F(AttachmentCards, WinmailWithOnePdfOpensATemporaryFileNamedAfterIt)
{
    orv::test::DesktopTools tools(home.root() / "bin");
    const std::string pdf = "%PDF-1.4\n%%EOF\n";
    TBFSMsg m = stored("winmail.dat", "application/ms-tnef",
                       orv::test::TnefWriter().file({"Offerta.pdf", pdf}).bytes());
    EXPECT_TRUE(ImportAttachmentContacts(m, 0, nullptr));
    const auto file = openedFile(tools);
    EXPECT_EQ(file.filename(), "Offerta.pdf");
    EXPECT_EQ(orv::test::readFile(file), pdf);
    EXPECT_TRUE(boxes.textsUtf8().empty());
}

TEST_F(AttachmentCards, WinmailWithACardOffersTheImportThenTheFile)
{
    orv::test::DesktopTools tools(home.root() / "bin");
    TBFSMsg m = stored("winmail.dat", "application/ms-tnef",
                       orv::test::TnefWriter().file({"Mario Rossi.vcf", cardRossi}).bytes());
    boxes.answer(MsgBoxAnswer::IDNO);   // no import
    boxes.answer(MsgBoxAnswer::IDYES);  // as text
    EXPECT_TRUE(ImportAttachmentContacts(m, 0, nullptr));
    ASSERT_EQ(boxes.count(), 2U);
    EXPECT_EQ(boxes.shown()[0].text, "In questo allegato sono presenti uno o più biglietti da visita (vcard):\r\n"
                                "Aggiungere i contatti in rubrica?");
    EXPECT_EQ(openedFile(tools).filename(), "winmail.dat.txt");
    EXPECT_TRUE(editor.requests.empty());
}

TEST_F(AttachmentCards, ADamagedWinmailIsLeftToOpenAsItself)
{
    TBFSMsg m = stored("winmail.dat", "application/ms-tnef", "non è TNEF");
    EXPECT_FALSE(ImportAttachmentContacts(m, 0, nullptr));
    EXPECT_TRUE(boxes.textsUtf8().empty());
}

TEST_F(AttachmentCards, EachCardGoesToTheContactEditorFilled)
{
    TBFSMsg m = stored("biglietti.vcf", "text/x-vcard", cardRossi + cardVerdi);
    boxes.answer(MsgBoxAnswer::IDYES);
    EXPECT_TRUE(ImportAttachmentContacts(m, 0, nullptr));
    EXPECT_EQ(picker.asked, 1);
    ASSERT_EQ(editor.requests.size(), 2U);
    const auto& r = editor.requests[0];
    EXPECT_FALSE(r.Edit);
    EXPECT_EQ(r.BookID, 1);
    EXPECT_EQ(r.ParentLabel, "Contatto della rubrica \"Clienti\"");
    ASSERT_TRUE(r.Fields);
    EXPECT_EQ(r.Fields->Nome, "Mario Rossi");
    EXPECT_EQ(r.Fields->NomeSocieta, "Alfa");
    ASSERT_EQ(r.Recapiti.size(), 1U);
    EXPECT_EQ(r.Recapiti[0].Side, 'X');
    EXPECT_EQ(r.Recapiti[0].Tipo, 1);
    EXPECT_EQ(editor.requests[1].Fields->Nome, "Luca Verdi");
}

TEST_F(AttachmentCards, ACardWhoseNameExistsAsksAndNoStopsTheSeries)
{
    orv::test::ContactRow c;
    c.id = 5;
    c.nome = "Mario Rossi";
    orv::test::addContact(db, c);
    TBFSMsg m = stored("biglietti.vcf", "text/x-vcard", cardRossi + cardVerdi);
    boxes.answer(MsgBoxAnswer::IDYES);
    boxes.answer(MsgBoxAnswer::IDNO);
    EXPECT_TRUE(ImportAttachmentContacts(m, 0, nullptr));
    ASSERT_EQ(boxes.count(), 2U);
    EXPECT_EQ(boxes.lastText(), "Contatto di nome \"Mario Rossi\" già presente nella rubrica \"Clienti\".\r\n"
                                "Proseguire comunque?");
    EXPECT_TRUE(editor.requests.empty());
}

TEST_F(AttachmentCards, ACardWithoutEndEndsTheSeriesQuietly)
{
    TBFSMsg m = stored("biglietti.vcf", "text/x-vcard", cardVerdi + "BEGIN:VCARD\r\nFN:Senza Fine\r\n");
    boxes.answer(MsgBoxAnswer::IDYES);
    EXPECT_TRUE(ImportAttachmentContacts(m, 0, nullptr));
    ASSERT_EQ(editor.requests.size(), 1U);
    EXPECT_EQ(boxes.count(), 1U);
}

} // namespace

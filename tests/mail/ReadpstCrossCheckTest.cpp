// A reader that is not ours (readpst) extracts the messages, attachments and contacts of a file our
// test writer produced, and they must equal what our reader gives: this checks the writer against
// the real format, so that the other tests' fixtures mean what they say.
#include "sx_MAPI.h"

#include "BXConvCP.h"
#include "MissingTool.h"
#include "PstWriter.h"
#include "RunProgram.h"
#include "TempHome.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

using namespace orv::mail;
using namespace psttest;

namespace {

// Our reader hands out code page 1252 and readpst, run with -8, writes UTF-8, so subjects, bodies
// and contact fields of ours are converted before comparing: the dash in the subjects is the byte
// 0x96 on our side and E2 80 93 on theirs.
std::string toUtf8(const AnsiString& cp1252) { return orv::text::ConvertCP(1252, 65001, cp1252); }

// readpst writes line ends as LF and ends the body with one: both sides are compared without CR
// and without the trailing line end.
std::string plainLines(std::string text)
{
    // The CRs go first so that the loop sees bare LFs: "a\r\n\r\n" becomes "a\n\n" and then "a",
    // while in the other order the CR before the last LF would stop the stripping.
    std::erase(text, '\r');
    while (text.ends_with('\n'))
        text.pop_back();
    return text;
}

// Subject and plain body of a message file that readpst wrote in its separate mode with UTF-8
// bodies.
struct ReadpstMail {
    std::string subject;
    std::string body;
};

// A part that is not found leaves its field empty, which later shows as a missing subject or a
// differing body.
ReadpstMail parseReadpstMail(const std::string& text)
{
    ReadpstMail m;
    const std::size_t s = text.find("\nSubject: ");
    if (s != std::string::npos) {
        // The 10 is the length of "\nSubject: ", whose line end keeps the match at the start of a
        // header line.
        std::string value = text.substr(s + 10, text.find('\n', s + 10) - s - 10);
        // Only a value that is one single encoded word is decoded. Its opening takes 10 characters
        // and its closing 2: "=?utf-8?B?YWJj?=" has 16, so the 4 from position 10, "YWJj", give
        // "abc".
        if (value.starts_with("=?utf-8?B?") && value.ends_with("?="))
            value = QByteArray::fromBase64(QByteArray::fromStdString(value.substr(10, value.size() - 12))).toStdString();
        m.subject = value;
    }
    const std::string plain = "Content-Type: text/plain; charset=\"utf-8\"\n\n";
    const std::size_t b = text.find(plain);
    if (b != std::string::npos) {
        const std::size_t start = b + plain.size();
        const std::size_t end = text.find("\n----boundary", start);
        m.body = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    return m;
}

std::string vcardValue(const std::string& card, const std::string& name)
{
    const std::size_t at = card.find("\n" + name + ":");
    if (at == std::string::npos)
        return {};
    // The 2 stands for the line end before the name and the colon after it: in "\nFN:Verdi\n" the
    // value starts at 4 and runs for 9 - 0 - 2 - 2 = 5 characters.
    std::string v = card.substr(at + name.size() + 2, card.find('\n', at + 1) - at - name.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // A backslash is dropped and the character after it taken as it is, so "Verdi\, Carlo"
        // gives "Verdi, Carlo".
        if (v[i] == '\\' && i + 1 < v.size())
            ++i;
        out.push_back(v[i]);
    }
    return out;
}

} // namespace

TEST(ReadpstCrossCheck, ExtractsTheSameMailsAttachmentsAndContactsAsOurReader)
{
    orv::test::TempHome home;
    const std::filesystem::path file = home.root() / "Archivio.pst";
    const std::filesystem::path out = home.root() / "out";
    std::filesystem::create_directories(out);

    PstWriter w;
    const std::uint32_t inbox = w.addFolder(w.ipmSubtree(), "Posta in arrivo", "IPF.Note");
    const std::uint32_t contacts = w.addFolder(w.ipmSubtree(), "Contatti", "IPF.Contact");
    // As 31 is odd, the formula runs through all 256 byte values before repeating, NUL, CR and LF
    // among them, so any treatment of the data as text would show.
    std::string binaryData(20000, '\0');
    for (std::size_t i = 0; i < binaryData.size(); ++i)
        binaryData[i] = static_cast<char>((i * 31 + 7) % 256);
    for (int n = 1; n <= 3; ++n) {
        PstMessage m;
        m.props = {text(0x0037, "Pratica n. " + std::to_string(n) + " – perché"),
                   text(0x1000, "Gentile cliente,\r\nla pratica " + std::to_string(n) + " è chiusa.\r\nSaluti"),
                   text(0x0042, "Studio Rossi"), text(0x0065, "studio@esempio.it"),
                   fileTime(0x0039, fileTimeOf(2024, 3, n, 10, 0, 0))};
        m.recipients = {{"Cliente " + std::to_string(n), "cliente@esempio.it", 1}};
        // Mail 2 stays without an attachment, and the other two get 5000 and 15000 bytes, so a
        // mix-up between them cannot pass.
        if (n != 2)
            m.attachments = {{1, "allegato " + std::to_string(n) + ".bin", "", binaryData.substr(0, 5000u * static_cast<unsigned>(n)),
                              "", "application/octet-stream", {}}};
        w.addMessage(inbox, m);
    }
    // The comma in the first name is there for vCard's escaping, which vcardValue has to undo.
    for (const auto& [fileAs, email] : {std::pair<std::string, std::string>{"Verdi, Carlo", "carlo@esempio.it"},
                                        {"Bianchi Anna", "anna@esempio.it"}}) {
        PstMessage c;
        c.messageClass = "IPM.Contact";
        c.props = {text(0x3001, fileAs), text(w.namedId(psetidAddress(), 0x8005), fileAs),
                   text(w.namedId(psetidAddress(), 0x8083), email)};
        w.addMessage(contacts, c);
    }
    w.write(file);

    // -S gives each mail and attachment a file of its own, -b leaves out the RTF bodies and -cv
    // writes contacts as vCards. The output directory has to exist already.
    const auto run = orv::proc::runProgram({"readpst", "-q", "-S", "-8", "-b", "-cv", "-o", out.string(), file.string()},
                                           std::chrono::seconds(120));
    if (!run.started)
        ORV_SKIP_WITHOUT_TOOL("readpst (pst-utils)");
    ASSERT_EQ(run.exitCode, 0) << run.output;

    std::map<std::string, ReadpstMail> theirMails;
    std::map<std::string, std::string> theirFiles;
    std::map<std::string, std::string> theirContacts;   // file-as name -> e-mail
    // The directory is walked in no fixed order, so the results are kept by subject, file name and
    // file-as name rather than by position.
    for (const auto& e : std::filesystem::recursive_directory_iterator(out)) {
        if (!e.is_regular_file())
            continue;
        const std::string name = e.path().filename().string();
        const std::string content = orv::test::readFile(e.path());
        if (e.path().parent_path().filename() == "Contatti") {
            theirContacts[vcardValue(content, "FN")] = vcardValue(content, "EMAIL");
        } else if (name.find('-') != std::string::npos) {
            // Attachments are told from mails by the dash in their names. Cutting at the first one
            // turns "1-allegato 1.bin" into "allegato 1.bin" and keeps any later dash.
            theirFiles[name.substr(name.find('-') + 1)] = content;
        } else {
            const ReadpstMail m = parseReadpstMail(content);
            theirMails[m.subject] = m;
        }
    }

    TsxMAPI_Session session;
    session.SetProfileName(file.string());
    session.Logon();
    const auto folder = session.GetFolderByEntryID(toHex(w.entryId(inbox)));
    ASSERT_EQ(folder->MessageCount(), 3);
    ASSERT_EQ(theirMails.size(), 3u);
    std::size_t attachments = 0;
    for (int i = 0; i < folder->MessageCount(); ++i) {
        TsxMAPI_Message& m = *folder->Message(i);
        const auto theirs = theirMails.find(toUtf8(m.Subject()));
        ASSERT_NE(theirs, theirMails.end()) << toUtf8(m.Subject());
        EXPECT_EQ(plainLines(theirs->second.body), plainLines(toUtf8(m.Body())));
        for (int a = 0; a < m.AttachmentCount(); ++a) {
            std::string data;
            m.Attachment(a)->SaveToStream(data);
            const auto f = theirFiles.find(m.Attachment(a)->LongFileName());
            ASSERT_NE(f, theirFiles.end()) << m.Attachment(a)->LongFileName();
            EXPECT_EQ(f->second, data);
            ++attachments;
        }
    }
    // The loop only shows that what we read is also in readpst's output; the two counts rule out
    // attachments missing on our side or extra on theirs.
    EXPECT_EQ(attachments, 2u);
    EXPECT_EQ(theirFiles.size(), 2u);

    const auto cfolder = session.GetFolderByEntryID(toHex(w.entryId(contacts)));
    ASSERT_EQ(cfolder->MessageCount(), 2);
    std::map<std::string, std::string> ourContacts;
    for (int i = 0; i < cfolder->MessageCount(); ++i) {
        TsxMAPI_Message& c = *cfolder->Message(i);
        // The upper half of each tag is the named property's id and the lower half, 001E, the MAPI
        // type for 8-bit strings.
        ourContacts[toUtf8(*c.Prop(0x8005001E).asString8())] = toUtf8(*c.Prop(0x8083001E).asString8());
    }
    EXPECT_EQ(ourContacts, theirContacts);
}

/*
 * Compares the HTML that BuildMailHeaderHTML makes from a message record with tables assembled
 * through row(). The fixture fills the folder table for each test; the record, a folder number and
 * the body go in as arguments. Two tests compare the complete page, so row order, labels and
 * escaping all count, while the third depends on the server clock and looks for fragments.
 */
#include "MailHeaderHtml.h"

#include "BFSMsg.h"
#include "DataLayerFixture.h"

#include <gtest/gtest.h>

namespace {

class MailHeader : public DataLayer {
protected:
    void SetUp() override
    {
        DataLayer::SetUp();
        // Zeta has a lower ID than Alfa, so a list in ID order would fail the test, and its angle
        // brackets need escaping.
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES "
                "(1, 'Ufficio', 0, 'C', '9'), (2, 'In entrata', 1, 'I', '1'), (6, 'Clienti', 1, ' ', '9'), "
                "(20, 'Zeta <prova>', 0, 'V', 'V'), (21, 'Alfa', 0, 'V', 'V')");
    }
};

// Label and value go in as given, so callers pass text already escaped. An empty label makes a
// continuation row.
AnsiString row(const char* label, const char* value)
{
    return AnsiString("<TR><TH align=left valign=\"top\"><FONT face=\"Arial\" size=2>") + label +
           "</FONT></TH> <TD valign=\"top\">&nbsp;&nbsp;</TD> <TD valign=\"top\"><FONT face=\"Arial\" size=2>" + value +
           "</FONT></TD></TR>\r\n";
}

TEST_F(MailHeader, StoredMessageWithAttachmentsAndVirtualFolders)
{
    // The pair (6, 1) belongs to another message, so Ufficio must not appear.
    db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo) VALUES (5, 6, 'P'); "
            "INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (5, 20), (5, 21), (6, 1)");
    TBFSMsg msg;
    msg.ID = 5;
    // DTCreato wins over DTRxTx and loses its outer spaces.
    msg.DTCreato = " 03-02-2025 10:04:05 ";
    msg.DTRxTx = "04-02-2025 11:00:00";
    msg.MsgFrom = "rossi@example.it";
    msg.MsgFromEx = "Mario Rossi <rossi@example.it>";
    msg.MsgTo = "uff@example.it";
    msg.MsgCc = "  ";
    msg.MsgSubject = "Preventivo à saldo";
    msg.AttachList = {{"/tmp/x/offerta.pdf", "C:\\Documenti\\offerta.pdf", 10, 1, false},
                      {"", "listino prezzi.xls", 20, 2, false}};

    // The folder given by the caller (2) gives way to the message's own (6).
    const AnsiString html = BuildMailHeaderHTML(conn.get(), msg, 2, "<P>testo</P>");
    const AnsiString expected = "<BODY><p><DIV><HR></DIV><TABLE cellspacing=0>" + row("Data:", "03-02-2025 10:04:05") +
                                row("Da:", "Mario Rossi &lt;rossi@example.it&gt;") + row("A:", "uff@example.it") +
                                row("Oggetto:", "Preventivo à saldo") + row("Allegati:", "offerta.pdf") +
                                row("", "listino prezzi.xls") + row("Cartelle:", "Clienti") + row("", "Alfa") +
                                row("", "Zeta &lt;prova&gt;") +
                                "</TABLE><DIV><HR></DIV><br></br></p><P>testo</P></BODY>";
    EXPECT_EQ(html, expected);
}

TEST_F(MailHeader, NewMessageInAStandardFolder)
{
    // With no ID set, the caller's folder 2 is used and shown with its parent.
    TBFSMsg msg;
    msg.DTRxTx = "04-02-2025 11:00:00";
    msg.MsgFrom = "+39 02 1234";
    msg.MsgTo = "a@b.it";
    msg.MsgCc = "c@d.it";
    const AnsiString html = BuildMailHeaderHTML(conn.get(), msg, 2, "");
    EXPECT_EQ(html, "<BODY><p><DIV><HR></DIV><TABLE cellspacing=0>" + row("Data:", "04-02-2025 11:00:00") +
                        row("Da:", "+39 02 1234") + row("A:", "a@b.it") + row("Cc:", "c@d.it") + row("Oggetto:", "") +
                        row("Cartella:", "Ufficio\\In entrata") + "</TABLE><DIV><HR></DIV><br></br></p></BODY>");
}

TEST_F(MailHeader, WithoutDatesTheDatabaseClockIsUsed)
{
    TBFSMsg msg;
    const AnsiString html = BuildMailHeaderHTML(conn.get(), msg, 0, "");
    const AnsiString today = db.scalar("SELECT DATE_FORMAT(NOW(), '%d-%m-%Y')");
    EXPECT_NE(html.find(row("Data:", "").substr(0, 60)), AnsiString::npos);
    // The time after the date is left unchecked because it moves on between the two calls.
    EXPECT_NE(html.find("<FONT face=\"Arial\" size=2>" + today + " "), AnsiString::npos) << html;
    EXPECT_NE(html.find(row("Cartella:", "")), AnsiString::npos);
}

} // namespace

/*
 * Checks what the user reads while mail is fetched and sent. A "FETCHEND" payload is split into a
 * text and an optional e-mail header; the status code then selects the wording of the row and the
 * actions offered, and the header supplies the error details and the next request to the POP
 * server. Arrivals end up in a capped list of notices. All of it runs on values in memory, and the
 * Italian texts are compared character by character.
 */
#include "FetchSendProgress.h"

#include "DateTime.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace orv::mainwin;

// --- The split of a "FETCHEND" payload ------------------------------------------------------------

struct SplitCase {
    // Becomes part of the test name, where gtest accepts only letters, digits and underscores and
    // wants no duplicates within the suite.
    const char* name;
    std::string payload;
    const char* text;
    bool hasHeader;
    const char* uidl;
    const char* from;
    const char* subject;
};

class FetchEndSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(FetchEndSplit, GivesTextAndHeader)
{
    const SplitCase& c = GetParam();
    const TFetchEndPayload split = SplitFetchEnd(c.payload);
    EXPECT_EQ(split.Text, c.text);
    EXPECT_EQ(split.HasHeader, c.hasHeader);
    // Without a usable header the three fields are expected to be empty, so they can be compared
    // in every case.
    EXPECT_EQ(split.Header.UIDL, c.uidl);
    EXPECT_EQ(split.Header.FROM, c.from);
    EXPECT_EQ(split.Header.SUBJECT, c.subject);
}

// A complete marker is enough to set HasHeader, even with nothing readable after it. A marker
// without its closing "@@" is ordinary text and stays in the message.
INSTANTIATE_TEST_SUITE_P(
    Payloads, FetchEndSplit,
    ::testing::Values(
        SplitCase{"plain_text", "  Ricevuti 3 messaggi \r\n", "Ricevuti 3 messaggi", false, "", "", ""},
        SplitCase{"empty", "", "", false, "", "", ""},
        SplitCase{"with_header",
                  "Errore nel download @@<BX_EMAIL_HEADER>@@ UIDL=abc\r\nFROM=a@b.example\r\nSUBJECT=Fattura "
                  "12\r\nSIZE=2048\r\n",
                  "Errore nel download", true, "abc", "a@b.example", "Fattura 12"},
        SplitCase{"marker_without_header", "Errore @@<BX_EMAIL_HEADER>@@", "Errore", true, "", "", ""},
        SplitCase{"damaged_header", "Errore@@<BX_EMAIL_HEADER>@@niente di utile", "Errore", true, "", "", ""},
        SplitCase{"cut_marker", "Errore @@<BX_EMAIL_HEADER>", "Errore @@<BX_EMAIL_HEADER>", false, "", "", ""},
        // Only the first marker splits; a second one is a line of the header no key starts.
        SplitCase{"two_markers", "a@@<BX_EMAIL_HEADER>@@UIDL=1\r\n@@<BX_EMAIL_HEADER>@@UIDL=2", "a", true, "1", "",
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Row texts and status rules ------------------------------------------------------------------

struct RowTextCase {
    const char* name;
    int status;
    const char* text;
    const char* expected;
};

class ProgressRow : public ::testing::TestWithParam<RowTextCase> {};

TEST_P(ProgressRow, ShowsTheText)
{
    const RowTextCase& c = GetParam();
    EXPECT_EQ(ProgressRowText(c.status, c.text, "info@studio.example"), c.expected);
}

// CR and LF are each replaced by a space, which is why "POP\r\nin corso" shows two blanks. For -3
// and -10 the text follows the quoted address after a blank, so an empty text leaves a trailing
// blank.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ProgressRow,
    ::testing::Values(
        RowTextCase{"running", -1, "Connessione al server POP\r\nin corso", "Connessione al server POP  in corso"},
        RowTextCase{"no_connection", -11, "Impossibile collegarsi",
                    "Impossibile collegarsi per \"info@studio.example\""},
        RowTextCase{"already_running_with_text", -3, "(da 5 minuti)",
                    "Invio o ricezione GIA' in esecuzione per \"info@studio.example\" (da 5 minuti)"},
        RowTextCase{"already_running_without_text", -10, "",
                    "Invio o ricezione già in esecuzione per \"info@studio.example\" "},
        RowTextCase{"finished", 3, "Ricevuti 3 messaggi", "Ricevuti 3 messaggi"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressStatus, BusyStillWorkingAndOffers)
{
    // The range reaches past the lowest and highest codes expected to be true (-12 and -1), so a
    // rule that also accepted a neighbouring code would fail here.
    for (int s = -15; s <= 5; ++s) {
        EXPECT_EQ(IsBusyStatus(s), s == -1 || s == -2) << s;
        EXPECT_EQ(IsStillWorkingStatus(s), s == -12 || s == -11 || s == -8 || s == -6 || s == -4 || s == -2 || s == -1)
            << s;
        EXPECT_EQ(OffersKill(s), s == -3 || s == -10) << s;
    }
    // Details need both a suitable status and a header with something in it: an empty header
    // counts the same as none, and a filled one does not help with status -3.
    TParamsEMailHeader header;
    EXPECT_FALSE(OffersDetails(-8, &header));
    EXPECT_FALSE(OffersDetails(-8, nullptr));
    header.UIDL = "x";
    EXPECT_TRUE(OffersDetails(-8, &header));
    EXPECT_FALSE(OffersDetails(-3, &header));
    EXPECT_EQ(ProgressTotalsText(0, 3), "0 messaggi inviati, 3 messaggi ricevuti");
}

TEST(RecvEMailError, DetailsAndRequestHeader)
{
    TParamsEMailHeader h;
    h.UIDL = "u1";
    h.DATE = "ieri";
    h.FROM = "a@b.example";
    h.SUBJECT = "Fattura";
    h.SIZE = "2048";
    // 2048 / 1024 gives the 2,00 KB, written with a decimal comma.
    EXPECT_EQ(RecvEMailErrorText(h),
              "UIDL: u1\r\nData: ieri\r\nDa: a@b.example\r\nOggetto: Fattura\r\nDimensione: 2048 bytes (2,00 KB)");
    // A size that is not a number is shown as it came, without the KB part; an empty one drops the
    // word "bytes" as well.
    h.SIZE = "molti";
    EXPECT_EQ(RecvEMailErrorText(h).substr(RecvEMailErrorText(h).rfind("Dimensione")), "Dimensione: molti bytes");
    h.SIZE.clear();
    EXPECT_EQ(RecvEMailErrorText(h).substr(RecvEMailErrorText(h).rfind("Dimensione")), "Dimensione: ");

    // The request identifies the message by UIDL, sender and subject; the date, still set in h,
    // does not appear. With true, the UIDL alone is left.
    const TParamsEMailHeader all = PopRequestHeader(h, false);
    EXPECT_EQ(ParamsEMailHeaderToText(all), "UIDL=u1\r\nFROM=a@b.example\r\nSUBJECT=Fattura");
    EXPECT_EQ(ParamsEMailHeaderToText(PopRequestHeader(h, true)), "UIDL=u1");
}

// --- Notification lines --------------------------------------------------------------------------

TEST(NoticeLines, NewestFirstAtMostAHundred)
{
    TDateTime when = 0;
    ASSERT_TRUE(orv::dt::TryEncodeDateTime(2026, 12, 15, 9, 5, 0, 0, when));
    EXPECT_EQ(NewMessageNotice(when, 'F', "Fax\\In entrata"),
              "15/12/26 - 09:05: arrivato messaggio fax (instradato in Fax\\In entrata)");
    // The stamp "15/12/26 - 09:05" is 16 characters long, so this compares what follows it.
    EXPECT_EQ(NewMessageNotice(when, 'S', "SMS").substr(16), ": arrivato messaggio SMS (instradato in SMS)");
    EXPECT_EQ(NewMessageNotice(when, 'B', "X").substr(16), ": arrivato messaggio e-mail (instradato in X)");

    TNoticeLines lines;
    EXPECT_EQ(lines.add("prima\r\nriga"), "prima  riga");
    // With the line above this makes 101 additions, one more than the list holds: the first line
    // drops out and "riga 2" becomes the oldest.
    for (int i = 2; i <= 101; ++i)
        (void)lines.add("riga " + std::to_string(i));
    ASSERT_EQ(lines.lines().size(), 100u);
    EXPECT_EQ(lines.lines().front(), "    riga 101");
    EXPECT_EQ(lines.lines().back(), "    riga 2");
}

} // namespace

/*
 * Checks how the printed message list is laid out on pages and how its rows are read from the
 * database. The layout tests build rows in memory, pass them with one shared sheet to
 * LayoutMessageList and inspect the placed texts and rules of the returned pages. The row tests
 * run on a fixture that inserts five messages once for the suite and call ReadPrintedRows with
 * lists of IDs. Their result depends on the current user, so each of them sets that user first,
 * and the teardown puts the administrator back.
 */
#include "PrintedList.h"

#include "CurrentUser.h"
#include "FolderOffice.h"
#include "MessageStore.h"
#include "SharedHelpers.h"
#include "TextQt.h"

#include <QFontMetricsF>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace orv::mainwin;
using orv::test::FolderOffice;

namespace {

// Layout and font metrics must come from the same sheet, since the tests compare text widths and
// positions in its units.
const TReportSheet a4 = A4Sheet(300);

// Each text here fits on one line of its column, so a row yields six detail texts. Attachments
// stays unset and adds none. The number in the subject lets a test find one given row.
TPrintedRow shortRow(int n)
{
    TPrintedRow r;
    r.Kind = "e-mail";
    r.DTRxTx = "10-03-2026 09:00:00";
    r.From = "Anna Verdi <anna@verdi.it>";
    r.To = "rossi@studio.it";
    r.Subject = "Preventivo " + std::to_string(n);
    r.State = "ricevuto";
    return r;
}

// Numbering starts at 1, so the row at index 0 is "Preventivo 1" and the last one carries the
// count itself.
std::vector<TPrintedRow> shortRows(int count)
{
    std::vector<TPrintedRow> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back(shortRow(i));
    return rows;
}

// The texts of a page that are detail lines, in their order.
QStringList detailTexts(const TReportPage& page)
{
    // Titles and column headings use other fonts, so a page that holds only the header gives an
    // empty list.
    QStringList out;
    for (const TPlacedText& t : page.Texts)
        if (t.Font == TReportFont::Detail)
            out.push_back(t.Text);
    return out;
}

// Compares whole placed texts. A text that was wrapped over several lines is not found by its full
// wording.
bool hasText(const TReportPage& page, const QString& text)
{
    return std::any_of(page.Texts.begin(), page.Texts.end(), [&](const TPlacedText& t) { return t.Text == text; });
}

// Every text and rule stays inside the sheet's margins.
bool insideMargins(const TReportLayout& layout)
{
    // Texts are held against the bottom and left edges, rules against the bottom edge. The right
    // edge depends on the width of each text, so the wrapping tests measure it themselves with
    // font metrics. The half unit on the left leaves room for rounding.
    const double margin = layout.Sheet.mm(12.7);
    for (const TReportPage& page : layout.Pages) {
        for (const TPlacedText& t : page.Texts)
            if (t.Origin.y() > layout.Sheet.Height - margin || t.Origin.x() < margin - 0.5)
                return false;
        for (const QLineF& rule : page.Rules)
            if (rule.y1() > layout.Sheet.Height - margin)
                return false;
    }
    return true;
}

// Rows that fill exactly one page: one band per rule.
int rowsPerPage()
{
    // The capacity is measured instead of written down, because it follows from the font metrics
    // of the machine. The 200 rows must overflow the first page; if they all fitted, the result
    // would be the row count and not the capacity.
    const TReportLayout many = LayoutMessageList(shortRows(200), a4);
    return static_cast<int>(many.Pages.front().Rules.size());
}

TEST(PrintedListLayout, OneRowMakesOnePageWithHeaderAndRow)
{
    const TReportLayout layout = LayoutMessageList(shortRows(1), a4);
    ASSERT_EQ(layout.Pages.size(), 1u);
    const TReportPage& page = layout.Pages.front();
    for (const char* title : {"Elenco messaggi", "Tipo", "Ricezione/Invio", "Da", "A", "Allegati", "Stato",
                              "Oggetto/Descrizione"})
        EXPECT_TRUE(hasText(page, QString::fromLatin1(title))) << title;
    // The order matters: the first line of the band comes column by column, and the subject, which
    // stands on the second line, comes last. The empty attachments column leaves no text between
    // the recipient and the state.
    EXPECT_EQ(detailTexts(page), (QStringList{QStringLiteral("e-mail"), QStringLiteral("10-03-2026 09:00:00"),
                                              QStringLiteral("Anna Verdi <anna@verdi.it>"),
                                              QStringLiteral("rossi@studio.it"), QStringLiteral("ricevuto"),
                                              QStringLiteral("Preventivo 1")}));
    EXPECT_EQ(page.Rules.size(), 1u);
    // The second line of the band lies below the first.
    const auto at = [&](const QString& text) {
        return std::find_if(page.Texts.begin(), page.Texts.end(), [&](const TPlacedText& t) { return t.Text == text; });
    };
    EXPECT_GT(at(QStringLiteral("Preventivo 1"))->Origin.y(), at(QStringLiteral("e-mail"))->Origin.y());
    // The subject starts at the same x as the sender. The long-subject test relies on this to find
    // the subject's column.
    EXPECT_EQ(at(QStringLiteral("Preventivo 1"))->Origin.x(), at(QStringLiteral("Anna Verdi <anna@verdi.it>"))->Origin.x());
    EXPECT_TRUE(insideMargins(layout));
}

TEST(PrintedListLayout, APageWorthPlusOneMakesTwoPages)
{
    const int perPage = rowsPerPage();
    // A floor for the measured capacity: with only a few rows to a page the boundary checks below
    // would prove little.
    ASSERT_GT(perPage, 20);
    EXPECT_EQ(LayoutMessageList(shortRows(perPage), a4).Pages.size(), 1u);
    // If a page holds 40 rows, 40 rows give one page and 41 give two, with "Preventivo 41" alone
    // on the second.
    const TReportLayout two = LayoutMessageList(shortRows(perPage + 1), a4);
    ASSERT_EQ(two.Pages.size(), 2u);
    EXPECT_EQ(two.Pages[1].Rules.size(), 1u);
    EXPECT_TRUE(hasText(two.Pages[1], QStringLiteral("Preventivo %1").arg(perPage + 1)));
    // Every page repeats the header.
    EXPECT_TRUE(hasText(two.Pages[1], QStringLiteral("Elenco messaggi")));
    EXPECT_TRUE(hasText(two.Pages[1], QStringLiteral("Oggetto/Descrizione")));
    // The page numbering is not read from the layout: it comes from a function that takes the page
    // and the total, which is known only once all rows are placed.
    EXPECT_EQ(PageHeaderBand1BeforePrint(1, 2), QStringLiteral("Pag. 1 di 2"));
    EXPECT_EQ(PageHeaderBand1BeforePrint(2, 2), QStringLiteral("Pag. 2 di 2"));
    EXPECT_TRUE(insideMargins(two));
}

TEST(PrintedListLayout, ALongSubjectWrapsInItsColumn)
{
    std::vector<TPrintedRow> rows = shortRows(2);
    AnsiString subject;
    // Every word starts with "parola", so a line broken at a blank starts with it too, which is
    // how the loop below recognises the subject's lines. The changing number, such as parola0,
    // parola8, parola16, makes a lost or swapped word visible in the joined text.
    while (subject.size() < 2000)
        subject += "parola" + std::to_string(subject.size() % 97) + " ";
    subject.resize(2000);
    rows[0].Subject = subject;
    const TReportLayout layout = LayoutMessageList(rows, a4);
    ASSERT_EQ(layout.Pages.size(), 1u);
    const TReportPage& page = layout.Pages.front();
    // The sender's x stands in for the subject's, as both start at the same place.
    const double subjectX = std::find_if(page.Texts.begin(), page.Texts.end(), [](const TPlacedText& t) {
                                return t.Text == QStringLiteral("Anna Verdi <anna@verdi.it>");
                            })->Origin.x();
    const QFontMetricsF metrics(ReportFont(TReportFont::Detail, a4));
    const double right = a4.Width - a4.mm(12.7);
    QStringList lines;
    double lastY = 0;
    for (const TPlacedText& t : page.Texts) {
        if (t.Font != TReportFont::Detail || t.Origin.x() != subjectX || !t.Text.startsWith(QStringLiteral("parola")))
            continue;
        // The width is measured with the same font and sheet as the layout, and half a unit is
        // allowed for rounding.
        EXPECT_LE(subjectX + metrics.horizontalAdvance(t.Text), right + 0.5) << t.Text.toStdString();
        // Strictly growing y values show that the lines do not overlap and that they are stored
        // from top to bottom, which the join below needs.
        EXPECT_GT(t.Origin.y(), lastY);
        lastY = t.Origin.y();
        lines.push_back(t.Text);
    }
    EXPECT_GT(lines.size(), 5);
    // Each break takes the place of one blank, so joining the lines with blanks must give back the
    // whole subject. The trim drops a blank that the cut at 2000 characters may leave at the end.
    EXPECT_EQ(lines.join(QLatin1Char(' ')), orv::text::fromWin1252(subject).trimmed());
    // The next row's band starts below the wrapped subject.
    const auto next = std::find_if(page.Texts.begin(), page.Texts.end(),
                                   [](const TPlacedText& t) { return t.Text == QStringLiteral("Preventivo 2"); });
    ASSERT_NE(next, page.Texts.end());
    EXPECT_GT(next->Origin.y(), lastY);
}

// A text that comes back in later rows, in the same column or in another one, wraps each time as
// its own column's width asks.
TEST(PrintedListLayout, ARepeatedTextWrapsByItsColumnEveryTime)
{
    const AnsiString longText = "Ufficio acquisti della sede centrale, reparto ordini e fatture fornitori, "
                                "alla cortese attenzione della dottoressa Bianchi";
    std::vector<TPrintedRow> rows = shortRows(4);
    // The same text alternates between the narrow "A" column and the wide subject. A wrap
    // remembered by text alone, without the width, would hand the narrow lines of row 0 to row 1.
    rows[0].To = longText;
    rows[1].Subject = longText;
    rows[2].To = longText;
    rows[3].Subject = longText;
    const TReportLayout layout = LayoutMessageList(rows, a4);
    ASSERT_EQ(layout.Pages.size(), 1u);
    const TReportPage& page = layout.Pages.front();
    // Fatal on purpose: the loop below assigns texts to four bands by these rules.
    ASSERT_EQ(page.Rules.size(), 4u);
    // The detail lines of each band, with their offsets from the band's rule.
    struct Band {
        QStringList texts;
        std::vector<QPointF> offsets;
    };
    std::vector<Band> bands(4);
    for (const TPlacedText& t : page.Texts) {
        if (t.Font != TReportFont::Detail)
            continue;
        // Finds the last rule that lies above the text. With rules at 100, 200, 300 and 400, a
        // text at 250 passes 200, stops before 300 and lands in band 1. A text above the second
        // rule stays in band 0.
        std::size_t b = 0;
        while (b + 1 < page.Rules.size() && page.Rules[b + 1].y1() < t.Origin.y())
            ++b;
        bands[b].texts.push_back(t.Text);
        // Only the band's y is taken off, x stays as it is, so that equal rows on different parts
        // of the page give equal offsets.
        bands[b].offsets.push_back(t.Origin - QPointF(0, page.Rules[b].y1()));
    }
    const QString text = orv::text::fromWin1252(longText);
    // Keeps the wrapped lines of the long text by dropping the ordinary texts of the row. The
    // lines come back separate, so that both their number and their wording can be compared.
    const auto joined = [&](const Band& band, const QStringList& others) {
        QStringList parts;
        for (const QString& line : band.texts)
            if (!others.contains(line))
                parts.push_back(line);
        return parts;
    };
    const QStringList ownTexts{QStringLiteral("e-mail"), QStringLiteral("10-03-2026 09:00:00"),
                               QStringLiteral("Anna Verdi <anna@verdi.it>"), QStringLiteral("rossi@studio.it"),
                               QStringLiteral("ricevuto"), QStringLiteral("Preventivo 1"),
                               QStringLiteral("Preventivo 2"), QStringLiteral("Preventivo 3"),
                               QStringLiteral("Preventivo 4")};
    const QStringList inTo = joined(bands[0], ownTexts);
    const QStringList inSubject = joined(bands[1], ownTexts);
    // Narrow in "A", wider as the subject: more lines there, the same words in both.
    EXPECT_GT(inTo.size(), inSubject.size());
    EXPECT_GT(inSubject.size(), 1);
    EXPECT_EQ(inTo.join(QLatin1Char(' ')), text);
    EXPECT_EQ(inSubject.join(QLatin1Char(' ')), text);
    // Each repetition is laid out like the first one in its column, line for line and place for place.
    EXPECT_EQ(joined(bands[2], ownTexts), inTo);
    EXPECT_EQ(joined(bands[3], ownTexts), inSubject);
    // Compares all detail lines of the bands, not just the wrapped ones. This works because rows 0
    // and 2 differ only in a one-line subject, and rows 1 and 3 do not differ at all.
    EXPECT_EQ(bands[2].offsets, bands[0].offsets);
    EXPECT_EQ(bands[3].offsets, bands[1].offsets);
    // Every line stays within its column.
    const QFontMetricsF metrics(ReportFont(TReportFont::Detail, a4));
    const double right = a4.Width - a4.mm(12.7);
    for (const TPlacedText& t : page.Texts) {
        if (t.Font == TReportFont::Detail) {
            EXPECT_LE(t.Origin.x() + metrics.horizontalAdvance(t.Text), right + 0.5) << t.Text.toStdString();
        }
    }
    EXPECT_TRUE(insideMargins(layout));
}

TEST(PrintedListLayout, AnEmptyListIsOnePageOfHeader)
{
    // Rules belong to rows, so without rows there is none, yet the header still needs a page to
    // stand on.
    const TReportLayout layout = LayoutMessageList({}, a4);
    ASSERT_EQ(layout.Pages.size(), 1u);
    EXPECT_TRUE(layout.Pages.front().Rules.empty());
    EXPECT_TRUE(detailTexts(layout.Pages.front()).isEmpty());
    EXPECT_TRUE(hasText(layout.Pages.front(), QStringLiteral("Elenco messaggi")));
}

TEST(PrintedListLayout, ABandTallerThanAPageIsCutAtItsFoot)
{
    std::vector<TPrintedRow> rows = shortRows(2);
    // 30000 times six characters make a subject far taller than one page. Splitting the band over
    // pages would give more than two of them, and starting it below the first row would change
    // what page 1 holds.
    rows[1].Subject.clear();
    for (int i = 0; i < 30000; ++i)
        rows[1].Subject += "testo ";
    const TReportLayout layout = LayoutMessageList(rows, a4);
    // The first row stays on page 1; the huge one takes page 2, cut.
    ASSERT_EQ(layout.Pages.size(), 2u);
    const QStringList second = detailTexts(layout.Pages[1]);
    ASSERT_FALSE(second.isEmpty());
    // The subject is the last detail text of a band, so the last line on the page is where the cut
    // shows, marked by an ellipsis character.
    EXPECT_TRUE(second.back().endsWith(QChar(0x2026))) << second.back().toStdString();
    EXPECT_TRUE(insideMargins(layout));
}

TEST(PrintedListLayout, ControlCharactersShowAsBlanks)
{
    std::vector<TPrintedRow> rows = shortRows(1);
    // Each control character becomes one blank, so the CR and LF pair leaves two. The literals are
    // split because a hex escape takes in all hex digits that follow: without the break, "\x01"
    // would swallow the f of "fine".
    rows[0].Subject = AnsiString("riga\tuno\r\ndue\x01" "fine");
    rows[0].From = AnsiString("a\x7f" "b\x81" "c");
    const QStringList texts = detailTexts(LayoutMessageList(rows, a4).Pages.front());
    EXPECT_TRUE(texts.contains(QStringLiteral("riga uno  due fine")));
    EXPECT_TRUE(texts.contains(QStringLiteral("a b c")));
}

// --- The printed rows, read from the database ----------------------------------------------------------

class PrintedRowsTest : public FolderOffice {
protected:
    static void SetUpTestSuite()
    {
        // The base set-up runs first because s_db is used right after it.
        FolderOffice::SetUpTestSuite();
        // One message for each of the kinds P, F, S, B and U, with IDs 1 to 5 in that order, which
        // the chunk test relies on. Message 3 alone lies in folder 21, which user 1 may not read.
        s_db->exec(
            "INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgFromEx, MsgTo, MsgBCc, MsgSubject,"
            " DTCreato, DTRxTx, Attachments, InElaborazione, IDAccount, RecvdSent) VALUES"
            " (1, 12, 'P', 'anna@verdi.it', 'Anna Verdi', 'rossi@studio.it', '', 'Preventivo',"
            "  '2026-03-10 08:00:00', '2026-03-10 09:00:00', '       120offerta.pdf\\r\\n', ' ', 1, 'R'),"
            " (2, 12, 'F', '06.123-45', '', '0698765', 'Bianchi Srl', 'Fattura', '2026-03-11 08:00:00',"
            "  '2026-03-11 09:00:00', '', ' ', 1, 'F'),"
            " (3, 21, 'S', '3331234567', '', '3339999999', 'Luigi', 'Messaggio', '2026-03-01 10:00:00',"
            "  '2026-03-01 10:00:00', 'testo', ' ', 1, 'S'),"
            " (4, 13, 'B', '', '', 'x@y.it', '', 'Bozza', '2026-02-02 10:00:00', '2026-02-02 10:00:00', '', ' ',"
            "  0, ' '),"
            " (5, 13, 'U', '', '', '3330000000', 'Anna', 'Bozza SMS', '2026-02-03 10:00:00',"
            "  '2026-02-03 10:00:00', 'ciao', ' ', 1, ' ');");
    }
    // The current user outlasts a single test, so a limited one must not carry over to the next.
    void TearDown() override { SetCurrentUser(conn.get(), 0, "Amministratore"); }

    // Builds a search result from bare IDs. They need not exist in the database, which is how a
    // deleted message is imitated.
    static TArIDMsg list(std::initializer_list<int> ids)
    {
        TArIDMsg rows;
        for (const int id : ids)
            InitIDMsgEle(rows.emplace_back(), id);
        return rows;
    }
};

TEST_F(PrintedRowsTest, RowsKeepTheResultOrderWithTheirTexts)
{
    SetCurrentUser(conn.get(), 0, "Amministratore");
    // 99 was deleted by another workstation after the search.
    TArIDMsg rows = list({3, 1, 99, 2, 4, 5});
    std::vector<int> progress;
    const std::vector<TPrintedRow> printed =
        ReadPrintedRows(conn.get(), rows, DefaultMsgListOrder, [&](int p) { progress.push_back(p); });
    // Six IDs give five rows: the missing message is dropped without an empty row in its place.
    ASSERT_EQ(printed.size(), 5u);
    std::vector<std::string> kinds;
    for (const TPrintedRow& r : printed)
        kinds.push_back(r.Kind);
    // The order is that of the list and not of the IDs: 3 is the SMS, 1 the e-mail, 2 the fax, 4
    // and 5 the drafts.
    EXPECT_EQ(kinds, (std::vector<std::string>{"SMS", "e-mail", "fax", "bozza e-mail", "bozza SMS"}));

    const TPrintedRow& mail = printed[1];
    EXPECT_EQ(mail.Attachments, "Sì");
    EXPECT_EQ(mail.DTRxTx, "10-03-2026 09:00:00");
    EXPECT_EQ(mail.DTCreato, "10-03-2026 08:00:00");
    EXPECT_EQ(mail.From, FormatRecipient("P", "anna@verdi.it", "Anna Verdi"));
    EXPECT_EQ(mail.To, "rossi@studio.it");
    EXPECT_EQ(mail.Subject, "Preventivo");
    EXPECT_EQ(mail.State, "ricevuto");

    const TPrintedRow& fax = printed[2];
    EXPECT_EQ(fax.Attachments, "");
    // For a fax or an SMS the name beside the number comes from the MsgBCc column.
    EXPECT_EQ(fax.To, FormatNumberWithName("0698765", "Bianchi Srl"));
    EXPECT_EQ(fax.State, "fallito");
    EXPECT_EQ(printed[0].To, FormatNumberWithName("3339999999", "Luigi"));
    EXPECT_EQ(printed[0].State, "inviato");
    // A draft has a blank RecvdSent, which prints as no state at all.
    EXPECT_EQ(printed[3].State, "");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(PrintedRowsTest, ChunksOfAResultLongerThanOneStatementKeepEveryRow)
{
    SetCurrentUser(conn.get(), 0, "Amministratore");
    // The same five messages many times over, as a virtual-folder search can list them.
    TArIDMsg rows;
    // IDs run 1 to 5 and start over, so the list of 1203 ends with ID 3. A query that returns each
    // message once is not enough: every repetition needs its own row.
    for (int i = 0; i < 1203; ++i)
        InitIDMsgEle(rows.emplace_back(), 1 + i % 5);
    const std::vector<TPrintedRow> printed = ReadPrintedRows(conn.get(), rows, DefaultMsgListOrder);
    ASSERT_EQ(printed.size(), rows.size());
    // The string holds the kinds of IDs 1 to 5 in order. For the last row, 1202 % 5 is 2, which
    // picks S, the kind of message 3.
    for (std::size_t i = 0; i < printed.size(); ++i)
        ASSERT_EQ(printed[i].Kind, PrintedKindText("PFSBU"[i % 5])) << i;
}

TEST_F(PrintedRowsTest, RowsTheUserMayNotReadAreLeftOut)
{
    // User 1 reads the Rossi folders but not Bianchi's inbox (21).
    SetCurrentUser(conn.get(), 1, "Rossi");
    TArIDMsg rows = list({3, 1, 2});
    const std::vector<TPrintedRow> printed = ReadPrintedRows(conn.get(), rows, DefaultMsgListOrder);
    // The unreadable message is skipped and the other two keep their order.
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0].Subject, "Preventivo");
    EXPECT_EQ(printed[1].Subject, "Fattura");

    // A list with nothing readable gives an empty result, not an error.
    TArIDMsg denied = list({3});
    EXPECT_TRUE(ReadPrintedRows(conn.get(), denied, DefaultMsgListOrder).empty());
}

} // namespace

/*
 * Builds the printed page of one SMS as a rich-text document and sends it to print. PrintSMS owns
 * the edit, has its document filled in place, and only then prints it.
 */
#include "SmsPrint.h"

#include "BFSMsg.h"
#include "BXPrinter.h"
#include "BXRichEdit.h"
#include "HourglassCursor.h"
#include "TextQt.h"

#include <QFont>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

using orv::text::fromWin1252;

namespace {

// The text of a value as one paragraph per line, whichever line ends it was stored with.
QString paragraphs(const AnsiString& value)
{
    QString text = fromWin1252(value);
    // The pair must go first: with lone "\r" replaced before it, "a\r\nb" would become "a\n\nb"
    // and gain an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

void fillSmsDocument(QTextDocument& document, const TBFSMsg& msg)
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(12);
    document.setDefaultFont(font);
    // Tab stops every half inch, in the printer's pixels the document is laid out in.
    QTextOption option = document.defaultTextOption();
    option.setTabStopDistance(orv::fax::printerResolution / 2.0);
    document.setDefaultTextOption(option);
    document.clear();

    // The two formats set only the weight, so family and size come from the document's default
    // font.
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat normal;
    normal.setFontWeight(QFont::Normal);
    const QString rule(71, u'_');

    QTextCursor cursor(&document);
    cursor.insertText(rule, bold);
    // Each row opens its own block, so this one stays empty under the rule.
    cursor.insertBlock();
    const auto row = [&](const QString& label, const QString& tabs, const AnsiString& value) {
        cursor.insertBlock();
        cursor.insertText(QStringLiteral("\t"), normal);
        cursor.insertText(label, bold);
        cursor.insertText(tabs, normal);
        cursor.insertText(fromWin1252(value), normal);
    };
    row(QStringLiteral("Data:"), QStringLiteral("\t\t"), msg.DTRxTx);
    row(QStringLiteral("Da:"), QStringLiteral("\t\t"), msg.MsgFromEx.empty() ? msg.MsgFrom : msg.MsgFromEx);
    row(QStringLiteral("A:"), QStringLiteral("\t\t"), msg.MsgTo);
    // This longer label passes one more tab stop, so it takes one tab where the others take two.
    row(QStringLiteral("Oggetto:\t"), QStringLiteral(" "), msg.MsgSubject);
    // Anything but "S", an empty value included, prints as No.
    row(QStringLiteral("Flash:"), QStringLiteral("\t\t"), msg.Priority == "S" ? AnsiString("Sì") : AnsiString("No"));
    cursor.insertBlock();
    cursor.insertText(rule, bold);
    // Three blocks leave two empty lines before the text.
    cursor.insertBlock();
    cursor.insertBlock();
    cursor.insertBlock();
    cursor.insertText(paragraphs(msg.TextBody), normal);
}

} // namespace

int PrintSMS(const TBFSMsg& msg, const AnsiString& OutputFile)
{
    // Declared first, so it is destroyed last, also when printing throws.
    const HourglassCursor hourglass;
    orv::fax::TBXRichEdit edit;
    fillSmsDocument(edit.Document(), msg);
    edit.PrintInLetterRect("Orvanto - SMS", OutputFile);
    return 1;
}

#pragma once

#include "Errors.h"

#include <QRect>
#include <QString>

#include <memory>

class QTextDocument;

// Text laid out into printed pages, for fax documents that are plain text or RTF.
namespace orv::fax {

class TBXPrinter;

class TBXRichEdit {
public:
    TBXRichEdit();
    ~TBXRichEdit();
    TBXRichEdit(const TBXRichEdit&) = delete;
    TBXRichEdit& operator=(const TBXRichEdit&) = delete;

    // Replaces the content with Length bytes: RTF when they start "{\rtf" (its text; formatting
    // is not kept), Windows-1252 plain text otherwise. Returns Length, or 0 when Length < 1.
    // Raises "Impossibile riempire il RichEdit!" for RTF that cannot be read.
    int LoadRTF(const char* Data, int Length);
    // Characters of the content.
    [[nodiscard]] int GetTextLength() const;
    [[nodiscard]] QString text() const;
    void SetDefaultFont(const QString& family, double pointSize);
    // The content itself, for a caller that lays out formatted text.
    [[nodiscard]] QTextDocument& Document() { return *m_document; }

    // The text rectangle in printer pixels; empty means the whole printable page.
    QRect PageRect;

    // The whole content on the current printer.
    void Print(const AnsiString& Title);
    // The whole content on the current printer inside LetterRect; with an OutputFile the document
    // is written there instead.
    void PrintInLetterRect(const AnsiString& Title, const AnsiString& OutputFile = {});
    // The whole content on the named printer, or into OutputFile, with 20 mm margins on A4.
    bool PrintToPrinter(const AnsiString& Title, const AnsiString& PrinterName, const AnsiString& OutputFile);
    // The same into OutputFile (PDF) with no printer queue behind it.
    bool PrintToFile(const AnsiString& Title, const AnsiString& OutputFile);

private:
    bool printWithMargins(TBXPrinter& printer, const AnsiString& Title, const AnsiString& OutputFile);
    void printPages(TBXPrinter& printer, const QRect& rect);

    std::unique_ptr<QTextDocument> m_document;
};

// The text area of a letter on the printer's current sheet, in its pixels: 20 mm from the left and
// top edges of the sheet to 190 mm and 277 mm, the part the device cannot print on taken off.
[[nodiscard]] QRect LetterRect(const TBXPrinter& printer);

// The RTF document made of plain Windows-1252 text: "\", "{" and "}" escaped, each line end a
// paragraph, in Arial.
[[nodiscard]] AnsiString PlainTextToRTF(const AnsiString& Text);

// Prints Text (plain when PlainText, else RTF) in Arial 10 on the named printer or into
// OutputFile, as the document Title.
bool PrintTextAsRTF(const AnsiString& Text, bool PlainText, const AnsiString& Title,
                    const AnsiString& PrinterName, const AnsiString& OutputFile);

// The same into OutputFile (PDF, A4) with no printer queue behind it.
bool PrintTextAsRTFToFile(const AnsiString& Text, bool PlainText, const AnsiString& Title,
                          const AnsiString& OutputFile);

} // namespace orv::fax

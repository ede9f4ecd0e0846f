#pragma once

#include <QImage>
#include <QString>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// What poppler-utils say about a PDF: pdfinfo's fields, a page rendered by pdftoppm, its text; and
// what Ghostscript reads in a PostScript document.
namespace orv::test {

class TempHome;

// Puts a shell script named `tool` (without "#!/bin/sh") in place of the real program for the life of
// `home`: its folder goes first on the PATH, which keeps /usr/bin and /bin.
void stubTool(TempHome& home, const std::string& tool, const std::string& script);

// Whether the program `tool` is found on the PATH.
[[nodiscard]] bool onPath(const char* tool);

[[nodiscard]] std::map<std::string, std::string> pdfInfo(const std::string& pdf);
[[nodiscard]] int pdfPageCount(const std::string& pdf);
// Page `page` (from 1) in gray at `dpi`.
[[nodiscard]] QImage pdfPageImage(const std::string& pdf, int page, int dpi);
// The text of every page as pdftotext extracts it, in UTF-8.
[[nodiscard]] std::string pdfText(const std::string& pdf);
// One line of text on a page as Ghostscript reads it: its characters left to right (blanks as
// blanks), where its characters start and end across the page and its baseline, in points from the
// page's top-left corner. Text drawn outside a clipping rectangle is read too, where it lies.
struct PageTextLine {
    QString text;
    double left = 0;
    double right = 0;
    double baseline = 0;
};
// The lines of page `page` (from 1) of a PDF as Ghostscript's txtwrite device reads them, top to
// bottom: characters on one baseline make one line.
[[nodiscard]] std::vector<PageTextLine> pdfTextLines(const std::string& pdf, int page);
// The first page of a PostScript document as Ghostscript renders it, in gray at `dpi`: a reader
// independent of the poppler tools that wrote it, as a fax machine sees the page.
[[nodiscard]] QImage postScriptPageImage(const std::string& ps, int dpi);

} // namespace orv::test

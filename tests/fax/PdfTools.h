#pragma once

#include <QImage>

#include <filesystem>
#include <map>
#include <string>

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
// The first page of a PostScript document as Ghostscript renders it, in gray at `dpi`: a reader
// independent of the poppler tools that wrote it, as a fax machine sees the page.
[[nodiscard]] QImage postScriptPageImage(const std::string& ps, int dpi);

} // namespace orv::test

#pragma once

#include <QImage>

#include <filesystem>
#include <map>
#include <string>

// What poppler-utils say about a PDF: pdfinfo's fields, and a page rendered by pdftoppm.
namespace orv::test {

[[nodiscard]] std::map<std::string, std::string> pdfInfo(const std::string& pdf);
[[nodiscard]] int pdfPageCount(const std::string& pdf);
// Page `page` (from 1) in gray at `dpi`.
[[nodiscard]] QImage pdfPageImage(const std::string& pdf, int page, int dpi);

} // namespace orv::test

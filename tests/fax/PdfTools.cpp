/*
 * Runs the poppler and Ghostscript programs on documents held in memory and turns what they
 * produce into fields, text, lines or images. Each reader writes the bytes to a temporary folder
 * of its own, starts the program through run and parses its standard output or loads the picture
 * it wrote. The folder is deleted when the reader returns, so results are loaded before that. A
 * failing program surfaces as an exception, not as an empty result.
 */
#include "PdfTools.h"

#include "TempHome.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace orv::test {
namespace {

// The path is valid only while the caller's dir lives. The stream is closed on return, so the
// program started next finds the whole file on disk.
QString writeTemp(const QTemporaryDir& dir, const std::string& bytes, const QString& name = QStringLiteral("doc.pdf"))
{
    const QString path = dir.filePath(name);
    std::ofstream out(path.toStdString(), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished is also false when the program could not be started, so a missing tool
    // throws here just like one that runs past 30 seconds or exits with an error.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        throw std::runtime_error(program.toStdString() + " failed: " + process.readAllStandardError().toStdString());
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

bool onPath(const char* tool)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty();
}

std::map<std::string, std::string> pdfInfo(const std::string& pdf)
{
    QTemporaryDir dir;
    const QString out = run(QStringLiteral("pdfinfo"), {writeTemp(dir, pdf)});
    std::map<std::string, std::string> fields;
    for (const QString& line : out.split(u'\n')) {
        // Splits at the first colon only, so a value with colons, such as a time of 10:20:30,
        // stays whole. Lines without a colon, or starting with one, are skipped.
        const auto colon = line.indexOf(u':');
        if (colon > 0)
            fields[line.left(colon).toStdString()] = line.mid(colon + 1).trimmed().toStdString();
    }
    return fields;
}

int pdfPageCount(const std::string& pdf)
{
    const auto fields = pdfInfo(pdf);
    const auto it = fields.find("Pages");
    // Gives -1 when pdfinfo reports no page count, so that it cannot be taken for a document of
    // zero pages.
    return it == fields.end() ? -1 : std::stoi(it->second);
}

QImage pdfPageImage(const std::string& pdf, int page, int dpi)
{
    QTemporaryDir dir;
    const QString input = writeTemp(dir, pdf);
    const QString prefix = dir.filePath(QStringLiteral("page"));
    // With -singlefile pdftoppm adds no page number to the name, so the output is exactly the
    // prefix plus .pgm. The same number for -f and -l limits the run to one page.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(dpi),
                                     QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                     QString::number(page), QStringLiteral("-singlefile"), input, prefix});
    return QImage(prefix + QStringLiteral(".pgm"));
}

std::string pdfText(const std::string& pdf)
{
    QTemporaryDir dir;
    const QString input = writeTemp(dir, pdf);
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), input, QStringLiteral("-")})
        .toStdString();
}

std::vector<PageTextLine> pdfTextLines(const std::string& pdf, int page)
{
    QTemporaryDir dir;
    const QString input = writeTemp(dir, pdf);
    const QString number = QString::number(page);
    // The XML arrives on standard output, so -q is needed to keep Ghostscript's own messages out
    // of it.
    const QString xml = run(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                                                   QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=txtwrite"),
                                                   QStringLiteral("-dTextFormat=1"), QStringLiteral("-dFirstPage=") + number,
                                                   QStringLiteral("-dLastPage=") + number, QStringLiteral("-sOutputFile=-"), input});
    // Each character comes as <char bbox="x0 y0 x1 y1" c="X"/>, y being the baseline; blanks come as
    // tabs, and markup characters as entities.
    static const QRegularExpression character(
        QStringLiteral("<char bbox=\"([-0-9.]+) ([-0-9.]+) ([-0-9.]+) [-0-9.]+\" c=\"([^\"]*)\"/>"));
    struct Glyph {
        double left;
        double right;
        double baseline;
        QString text;
    };
    std::vector<Glyph> glyphs;
    for (auto it = character.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString c = m.captured(4);
        // Takes the hexadecimal digits between the prefix and the semicolon: "&#x41;" has 6
        // characters, so mid(3, 2) gives 41, which is the letter A.
        if (c.startsWith(QStringLiteral("&#x")) && c.endsWith(u';'))
            c = QString(QChar(c.mid(3, c.size() - 4).toUInt(nullptr, 16)));
        else if (c == QStringLiteral("&amp;"))
            c = QStringLiteral("&");
        else if (c == QStringLiteral("&lt;"))
            c = QStringLiteral("<");
        else if (c == QStringLiteral("&gt;"))
            c = QStringLiteral(">");
        else if (c == QStringLiteral("&quot;"))
            c = QStringLiteral("\"");
        else if (c == QStringLiteral("&apos;"))
            c = QStringLiteral("'");
        // Has to follow the decoding, because a tab may also come as an entity: "&#x9;" becomes a
        // tab above and a blank here.
        if (c == QStringLiteral("\t"))
            c = QStringLiteral(" ");
        glyphs.push_back({m.captured(1).toDouble(), m.captured(3).toDouble(), m.captured(2).toDouble(), c});
    }
    // Brings the characters of a line together and into reading order, whatever order they were
    // drawn in. Being stable, it keeps Ghostscript's order for characters at the same spot.
    std::stable_sort(glyphs.begin(), glyphs.end(), [](const Glyph& a, const Glyph& b) {
        return a.baseline != b.baseline ? a.baseline < b.baseline : a.left < b.left;
    });
    std::vector<PageTextLine> lines;
    for (const Glyph& g : glyphs) {
        // Relies on the sort, as only the last line is compared. Baselines must be exactly equal:
        // 100, 100 and 112.5 make two lines, and a slightly raised character makes a line of its
        // own.
        if (lines.empty() || lines.back().baseline != g.baseline)
            lines.push_back({QString(), g.left, g.right, g.baseline});
        PageTextLine& line = lines.back();
        line.text += g.text;
        line.left = std::min(line.left, g.left);
        // The last character need not reach furthest: one from 10 to 20 followed by one from 12 to
        // 15 leaves the right end at 20.
        line.right = std::max(line.right, g.right);
    }
    return lines;
}

QImage postScriptPageImage(const std::string& ps, int dpi)
{
    QTemporaryDir dir;
    const QString input = writeTemp(dir, ps, QStringLiteral("doc.ps"));
    const QString output = dir.filePath(QStringLiteral("page.pgm"));
    run(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                               QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=pgmraw"), QStringLiteral("-r") + QString::number(dpi),
                               QStringLiteral("-sOutputFile=") + output, input});
    return QImage(output);
}

void stubTool(TempHome& home, const std::string& tool, const std::string& script)
{
    const std::filesystem::path bin = home.root() / "bin";
    writeFile(bin / tool, "#!/bin/sh\n" + script + "\n");
    // Without the execute permission the PATH search would pass over the script and could run the
    // real program from /usr/bin.
    std::filesystem::permissions(bin / tool, std::filesystem::perms::owner_all);
    // Replaces the whole PATH, so programs installed elsewhere are no longer found. Stubs made
    // with the same home share one folder and work side by side.
    home.setEnv("PATH", bin.string() + ":/usr/bin:/bin");
}

} // namespace orv::test

#include "PdfTools.h"

#include "TempHome.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <fstream>
#include <stdexcept>

namespace orv::test {
namespace {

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
    return it == fields.end() ? -1 : std::stoi(it->second);
}

QImage pdfPageImage(const std::string& pdf, int page, int dpi)
{
    QTemporaryDir dir;
    const QString input = writeTemp(dir, pdf);
    const QString prefix = dir.filePath(QStringLiteral("page"));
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
    std::filesystem::permissions(bin / tool, std::filesystem::perms::owner_all);
    home.setEnv("PATH", bin.string() + ":/usr/bin:/bin");
}

} // namespace orv::test

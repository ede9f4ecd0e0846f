/*
 * Tells which command identifiers are known and converts colours, block formats, font names and
 * font sizes between the page's form and the callers' form. The functions keep no state and read
 * two constant tables: one serves the list of block formats and the lookups in both directions,
 * the other both font size conversions. Colours and formats that cannot be read give nullopt,
 * while a font size is brought to one of the seven steps instead.
 */
#include "HtmlEditCommands.h"

#include "TextChars.h"

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

namespace orv::htmledit {

namespace {

// Italian names of the block formats and their tags. "Normale" is a DIV because the editor's own
// lines are DIVs.
const std::array<std::pair<const char16_t*, const char16_t*>, 10> blockFormats{{
    {u"Normale", u"div"},
    {u"Paragrafo", u"p"},
    {u"Formattato", u"pre"},
    {u"Indirizzo", u"address"},
    {u"Titolo 1", u"h1"},
    {u"Titolo 2", u"h2"},
    {u"Titolo 3", u"h3"},
    {u"Titolo 4", u"h4"},
    {u"Titolo 5", u"h5"},
    {u"Titolo 6", u"h6"},
}};

// Points of the seven HTML font sizes.
constexpr std::array<double, 7> sizePoints{7.5, 10, 12, 13.5, 18, 24, 36};

} // namespace

// Both command groups share this one switch, so two identifiers with the same number would not
// compile. A new command stays unknown until it has a case here.
bool isKnownCommand(int command)
{
    switch (command) {
    case cmdBold: case cmdCopy: case cmdCut: case cmdFind: case cmdFont: case cmdGetForeColor:
    case cmdHyperlink: case cmdImage: case cmdIndent: case cmdItalic: case cmdJustifyCenter:
    case cmdJustifyLeft: case cmdJustifyRight: case cmdOrderList: case cmdOutdent: case cmdPaste:
    case cmdRedo: case cmdSelectAll: case cmdSetForeColor: case cmdUnderline: case cmdUndo:
    case cmdUnorderList: case docFontName: case docFontSize: case docBlockFormats: case docBlockFormat:
        return true;
    default:
        return false;
    }
}

std::optional<QString> colorToHex(const QString& pageColor)
{
    const QString c = pageColor.trimmed();
    static const QRegularExpression rgb(
        QStringLiteral(R"(^rgba?\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*(?:,\s*([\d.]+)\s*)?\)$)"),
        QRegularExpression::CaseInsensitiveOption);
    if (const auto m = rgb.match(c); m.hasMatch()) {
        // Alpha zero gives nothing, because "rgba(0, 0, 0, 0)" would otherwise come out as black.
        // A partial alpha such as 0.5 is dropped and the colour kept.
        if (!m.captured(4).isEmpty() && m.captured(4).toDouble() == 0)
            return std::nullopt;
        std::string out;
        for (int i = 1; i <= 3; ++i) {
            const int v = m.captured(i).toInt();
            // The pattern lets through three digits, so up to 999, but a channel has only two
            // hexadecimal digits in the result.
            if (v > 255)
                return std::nullopt;
            orv::chars::appendHexUpper(out, static_cast<std::uint64_t>(v), 2);
        }
        return QString::fromLatin1(out);
    }
    static const QRegularExpression hex(QStringLiteral("^#?([0-9a-fA-F]{6}|[0-9a-fA-F]{3})$"));
    if (const auto m = hex.match(c); m.hasMatch()) {
        QString digits = m.captured(1).toUpper();
        // The short form doubles each digit: "#1af" becomes "11AAFF".
        if (digits.size() == 3)
            digits = QString(digits[0]).repeated(2) + QString(digits[1]).repeated(2) + QString(digits[2]).repeated(2);
        return digits;
    }
    return std::nullopt;
}

std::optional<QString> hexToPageColor(const QString& hex)
{
    static const QRegularExpression six(QStringLiteral("^#?[0-9a-fA-F]{6}$"));
    const QString h = hex.trimmed();
    if (!six.match(h).hasMatch())
        return std::nullopt;
    // Taking the last six characters drops a leading '#', so both accepted forms end up with
    // exactly one.
    return u'#' + h.right(6).toUpper();
}

QStringList blockFormatNames()
{
    QStringList names;
    for (const auto& [name, tag] : blockFormats)
        names.append(QString::fromUtf16(name));
    return names;
}

std::optional<QString> blockFormatTag(const QString& name)
{
    for (const auto& [n, tag] : blockFormats) {
        if (name.trimmed().compare(QString::fromUtf16(n), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(tag);
    }
    return std::nullopt;
}

std::optional<QString> blockFormatName(const QString& tag)
{
    for (const auto& [name, t] : blockFormats) {
        if (tag.trimmed().compare(QString::fromUtf16(t), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(name);
    }
    return std::nullopt;
}

QString unquotedFontName(const QString& family)
{
    QString first = family.section(u',', 0, 0).trimmed();
    first.remove(u'"');
    first.remove(u'\'');
    // Trimmed again because removing the quotes can expose blanks that stood inside them.
    return first.trimmed();
}

int htmlFontSizeForPoints(double points)
{
    int best = 1;
    for (int i = 0; i < int(sizePoints.size()); ++i) {
        // The strict comparison leaves a tie with the smaller size: 11 points lies midway between
        // 10 and 12 and gives size 2.
        if (std::abs(sizePoints[i] - points) < std::abs(sizePoints[best - 1] - points))
            best = i + 1;
    }
    return best;
}

double pointsForHtmlFontSize(int size)
{
    // Sizes outside the range take the nearest end: 0 gives 7.5 points, 9 gives 36.
    return sizePoints[std::size_t(std::clamp(size, 1, 7) - 1)];
}

} // namespace orv::htmledit

/*
 * Turns text typed by a user into Windows-1252 strings for storage, or refuses it with an Italian
 * message naming the field. The one-line form cuts what is too long, while the form for several
 * lines refuses it; `refusal` is written only when nothing is returned.
 */
#include "TypedText.h"

#include "SharedHelpers.h"
#include "TextQt.h"

#include <QRegularExpression>

namespace orv::ui {

namespace {

AnsiString notInCodePage(const QString& fieldName)
{
    return "Il campo \"" + orv::text::toWin1252(fieldName) +
           "\" contiene caratteri non consentiti: usare solo lettere, cifre e simboli dell'alfabeto latino.";
}

} // namespace

std::optional<AnsiString> typedLine(const QString& text, const QString& fieldName, int maxChars, AnsiString& refusal)
{
    QString line = text;
    const qsizetype lineEnd = line.indexOf(QRegularExpression(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]")));
    if (lineEnd >= 0)
        line.truncate(lineEnd);
    // Cut before the code page check, so a character beyond the limit cannot cause a refusal.
    line = line.trimmed().left(maxChars);
    if (!orv::text::fitsWin1252(line)) {
        refusal = notInCodePage(fieldName);
        return std::nullopt;
    }
    // The cut can leave a blank at the end: "ab cd" cut to 3 is "ab ", stored as "ab".
    return orv::chars::trim(orv::text::toWin1252(line));
}

std::optional<AnsiString> typedText(const QString& text, const QString& fieldName, int maxChars, AnsiString& refusal)
{
    QString lines = text.trimmed();
    // CR LF goes first; otherwise its two characters would become two line breaks.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!orv::text::fitsWin1252(lines)) {
        refusal = notInCodePage(fieldName);
        return std::nullopt;
    }
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // Measured with the breaks already CR LF, so each counts as two: "a", a break and "b" make 4.
    if (lines.size() > maxChars) {
        refusal = "Il campo \"" + orv::text::toWin1252(fieldName) + "\" non può superare i " + std::to_string(maxChars) +
                  " caratteri.";
        return std::nullopt;
    }
    return orv::text::toWin1252(lines);
}

} // namespace orv::ui

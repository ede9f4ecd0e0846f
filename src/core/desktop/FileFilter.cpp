/*
 * Turns a pipe-separated dialog filter into Qt name filters, and works out a caret position for
 * masked fields; both trim surrounding blanks before judging a text.
 */
#include "FileFilter.h"

#include "TextQt.h"

namespace orv::files {

NameFilters convertFileFilter(const QString& filter)
{
    NameFilters out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Parts are taken two at a time, so a last description without a pattern part is ignored.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& raw : parts.at(i + 1).split(QLatin1Char(';'))) {
            QString pattern = orv::text::trimBlanks(raw);
            if (pattern.isEmpty())
                continue;
            if (pattern == QStringLiteral("*.*"))
                pattern = QStringLiteral("*");
            patterns.append(pattern);
        }
        if (patterns.isEmpty())
            continue;
        QString description = orv::text::trimBlanks(parts.at(i));
        if (description.isEmpty())
            description = patterns.join(QLatin1Char(' '));
        out.filters.append(description + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
                           + QLatin1Char(')'));
        out.descriptions.append(description);
        // Counted over the original pairs, so dropped ones leave gaps: the pair at i = 4 is 3 even
        // if the second was dropped.
        out.origins.append(static_cast<int>(i / 2) + 1);
    }
    return out;
}

} // namespace orv::files

namespace orv::edit {

int maskEditCaretPosition(const QString& text)
{
    const qsizetype length = orv::text::trimBlanks(text).size();
    // An empty text also gives 0, while "12/05" gives 5.
    return length == 1 ? 0 : static_cast<int>(length);
}

} // namespace orv::edit

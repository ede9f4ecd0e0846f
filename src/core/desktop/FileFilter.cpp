#include "FileFilter.h"

namespace {

bool isBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

QString trimmedBlanks(const QString& s)
{
    qsizetype a = 0;
    qsizetype b = s.size();
    while (a < b && isBlank(s.at(a)))
        ++a;
    while (b > a && isBlank(s.at(b - 1)))
        --b;
    return s.mid(a, b - a);
}

} // namespace

namespace orv::files {

NameFilters convertFileFilter(const QString& filter)
{
    NameFilters out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& raw : parts.at(i + 1).split(QLatin1Char(';'))) {
            QString pattern = trimmedBlanks(raw);
            if (pattern.isEmpty())
                continue;
            if (pattern == QStringLiteral("*.*"))
                pattern = QStringLiteral("*");
            patterns.append(pattern);
        }
        if (patterns.isEmpty())
            continue;
        QString description = trimmedBlanks(parts.at(i));
        if (description.isEmpty())
            description = patterns.join(QLatin1Char(' '));
        out.filters.append(description + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
                           + QLatin1Char(')'));
        out.descriptions.append(description);
        out.origins.append(static_cast<int>(i / 2) + 1);
    }
    return out;
}

} // namespace orv::files

namespace orv::edit {

int maskEditCaretPosition(const QString& text)
{
    const qsizetype length = trimmedBlanks(text).size();
    return length == 1 ? 0 : static_cast<int>(length);
}

} // namespace orv::edit

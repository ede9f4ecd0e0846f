#include "TextQt.h"

#include "Win1252.h"

#include <QList>

namespace orv::text {

QString fromWin1252(std::string_view bytes)
{
    // Written in place: a list page converts every cell it shows.
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* to = out.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *to++ = QChar(static_cast<char16_t>(byte < 0x80 ? byte : win1252ToUnicode(byte)));
    }
    return out;
}

std::string toWin1252(const QString& text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.push_back('?');
            ++i;
            continue;
        }
        out.push_back(win1252FromUnicode(ch.unicode()));
    }
    return out;
}

bool fitsWin1252(const QString& text)
{
    for (const char32_t cp : text.toUcs4())
        if (cp != U'?' && win1252FromUnicode(cp, '?') == '?')
            return false;
    return true;
}

} // namespace orv::text

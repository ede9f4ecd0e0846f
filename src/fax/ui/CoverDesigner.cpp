/*
 * Keeps one designer callback for the whole process and runs it on a copy of the layout, so the
 * caller's layout changes only when the callback returns true.
 */
#include "CoverDesigner.h"

#include "TextQt.h"

#include <QString>

#include <utility>

namespace orv::fax {

namespace {

TCoverDesigner& registered()
{
    // Built on the first call, so registering early, even during static initialisation, finds it
    // ready.
    static TCoverDesigner designer;
    return designer;
}

} // namespace

TCoverDesigner SetCoverDesigner(TCoverDesigner designer)
{
    return std::exchange(registered(), std::move(designer));
}

bool HasCoverDesigner()
{
    return static_cast<bool>(registered());
}

bool RunCoverDesigner(QWidget* owner, const AnsiString& name, TRprMetaFile& layout)
{
    if (!HasCoverDesigner())
        return false;
    const QString caption = QStringLiteral("Personalizza copertina: \"") + orv::text::fromWin1252(name) + QLatin1Char('"');
    TRprMetaFile edited = layout;
    if (!registered()(owner, caption, edited))
        return false;
    layout = std::move(edited);
    return true;
}

} // namespace orv::fax

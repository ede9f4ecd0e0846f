/*
 * Asks for an Outlook data file and registers the source that reads it, passing the file dialog in
 * as a callback.
 */
#include "OutlookPstFile.h"

#include "OutlookPst.h"
#include "TextQt.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace orv::mail::ui {

AnsiString AskOutlookPstFile(QWidget* owner, const AnsiString& current)
{
    const QString start = current.empty() ? QDir::homePath() : QFileInfo(orv::text::fromWin1252(current)).absolutePath();
    const QString file = QFileDialog::getOpenFileName(owner, QStringLiteral("Apri file dati di Outlook"), start,
                                                      QStringLiteral("File dati di Outlook (*.pst)"));
    return file.isEmpty() ? AnsiString() : orv::text::toWin1252(file);
}

void RegisterOutlookPstSource()
{
    // Static because SetOutlookSource receives its address, which must outlive this call; calling
    // again hands over the same object.
    static TPstOutlookSource source(AskOutlookPstFile);
    SetOutlookSource(&source);
}

} // namespace orv::mail::ui

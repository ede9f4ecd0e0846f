/*
 * Forwards case text requests to the installed source, which must stay alive until replaced or
 * removed.
 */
#include "CaseText.h"

namespace {
TCaseTextSource* installedSource = nullptr;
}

void SetCaseTextSource(TCaseTextSource* source) noexcept
{
    installedSource = source;
}

AnsiString GetPraticaText(const AnsiString& archiveId, const AnsiString& caseId)
{
    return installedSource ? installedSource->GetPraticaText(archiveId, caseId) : AnsiString();
}

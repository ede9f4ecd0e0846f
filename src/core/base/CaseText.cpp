#include "CaseText.h"

namespace {
TCaseTextSource* installed = nullptr;
}

void SetCaseTextSource(TCaseTextSource* source) noexcept
{
    installed = source;
}

AnsiString GetPraticaText(const AnsiString& archiveId, const AnsiString& caseId)
{
    return installed ? installed->GetPraticaText(archiveId, caseId) : AnsiString();
}

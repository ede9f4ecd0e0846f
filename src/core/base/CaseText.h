#pragma once

#include "Errors.h"

// The display text of a case file of the case-file product, for the case node of the folder trees.
// The case-file link implements it and installs it at start; until then the text is empty.
class TCaseTextSource {
public:
    virtual ~TCaseTextSource() = default;
    // Empty when either ID is blank; a text naming the problem when the archive is not found.
    [[nodiscard]] virtual AnsiString GetPraticaText(const AnsiString& archiveId, const AnsiString& caseId) = 0;
};

// Installs the source (observed, not owned; null removes it).
void SetCaseTextSource(TCaseTextSource* source) noexcept;
// The installed source's text, or empty when none is installed.
[[nodiscard]] AnsiString GetPraticaText(const AnsiString& archiveId, const AnsiString& caseId);

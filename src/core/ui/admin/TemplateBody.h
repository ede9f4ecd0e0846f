#pragma once

#include "Errors.h"
#include "TemplateEditor.h"

class QWidget;

// Edits the body of the template named `Nome` of kind `TipoTemplate` in the HTML editor (the one
// registered with orv::templates::setTemplateEditor). A body stored as bare HTML opens as a
// standard template. On OK the template becomes the full MIME text of the message the editor
// produced, with the typed recipients and subject for a new-message template, and the result is
// true; cancelling, or no editor registered, leaves `Template` unchanged and gives false.
bool EditTemplateBody(const AnsiString& Nome, AnsiString& Template, int TipoTemplate, QWidget* Owner);

// The same for a template whose editor source is already built (`Template` holds it on entry and
// the MIME text on OK), opened in editor kind `EditKind` under `Caption`; `addresses` says whether
// the typed recipients and subject belong to the template.
bool EditTemplateSource(const AnsiString& Caption, AnsiString& Template, int EditKind,
                        orv::templates::TTemplateAddresses addresses, QWidget* Owner);

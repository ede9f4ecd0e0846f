#pragma once

#include "CoverPages.h"

#include <QString>

#include <functional>

class QWidget;

// The way from the cover windows into the cover designer. The designer registers itself here, so
// the list and the cover dialog need not know its window; while none is registered, their
// "&Personalizza" buttons stay disabled.
namespace orv::fax {

// Edits `layout` in a modal window captioned `caption`; true (and the edited layout in `layout`)
// on OK, false with `layout` unchanged on cancel.
using TCoverDesigner = std::function<bool(QWidget* owner, const QString& caption, TRprMetaFile& layout)>;

// Registers the designer (an empty function: none) and returns the previous one.
TCoverDesigner SetCoverDesigner(TCoverDesigner designer);
[[nodiscard]] bool HasCoverDesigner();

// The designer on the layout of the cover named `name`, captioned "Personalizza copertina: "
// and the name between double quotes. False without a designer or when it was cancelled.
bool RunCoverDesigner(QWidget* owner, const AnsiString& name, TRprMetaFile& layout);

} // namespace orv::fax

#pragma once

class QLineEdit;
class QWidget;

namespace orv::ui {

// The check of a typed name that the name editors share: refused when blank after trimming ("Il
// nome è un campo obbligatorio.") or when it holds characters that the Windows-1252 tables would
// store as '?'. A refusal is shown (error icon, `owner`) and the focus goes back to the field.
[[nodiscard]] bool acceptName(QLineEdit* edit, QWidget* owner);

} // namespace orv::ui

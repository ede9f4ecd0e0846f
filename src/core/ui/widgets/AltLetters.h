#pragma once

// Alt with a letter or digit is a window's accelerator, never text. Where no enabled control takes
// the letter (none has it, or its button is disabled for now), Qt hands the key on to the field
// with the focus, which types the letter: Alt+P over a disabled "Co&pia" wrote "p" into the field
// the user was in. The guard, installed once for the whole program, drops such a key before it
// reaches a field, as the system the program's users know does.

namespace orv::ui {

// Installs the guard on the application (once; later calls do nothing).
void keepAltLettersOutOfFields();

} // namespace orv::ui

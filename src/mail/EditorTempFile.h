#pragma once

// The one HTML file of this process into which the e-mail editor writes its document after each
// load and save: "BX<random>.html" in the private temporary folder, created exclusively (never by a
// name checked first), and listed in the settings' TempFiles so that the next start deletes it when
// this process could not (the editor lists it when it first writes it). The main window creates it
// at start and removes it at its end.

#include <string>

namespace orv::mail {

// The file, created on the first call; empty when the private folder cannot hold one (the editor
// then keeps no copy, nothing else depends on it).
[[nodiscard]] const std::string& EditorTempHtmlFile();
// Deletes the file, when there is one; the next call of EditorTempHtmlFile creates a new one.
void RemoveEditorTempHtmlFile();

} // namespace orv::mail

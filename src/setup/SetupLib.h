#pragma once

// Small routines the installation and removal share. The file-manager verb "Invia a Orvanto fax"
// is three files under a data folder: a desktop entry (offered under "Open with" by every file
// manager), a Dolphin service menu and a Nemo action, each starting FaxVerb on the chosen file.

#include <filesystem>

namespace orv::setup {

// The system's data folder, where the packages install the verb.
[[nodiscard]] std::filesystem::path systemDataRoot();

// The verb's files under `dataRoot`, relative to it.
inline constexpr const char* VerbDesktopEntry = "applications/orvanto-faxverb.desktop";
inline constexpr const char* VerbServiceMenu = "kio/servicemenus/orvanto-faxverb.desktop";
inline constexpr const char* VerbNemoAction = "nemo/actions/orvanto-faxverb.nemo_action";

} // namespace orv::setup

// Writes the verb's three files for the FaxVerb program in `programFolder`, each replaced whole.
// False, with none of them written, when the folder cannot be written.
bool ScriviVerboFax(const std::filesystem::path& programFolder,
                    const std::filesystem::path& dataRoot = orv::setup::systemDataRoot());
// Removes the verb's three files and nothing else. False when one of them stays.
bool CancellaVerboFax(const std::filesystem::path& dataRoot = orv::setup::systemDataRoot());

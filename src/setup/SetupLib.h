#pragma once

// Small routines the installation and removal share. The file-manager verb "Invia a Orvanto fax"
// is three files under a data folder: a hidden desktop entry that declares no document type (so
// that it never becomes the program that opens one), a Dolphin service menu and a Nemo action that
// offer the verb for the types it handles, each starting FaxVerb on the chosen file.

#include "Errors.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace orv::setup {

// The system's data folder, where the packages install the verb.
[[nodiscard]] std::filesystem::path systemDataRoot();

// The verb's files under `dataRoot`, relative to it.
inline constexpr const char* VerbDesktopEntry = "applications/orvanto-faxverb.desktop";
inline constexpr const char* VerbServiceMenu = "kio/servicemenus/orvanto-faxverb.desktop";
inline constexpr const char* VerbNemoAction = "nemo/actions/orvanto-faxverb.nemo_action";

// The program folder the packages install into, when the machine key store names none.
inline constexpr const char* DefaultProgramFolder = "/usr/lib/orvanto";
// The product key of the machine key store, which holds ExePath.
inline constexpr const char* ProductKey = "Software\\Brennix Software\\Orvanto";

// `text` as one word of a shell command line: between single quotes, a quote inside as '\''.
[[nodiscard]] std::string shellWord(std::string_view text);
// `text` as it is when a shell reads it as one word unchanged, else as `shellWord` gives it.
[[nodiscard]] std::string shellWordIfNeeded(std::string_view text);

// Where MessaggioSetup writes (UTF-8 lines); standard error unless a test replaces it. The
// returned guard puts the previous one back.
using SetupMessageOutput = std::function<void(const std::string& utf8)>;
class ScopedSetupMessageOutput {
public:
    explicit ScopedSetupMessageOutput(SetupMessageOutput output);
    ~ScopedSetupMessageOutput();
    ScopedSetupMessageOutput(const ScopedSetupMessageOutput&) = delete;
    ScopedSetupMessageOutput& operator=(const ScopedSetupMessageOutput&) = delete;

private:
    SetupMessageOutput m_previous;
};

} // namespace orv::setup

// Message-box flags of the setup messages, as the installer passes them.
inline constexpr int MB_SETUP_ERROR = 16;
inline constexpr int MB_SETUP_WARNING = 48;
inline constexpr int MB_SETUP_INFORMATION = 64;

// The installer's message: no window exists while a package is configured, so the text goes to
// standard error (the terminal of apt or dpkg), as "<caption>: <text>", each CR LF a new line, in
// UTF-8. An empty caption becomes "Orvanto". Answers 1 (OK), the only button there is.
int MessaggioSetup(const AnsiString& text, const AnsiString& caption = "", int flags = MB_SETUP_INFORMATION);

// The program folder: ExePath of the product key in the machine key store, else /usr/lib/orvanto.
void LeggiCartellaInstallazione(AnsiString& folder);

// Writes the verb's three files for the FaxVerb program in `programFolder`, each replaced whole.
// False, with none of them written, when the folder cannot be written.
bool ScriviVerboFax(const std::filesystem::path& programFolder,
                    const std::filesystem::path& dataRoot = orv::setup::systemDataRoot());
// Removes the verb's three files and nothing else. False when one of them stays.
bool CancellaVerboFax(const std::filesystem::path& dataRoot = orv::setup::systemDataRoot());

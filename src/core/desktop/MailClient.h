#pragma once

#include "Errors.h"

#include <string>
#include <string_view>

// The program as the desktop's e-mail program: it then receives "mailto:" links (switch
// "/mailurl:") and opens ".eml" files (switch "/eml:"). The registration is two desktop entries,
// one for x-scheme-handler/mailto and one for message/rfc822, named the defaults for those types
// in a mimeapps.list. Titles and paths are Windows-1252, like every core string; the desktop files
// get them as UTF-8.
namespace orv::mailclient {

// Where the registration and the "do not ask again" mark live. Machine: the first folders of
// XDG_DATA_DIRS and XDG_CONFIG_DIRS and the machine keys; User: XDG_DATA_HOME, XDG_CONFIG_HOME and
// the user's keys.
enum class Scope { User, Machine };

// Machine when the user administers this machine (IsUserAdmin) and may write the machine's files,
// else User. Used for reading and writing alike, so the mark is read where it was written.
[[nodiscard]] Scope adminScope();

// The desktop entries registered under a title: "<title>-mailto.desktop" and "<title>-eml.desktop",
// characters a desktop id may not hold turned into '_'.
[[nodiscard]] std::string mailtoDesktopId(const AnsiString& title);
[[nodiscard]] std::string emlDesktopId(const AnsiString& title);

// The desktop entry a desktop starts for `mimeType`: the first installed entry named in the first
// mimeapps.list (in the desktop's order) that names one; an empty value lets the next file decide.
// Empty when none.
[[nodiscard]] std::string defaultDesktopEntry(std::string_view mimeType);

[[nodiscard]] bool isDefault(const AnsiString& title);
[[nodiscard]] bool noCheck(Scope scope);
[[nodiscard]] bool setNoCheck(Scope scope);
// Writes the two desktop entries and the defaults into the scope's folders and drops the defaults
// for the two types from the user's files that would hide them (for the machine scope, every one of
// the user's). Raises EOrvanto at the first write that fails; what was written stays.
void registerDefault(Scope scope, const AnsiString& title, const AnsiString& programPath);
// The inverse for a scope: our two desktop entries (files or links, never folders) go from the
// scope's application folders (User: XDG_DATA_HOME; Machine: every folder of XDG_DATA_DIRS), and
// our ids from the default and added associations of the scope's mimeapps.list files; a key left
// without programs goes, every other program, line, comment and section stays. Raises EOrvanto
// when something of ours could not be removed; the rest is still done.
void unregisterDefault(Scope scope, const AnsiString& title);

} // namespace orv::mailclient

// Whether the desktop's default handler of "mailto:" links is the one registered under the
// application title. False on any error.
[[nodiscard]] bool IsDefaultMailClient();
// Whether the user asked not to be offered the registration again ("NoCheckMailClient" under
// "Software\Brennix Software\Orvanto" of the admin scope's keys). False on any error.
[[nodiscard]] bool GetNoCheckMailClient();
// Sets that mark; false when it cannot be stored.
bool SetNoCheckMailClient();
// Registers the program at `programPath` under `title` in the admin scope. A failure is shown in an
// error box ("SetOVMailClientDefault" and the reason) and gives false; what was written stays.
bool SetOVMailClientDefault(const AnsiString& title, const AnsiString& programPath);

// The web-view version the HTML editor once adapted to: there is no such browser component here.
[[nodiscard]] AnsiString GetIEVersion();
// Always true: the e-mail editor keeps its "bxmailto:" link handling, the one it uses on every
// current system.
[[nodiscard]] bool IsWindows10OrLater();

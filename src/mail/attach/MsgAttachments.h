#pragma once

// The attachments of a stored e-mail as the preview and the editor offer them: opened with the
// user's program from a private temporary copy, saved one at a time or all together into a
// folder. Errors are shown to the user.

#include "Errors.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

class QWidget;
class TMySQLClient;
struct TBFSMsg;

// A new empty file for an attachment called `name` in the private temporary folder, listed in the
// settings' TempFiles so that the next start deletes it. The name is made safe (no separators,
// control characters, "." or ".."; at most 255 bytes, the extension kept) and gets "(2)", "(3)" ...
// while it is taken; a blank name gives a fresh temporary name. Created exclusively.
[[nodiscard]] std::filesystem::path TempPathForName(std::string_view name);

// A new empty folder (mode 0700) in the private temporary folder for the files taken out of the
// attachment `name`: its safe name and a random ending. The caller lists it in the settings'
// TempFiles after the files it writes into it, so that the next start deletes them and then it.
[[nodiscard]] std::filesystem::path NewTempFolderForFiles(std::string_view name);

// The name of an attachment made fit for a file of a folder: its last name, made safe, cut to 255
// bytes on disk with its extension kept; "_" for nothing.
[[nodiscard]] AnsiString AttachmentFileName(std::string_view name);

// Opens `path` with the user's program for its type (xdg-open, started detached with the path as
// its only argument). No program for the type, or none started, is shown to the user.
void ShellOpenFile(const std::filesystem::path& path, QWidget* owner);

// Business cards in an attachment ("winmail.dat", ".vcf") go to this handler first; it answers
// whether it dealt with the attachment. Without one, such attachments open like any other.
using TAttachmentContactsImporter = std::function<bool(TBFSMsg& msg, int index, QWidget* owner)>;
void SetAttachmentContactsImporter(TAttachmentContactsImporter importer);

// Saves attachment `index` of stored message `msg` into a temporary file and opens it. When the
// record's attachment list had to be rebuilt first, the new list is stored and the result is true
// (the caller reloads its list).
bool OpenStoredAttachment(TMySQLClient* conn, std::string_view name, int index, TBFSMsg& msg, QWidget* owner);

// Asks whether attachment `index` of `msg` is to be opened or saved, and does it; the file to save
// to is asked with `chooseSaveFile` (proposed name in, empty when cancelled). True when the caller
// should reload its message list.
using TChooseSaveFile = std::function<QString(const QString& proposed)>;
bool OpenMsgAttachment(TMySQLClient* conn, int index, TBFSMsg& msg, QWidget* owner,
                       const TChooseSaveFile& chooseSaveFile = {});

// Saves the attachments `indexes` (positions in msg.AttachList) of stored message `msg` into
// `folder`. A name repeated among them gets "(2)", "(3)" ...; a file that exists already is
// replaced only after the user agrees (Cancel stops). A file that cannot be written is shown and
// the next one follows.
void SaveMsgAttachmentsTo(TMySQLClient* conn, const std::filesystem::path& folder, const std::vector<int>& indexes,
                          TBFSMsg& msg, QWidget* owner);
// The same after the user picked the folder.
void SaveMsgAttachments(TMySQLClient* conn, const std::vector<int>& indexes, TBFSMsg& msg, QWidget* owner);

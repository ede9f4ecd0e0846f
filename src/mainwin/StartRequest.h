#pragma once

// What the main program was asked to do when it started: the start mode chosen by the first
// command-line argument and the texts, attachments and case-file link that came with it. Other
// programs start Orvanto this way: the desktop for ".eml" files and "mailto:" links (through the
// mail-client registration), the case-file product for its e-mail, fax, SMS and document links.
//
// Command lines are UTF-8 on Linux. Paths (the ".eml" file, a document, "attach_path=") stay
// UTF-8 because they name files; every other text becomes Windows-1252 like every core string.

#include "AttachList.h"
#include "Errors.h"
#include "UserPrompts.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orv::mainwin {

// 0 normal window; 1 view a stored ".eml" file; 2 compose an e-mail; 3 a fax; 4 an SMS; 5 open
// the message linked to a case-file document.
enum class TStartMode : int { Normal = 0, ViewEml = 1, NewEMail = 2, NewFax = 3, NewSMS = 4, OpenLinked = 5 };

// An argument longer than this is ignored: no sender of ours writes one, and a text of that size
// is either damaged or hostile.
inline constexpr std::size_t MaxArgumentBytes = 64 * 1024;

// Where the start request came from, for the rule on attachments (see TStartRequest).
enum class TStartSource { None, Eml, MailUrl, Lumaq, Document };

// A box of a start request: a notice (an attachment file not found, which is left out), or the
// question whether a file that a web link wants attached may be attached; a Yes attaches it.
struct TStartPrompt {
    TUserPrompt Prompt;
    std::string Path;              // the file a Yes attaches (UTF-8); empty for a notice
    AnsiString Name;               // its name to show, empty for the file's own
    bool DeleteAfterUse = false;
};

struct TStartRequest {
    TStartMode StartMode = TStartMode::Normal;
    TStartSource Source = TStartSource::None;

    // The request's texts, Windows-1252.
    AnsiString account;
    AnsiString fromaddress;
    AnsiString subject;
    AnsiString body;
    AnsiString cc;
    AnsiString bcc;
    AnsiString tipoaccount;
    AnsiString nomecontatto;
    AnsiString destinatario;
    AnsiString deleteattach;
    // The case-file link.
    AnsiString iddb;
    AnsiString idpra;
    AnsiString idlq;
    AnsiString openposition;
    AnsiString parenthwnd;
    // The recipient of a "mailto:" link, decoded.
    AnsiString mailto;

    // "/eml:": the file to show (UTF-8).
    std::string EmlPath;
    // The start attachments: SourcePath is the file (UTF-8), FileName the name shown
    // (Windows-1252). DeleteAfterUse marks files the sender handed over to be deleted.
    TAttachList Attachments;
    // What the user must see before the request is carried out, in the order of the arguments.
    std::vector<TStartPrompt> Prompts;
};

// Reads the command line (the program's arguments without argv[0]); only the first argument
// counts. Missing attachment files are left out with a notice ("Attachment non trovato: " and the
// path); "/mailurl:" attachments wait in Prompts for the user's Yes (No preselected).
[[nodiscard]] TStartRequest ParseStartArguments(const std::vector<std::string>& args);

// The user's answer to `prompt` of `request`: a Yes to a question attaches its file.
void AnswerStartPrompt(TStartRequest& request, const TStartPrompt& prompt, MsgBoxAnswer answer);

// Takes the pair `key` (lower case, with its "=") out of `rest` and adds its value to `target`;
// a key counts only at the start of `rest` or right after an "&". Returns false when `rest` is
// exhausted afterwards; `found` is set when the key was there. Values are decoded; for
// "attach_path=" the file is added to the request's attachments (marked `deleteAfterUse`), or to
// its prompts where `request.Source` wants the user's Yes first, and `target` is emptied.
bool ParseMailtoParam(std::string_view key, AnsiString& target, std::string& rest, bool deleteAfterUse,
                      bool& found, TStartRequest& request);

// Appends a start attachment: `path` (UTF-8), the name shown (the path's file name when empty,
// Windows-1252), the file's size (0 when it cannot be read), part index -1 and the delete mark.
void AddStartAttachment(TStartRequest& request, const std::string& path, const AnsiString& displayName,
                        bool deleteAfterUse);

// Deletes the attachments marked for deletion after use, but only files inside `tempFolder`
// (the program's private temporary folder): a start request can name any file, and only copies
// handed over there are ours to delete. Returns how many files were deleted.
int DeleteStartAttachments(const TStartRequest& request, const std::filesystem::path& tempFolder);
// The same for any attachment list (the files lent to a new message's editor).
int DeleteTempAttachments(const TAttachList& attachments, const std::filesystem::path& tempFolder);

} // namespace orv::mainwin

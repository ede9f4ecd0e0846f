#pragma once

#include <cstdint>

class TBXPrintDialog;
class TMySQLClient;
struct TBFSMsg;

namespace orv::htmledit {
class HtmlEditControl;
}

// Prints an e-mail as the job "Orvanto - E-mail": the header block of the message (date, sender,
// recipients, subject, attachments, folders of `folderID` or of the stored message) above the body
// that `control` shows, laid out by `printControl` (a hidden control of the caller's, remote content
// blocked), after `dialog` (PrintDialogFor): the chosen queue becomes the process's current
// printer, or "print to file" writes the PDF there. Cancelling prints nothing: false. A document
// that does not load in time, a PDF that cannot be made and a job the queue refuses raise EOrvanto
// with an Italian text, and nothing is printed. `printControl` is hidden afterwards.
bool PrintEMail(TMySQLClient* conn, const TBFSMsg& msg, std::int32_t folderID, orv::htmledit::HtmlEditControl& control,
                orv::htmledit::HtmlEditControl& printControl, TBXPrintDialog& dialog);

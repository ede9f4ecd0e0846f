#pragma once

// The block of header lines put above a message body when it is printed or forwarded: date,
// sender, recipients, subject, attachments and the folders the message is filed in, as an HTML
// table between two rules.

#include "Errors.h"

#include <cstdint>

class TMySQLClient;
struct TBFSMsg;

// One line of the block: label and value in Arial, "<" and ">" of both written as entities so
// that an address such as "Rossi <rossi@example.it>" shows as text. Ends with CR LF.
[[nodiscard]] AnsiString HeaderTableRow(const AnsiString& label, const AnsiString& value);

// "<BODY>", the block, then `body` and "</BODY>". For a stored message (ID above 0) its folder
// and virtual folders are read from the database, its folder replacing `folderID`; else
// `folderID` names the folder (below 1: none). The date is DTCreato, else DTRxTx, else the
// database server's clock.
[[nodiscard]] AnsiString BuildMailHeaderHTML(TMySQLClient* conn, const TBFSMsg& msg, std::int32_t folderID,
                                             const AnsiString& body);

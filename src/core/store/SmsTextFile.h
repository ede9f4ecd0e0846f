#pragma once

#include <filesystem>

struct TBFSMsg;

// Writes an SMS as a text file, creating or replacing it, in its stored 8-bit form with CR LF line
// ends: "Data:    ", "Da:      " (the sender's name, else the number), "A:       ", "Oggetto: ",
// "Flash:   Sì" or "Flash:   No", an empty line, then the text (TextBody). True; raises EOrvanto when
// the file cannot be written.
bool SaveSMSToTextFile(const TBFSMsg& msg, const std::filesystem::path& file);

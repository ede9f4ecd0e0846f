#pragma once

#include "AnsiString.h"

struct TBFSMsg;

// Prints an SMS on the current printer as the job "Orvanto - SMS": date, sender (name, else
// number), recipient, subject and flash flag between two rules, then the text, in Arial 12 inside
// the letter margins, over as many pages as the text needs. Every value is printed as the text it
// is. With an OutputFile the document is written there as PDF instead. Returns 1; printing failures
// raise EOrvanto (unknown printer, refused job).
int PrintSMS(const TBFSMsg& msg, const AnsiString& OutputFile = {});

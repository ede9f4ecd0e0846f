#pragma once

// The printer parameters of a routing rule, an account or the spooler of a workstation: which
// queue, how many copies, landscape, paper, tray and duplex. They travel as key=value lines in
// database rows (CodaFax.ParamsStampante, routing rules, account rows) and in OVSpooler.ini.

#include "Errors.h"

#include <filesystem>
#include <string_view>

struct TParamsStampante {
    // The print queue; empty when no printer is chosen.
    AnsiString NomeStampante;
    // At least 1 and at most MaxNumCopie.
    int NumCopie = 1;
    // Landscape.
    bool OrientHorz = false;
    // Paper source and paper size as the printing system names them ("tray-1",
    // "iso_a4_210x297mm"); empty for the printer's own default.
    AnsiString Alimentazione;
    AnsiString FormatoFoglio;
    // 0 one-sided, 1 two-sided along the long edge, 2 along the short edge; other values print
    // one-sided.
    int FronteRetro = 0;

    bool operator==(const TParamsStampante&) const = default;
};

// The printer dialog's copies field takes three digits; a damaged row never asks for more.
inline constexpr int MaxNumCopie = 999;

// Reads the parameters from the key=value lines of FileName when it is not empty (a missing or
// unreadable file gives the defaults), else from Text. Any line break separates lines; the key is
// the text before the first "=" and is compared without regard to case; a later line wins;
// unknown keys and lines are ignored. Raises EOrvanto only for a file that is not a regular file or
// is too large to be a settings file.
[[nodiscard]] TParamsStampante StrToParamsStampante(const std::filesystem::path& FileName, std::string_view Text);

// The text form: six lines "key=value" ended by CR LF, OrientHorz "S" or one blank; the empty text
// when no printer is named. Line breaks inside a value become blanks, so that a name can never add
// a line of its own.
[[nodiscard]] AnsiString ParamsStampanteToStr(const TParamsStampante& Params);

// Writes the six keys into section ParametriGenerali of OVSpooler.ini, keeping the file's other
// keys. Raises EOrvanto naming the file when it cannot be written; the file is then as it was.
void SalvaStampanteSpooler(const TParamsStampante& Params);

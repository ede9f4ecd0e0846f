#pragma once

// The search of case files (pratiche) in one Lumaq archive, by case name and number, by party or by
// court docket number, and the display texts of a case row. Texts are Windows-1252 bytes.

#include "Errors.h"
#include "KTTypes.h"

#include <vector>

// One case found. All empty: a case id that the cases table no longer has.
struct TArLumaqPraEle {
    AnsiString PRAID;           // as stored
    AnsiString NumText;         // "12/B/2024", with " (ex ...)" for a former number
    AnsiString Nome;
    AnsiString NumNomeText;     // number " - " name
    AnsiString OggettoText;
    AnsiString DataIni;         // "dd/mm/yyyy", empty for no date
    AnsiString DataFin;
    AnsiString AutoritaText;
    AnsiString ValoreText;
};
using TArLumaqPra = std::vector<TArLumaqPraEle>;

// Widths of the three parts of a case number (PRANUMA, PRANUMB, PRANUMY).
inline constexpr int lumaqNumAWidth = 8;
inline constexpr int lumaqNumBWidth = 4;
inline constexpr int lumaqNumYWidth = 4;

// Searches the archive at ArchivePath (its folder as the archive list gives it). Stato "S":
// historicized cases, else active ones; Apertura "A" open, "F" closed, "T" all. Exactly one search
// runs: by party when AnaNome is given, else by court number when NRG is given, else by case name
// and number. Empty criteria are no criteria; number parts longer than their field match nothing.
// False, with Error, when a table does not open; true otherwise with Found (possibly empty).
// Damaged tables, missing fields or tags and invalid stored dates raise the engine's texts.
[[nodiscard]] bool CercaPratiche(const AnsiString& ArchivePath, const AnsiString& Stato, const AnsiString& Apertura,
                                 AnsiString& Error, TArLumaqPra& Found, const AnsiString& NRG,
                                 const AnsiString& AnaNome, const AnsiString& NumY, const AnsiString& NumB,
                                 const AnsiString& NumA, const AnsiString& PraNome);

// The element of the current row of PRATICHE.
void FillPraticaEle(TKTTable* OGGPRAT, TKTTable* UFFICI, TKTTable* PRATICHE, TArLumaqPraEle& Ele);
// The description of Code in a code table with fields Prefix + "COD" / Prefix + "DES" (tag
// Prefix + "COD"): empty for a blank code, "<code>: non classificato" when the table lacks it.
[[nodiscard]] AnsiString GetCodiceDescr(TKTTable* Table, const AnsiString& Prefix, const AnsiString& Code);
// The former number of the current case: PRANUMAST[/PRANUMBST][/PRANUMYST], trimmed parts.
[[nodiscard]] AnsiString GetPraNumStText(const TKTTable* PRATICHE);

// ---- what the case search dialog decides ------------------------------------------------------------

// Items of the dialog's option groups.
enum class TCaseState { Attive = 0, Storicizzate = 1 };
enum class TCaseOpening { Aperte = 0, Finite = 1, Tutte = 2 };

// The preselected opening option: key ApeFinAll of [ParametriGenerali] in Lumaq's start INI
// (default "T"): "A..." open, "F..." closed (case-sensitive), anything else all.
[[nodiscard]] TCaseOpening ApeFinAllOption(const AnsiString& value);
// The key as the start INI holds it; "T" when the INI does not exist.
[[nodiscard]] AnsiString ReadApeFinAll();
// The Stato and Apertura arguments of CercaPratiche for the chosen options.
[[nodiscard]] AnsiString CaseStateArg(TCaseState state);
[[nodiscard]] AnsiString CaseOpeningArg(TCaseOpening opening);
// The 1-based row of the first case whose id equals PRAID exactly; 1 when none.
[[nodiscard]] int CaseRowToSelect(const TArLumaqPra& cases, const AnsiString& PRAID);
// Whether the current assignment can be removed: the trimmed case id is not empty.
[[nodiscard]] bool CanRemoveAssignment(const AnsiString& currentPRAID);

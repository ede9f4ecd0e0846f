/*
 * Searches the cases of a Lumaq archive and turns each case record into display texts.
 * CercaPratiche takes one of three routes, by person name, by NRG or by the case's own number and
 * name, with conditions queued in the shared SelectConds list and then run over an index tag. The
 * first two routes collect case ids from a linking table and look the cases up afterwards, while
 * the third queries the cases directly. The small functions at the end translate the open/closed
 * and state options and choose the row to select.
 */
#include "LumaqCaseSearch.h"

#include "BXLib.h"
#include "BXQuery.h"
#include "IniFile.h"
#include "KTExpr.h"
#include "KTTable.h"
#include "LumaqLib.h"
#include "TextChars.h"

#include <algorithm>

using orv::chars::Blanks;

namespace {

// Archive fields are padded with spaces: any other byte is data.
constexpr auto searchFieldBlanks = orv::chars::Blanks::Spaces;

// Eight spaces, the width of an xBase date field: this is how a date that was never filled in is
// stored.
constexpr const char* blankDate = "        ";

// Anything other than "S" becomes one space, the stored form of an unset flag, so "A" from
// CaseStateArg selects the records not marked.
AnsiString storicoFlag(const AnsiString& stato)
{
    return stato == "S" ? "S" : " ";
}

// The open-or-closed condition of the links and register entries: their own "closed" flag.
void addFinitaCond(const char* field, const AnsiString& apertura)
{
    // Any value other than "A" or "F", such as "T", adds no condition and so returns both open and
    // closed entries.
    if (apertura == "A")
        AddSelectCond(field, opEqual, AnsiString(" "));
    else if (apertura == "F")
        AddSelectCond(field, opEqual, AnsiString("S"));
}

// A list the query front ends must not leave half-built when a search fails between two adds.
struct SelectCondsReset {
    // The list is shared beyond this search, so conditions left by an exception would restrict the
    // next query as well.
    ~SelectCondsReset() { SelectConds().clear(); }
};

// The case of each id, in order; an id the cases table no longer has gives an empty element.
void fillByIds(TKTTable* oggprat, TKTTable* uffici, TKTTable* pratiche, const TStringList& ids, TArLumaqPra& found)
{
    // If the field is missing the width is 0, so no non-empty id is sought and its element stays
    // empty.
    const int idField = KTFieldNumber(pratiche, "PRAID");
    const int idWidth = idField > 0 ? KTFieldLen(pratiche, idField) : 0;
    for (const AnsiString& id : ids) {
        TArLumaqPraEle ele;
        // The whole stored id is sought: a prefix of a longer id is another case.
        if (static_cast<int>(id.size()) <= idWidth && SeekTag(pratiche, "PRAID", LJust(id, idWidth)))
            FillPraticaEle(oggprat, uffici, pratiche, ele);
        found.push_back(std::move(ele));
    }
}

// Keeps ids in the order first met and drops blanks and repeats, so a case linked to two matching
// persons is listed once.
void collectId(TStringList& ids, const AnsiString& stored)
{
    const AnsiString id = orv::chars::trim(stored, searchFieldBlanks);
    if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
}

TKTTable* openTable(TKTDatabase* db, const AnsiString& dataFolder, const char* name, AnsiString& error)
{
    return OpenLQTable(db, dataFolder + name, error);
}

} // namespace

AnsiString GetPraNumStText(const TKTTable* PRATICHE)
{
    return JoinPraNumFields(PRATICHE, "PRANUMAST", {"PRANUMBST", "PRANUMYST"});
}

// The prefix builds both names: "OGP" seeks the tag OGPCOD and reads the field OGPDES. A blank
// code gives an empty text, while an unknown code "12" gives "12: non classificato", so it stays
// visible. The seek moves Table to another record.
AnsiString GetCodiceDescr(TKTTable* Table, const AnsiString& Prefix, const AnsiString& Code)
{
    if (orv::chars::isBlankText(Code, searchFieldBlanks))
        return {};
    if (SeekTag(Table, Prefix + "COD", Code))
        return KTFieldStrTrim(Table, Prefix + "DES");
    return orv::chars::trim(Code, searchFieldBlanks) + ": non classificato";
}

// Reads the current record of PRATICHE, so the caller must have positioned it; the lookups move
// the OGGPRAT and UFFICI handles but not the case.
void FillPraticaEle(TKTTable* OGGPRAT, TKTTable* UFFICI, TKTTable* PRATICHE, TArLumaqPraEle& Ele)
{
    Ele.PRAID = KTFieldStr(PRATICHE, "PRAID");
    Ele.NumText = GetPraNumText(PRATICHE);
    if (const AnsiString former = GetPraNumStText(PRATICHE); !former.empty())
        Ele.NumText += " (ex " + former + ")";
    Ele.Nome = KTFieldStrTrim(PRATICHE, "PRANOME");
    Ele.NumNomeText = GetPraticaRecText(PRATICHE);

    const AnsiString code = GetCodiceDescr(OGGPRAT, "OGP", KTFieldStr(PRATICHE, "PRAOGG"));
    AnsiString free;
    // The memo's line breaks are flattened for a one-line display: CR becomes a space and the LF
    // after it is dropped, so "a" CR LF "b" reads "a b".
    for (const char c : KTTrimBoth(KTMemoStr(PRATICHE, "PRAOGGLIB"))) {
        if (c == '\r')
            free += ' ';
        else if (c != '\n')
            free += c;
    }
    // The separator appears only when both parts exist; with one part empty the sum is simply the
    // other.
    Ele.OggettoText = !code.empty() && !free.empty() ? code + " - " + free : code + free;

    Ele.DataIni = DBFDateToText(KTFieldStr(PRATICHE, "PRADATINI"));
    Ele.DataFin = DBFDateToText(KTFieldStr(PRATICHE, "PRADATFIN"));

    const AnsiString authority = GetCodiceDescr(UFFICI, "UFF", KTFieldStr(PRATICHE, "PRAAUTGIUD"));
    const AnsiString place = KTFieldStrTrim(PRATICHE, "PRAFORO");
    Ele.AutoritaText = !authority.empty() || !place.empty() ? authority + " di " + place : AnsiString();

    const AnsiString important = KTFieldStr(PRATICHE, "PRAVALII");
    Ele.ValoreText = AmountText(KTFieldStr(PRATICHE, "PRAVALV"), important.substr(0, 1), AmountStyle::Short,
                                KTFieldCurr(PRATICHE, "PRAVAL"));
}

// The first criterion present decides the route: a person name makes NRG, number and case name
// irrelevant, and an NRG does the same to the last two. A table that cannot be opened returns
// false with Error set, whereas a search that finds nothing returns true with Found empty. Some
// failures, such as an empty PARMSGEN, are thrown instead.
bool CercaPratiche(const AnsiString& ArchivePath, const AnsiString& Stato, const AnsiString& Apertura,
                   AnsiString& Error, TArLumaqPra& Found, const AnsiString& NRG, const AnsiString& AnaNome,
                   const AnsiString& NumY, const AnsiString& NumB, const AnsiString& NumA, const AnsiString& PraNome)
{
    Found.clear();
    Error.clear();
    AnsiString dataFolder;
    TLQDatabase db = OpenArchivioDati(ArchivePath, dataFolder, Error);
    if (!db)
        return false;
    TKTTable* oggprat = openTable(db.get(), dataFolder, "OGGPRAT", Error);
    // Each table is opened only if the one before it was, so Error keeps the message of the first
    // failure and one test of the last pointer covers them all.
    TKTTable* uffici = oggprat ? openTable(db.get(), dataFolder, "UFFICI", Error) : nullptr;
    TKTTable* pratiche = uffici ? openTable(db.get(), dataFolder, "PRATICHE", Error) : nullptr;
    if (!pratiche)
        return false;
    // Declared before the first condition is added, so it clears the list on every way out,
    // exceptions included.
    const SelectCondsReset reset;
    // Found stays empty when the search fails half-way.
    TArLumaqPra result;
    const AnsiString storico = storicoFlag(Stato);
    std::vector<std::int32_t> recnos;

    if (!orv::chars::isBlankText(AnaNome, searchFieldBlanks)) {
        TKTTable* anagraf = openTable(db.get(), dataFolder, "ANAGRAF", Error);
        TKTTable* anagprat = anagraf ? openTable(db.get(), dataFolder, "ANAGPRAT", Error) : nullptr;
        if (!anagprat)
            return false;
        // An archive may lack the ANPSTAN tag; the query then runs on ANPIDANA. The conditions
        // added below are the same for both.
        AnsiString linkTag = "ANPSTAN";
        try {
            SelectTag(anagprat, linkTag);
        } catch (const EOrvanto&) {
            linkTag = "ANPIDANA";
        }
        // The matching persons are listed completely first, because the loop then queues
        // conditions for a second query on the links.
        AddSelectCond("ANANOME", opContains, AnaNome);
        std::vector<std::int32_t> persons;
        RunQueryDBF(anagraf, "ANANOME", persons);
        TStringList ids;
        for (const std::int32_t person : persons) {
            KTGo(anagraf, person);
            // The conditions are queued afresh for each person, since ANPIDANA must equal that
            // person's id; those of the previous person must not remain in the list.
            AddSelectCond("ANPSTORICO", opEqual, storico);
            AddSelectCond("ANPIDANA", opEqual, KTFieldStr(anagraf, "ANAID"));
            addFinitaCond("ANPFINITA", Apertura);
            RunQueryDBF(anagprat, linkTag, recnos);
            for (const std::int32_t link : recnos) {
                KTGo(anagprat, link);
                collectId(ids, KTFieldStr(anagprat, "ANPIDPRA"));
            }
        }
        fillByIds(oggprat, uffici, pratiche, ids, result);
        Found = std::move(result);
        return true;
    }

    if (!orv::chars::isBlankText(NRG, searchFieldBlanks)) {
        TKTTable* parm = openTable(db.get(), dataFolder, "PARMSGEN", Error);
        TKTTable* register_ = parm ? openTable(db.get(), dataFolder, "VCRCPRAT", Error) : nullptr;
        if (!register_)
            return false;
        // The NRG search needs a value from the first PARMSGEN record, so an empty table cannot
        // give a meaningful answer and is reported instead of returning no cases.
        if (KTRecCount(parm) < 1)
            throw EOrvanto("I parametri generali dell'archivio di Lumaq (tabella PARMSGEN) sono vuoti: "
                           "impossibile cercare per NRG.");
        KTGo(parm, 1);
        AddSelectCond("VRPSTORICO", opEqual, storico);
        // Restricts the register to the entry type configured in the archive, so the same text
        // under another type does not match.
        AddSelectCond("VRPVOCERIC", opEqual, KTFieldStr(parm, "PRMVRCNRG"));
        AddSelectCond("VRPDES", opEqual, NRG);
        addFinitaCond("VRPFINITA", Apertura);
        RunQueryDBF(register_, "VRPSTDES", recnos);
        TStringList ids;
        for (const std::int32_t entry : recnos) {
            KTGo(register_, entry);
            collectId(ids, KTFieldStr(register_, "VRPIDPRA"));
        }
        fillByIds(oggprat, uffici, pratiche, ids, result);
        Found = std::move(result);
        return true;
    }

    // A typed part longer than its field would shift the key parts after it: it matches nothing.
    if (NumA.size() > lumaqNumAWidth || NumB.size() > lumaqNumBWidth || NumY.size() > lumaqNumYWidth)
        return true;
    AddSelectCond("PRASTORICO", opEqual, storico);
    // On the cases table, open or closed is decided by the end date, blank or filled, not by a
    // flag as in addFinitaCond.
    if (Apertura == "A")
        AddSelectCondData("PRADATFIN", opEqual, AnsiString(blankDate));
    else if (Apertura == "F")
        AddSelectCondData("PRADATFIN", opNotEqual, AnsiString(blankDate));
    if (!PraNome.empty())
        AddSelectCond("PRANOME", opContains, PraNome);
    // Number parts are padded on the left to their field width before the equality test, so a
    // short typed number lines up with the stored one.
    if (!NumA.empty())
        AddSelectCond("PRANUMA", opEqual, RJust(NumA, lumaqNumAWidth));
    if (!NumB.empty())
        AddSelectCond("PRANUMB", opEqual, RJust(NumB, lumaqNumBWidth));
    if (!NumY.empty())
        AddSelectCond("PRANUMY", opEqual, RJust(NumY, lumaqNumYWidth));
    // Picks the tag for the most useful criterion given: name, then number, then year. NumB alone,
    // or no criterion at all, falls back to PRANOME, and the queued conditions still select the
    // records.
    const char* tag = !PraNome.empty() ? "PRANOME" : !NumA.empty() ? "PRANUMAB" : !NumY.empty() ? "PRANUMYAB" : "PRANOME";
    RunQueryDBF(pratiche, tag, recnos);
    for (const std::int32_t recNo : recnos) {
        KTGo(pratiche, recNo);
        TArLumaqPraEle ele;
        FillPraticaEle(oggprat, uffici, pratiche, ele);
        result.push_back(std::move(ele));
    }
    Found = std::move(result);
    return true;
}

// Only the first character counts, and case matters: "A" and "Aperte" are the same, while "a" or
// an empty value means all cases.
TCaseOpening ApeFinAllOption(const AnsiString& value)
{
    if (value.starts_with('A'))
        return TCaseOpening::Aperte;
    if (value.starts_with('F'))
        return TCaseOpening::Finite;
    return TCaseOpening::Tutte;
}

AnsiString ReadApeFinAll()
{
    const std::filesystem::path ini = GetLQStartIni();
    // With an error code exists() does not throw; a path that cannot be checked counts as missing
    // and gives the default "T".
    std::error_code ec;
    if (!std::filesystem::exists(ini, ec))
        return "T";
    try {
        return IniFile(ini).ReadString("ParametriGenerali", "ApeFinAll", "T");
    } catch (const EOrvanto&) {
        // Only a preselection: an INI that cannot be read leaves the default.
        return "T";
    }
}

AnsiString CaseStateArg(TCaseState state)
{
    return state == TCaseState::Storicizzate ? "S" : "A";
}

AnsiString CaseOpeningArg(TCaseOpening opening)
{
    switch (opening) {
    case TCaseOpening::Finite: return "F";
    case TCaseOpening::Tutte: return "T";
    // Leaves the switch for the shared return, so a value outside the enumeration would also give
    // "A".
    case TCaseOpening::Aperte: break;
    }
    return "A";
}

// Rows are 1-based: a match at index 2 gives 3. If the id is absent, or the list is empty, the
// answer is 1, so callers must check for an empty list themselves.
int CaseRowToSelect(const TArLumaqPra& cases, const AnsiString& PRAID)
{
    const auto at = std::find_if(cases.begin(), cases.end(), [&](const TArLumaqPraEle& e) { return e.PRAID == PRAID; });
    return at == cases.end() ? 1 : static_cast<int>(at - cases.begin()) + 1;
}

bool CanRemoveAssignment(const AnsiString& currentPRAID)
{
    // An id made only of spaces counts as no assignment, because that is how an empty archive
    // field reads.
    return !orv::chars::isBlankText(currentPRAID, searchFieldBlanks);
}

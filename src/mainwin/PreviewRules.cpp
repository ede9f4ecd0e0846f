/*
 * Works out, without widgets, what a message preview shows: its command states, its text lines,
 * the page list of a fax and the account an answer goes out from. Command states are gathered on a
 * board in ordered steps, where a later step overrides an earlier one, so moving a step can change
 * the result. The text and size helpers depend on their arguments alone. The account lookups at
 * the end query the database and give 0 when there is no account table, connection or folder to
 * work with.
 */
#include "PreviewRules.h"

#include "DateTime.h"
#include "FaxDocs.h"
#include "FaxNumbers.h"
#include "FolderTree.h"
#include "Folders.h"
#include "ItalianDates.h"
#include "MessageRow.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"
#include "SqlLiterals.h"

#include <cmath>
#include <initializer_list>
#include <map>
#include <string>

namespace orv::mainwin {

namespace {

// The states as they come out of the steps, one per item, in the order the items were first met;
// later steps change what earlier ones set.
class StateBoard {
public:
    // An empty optional leaves that property as it was, so a step can change visibility without
    // touching enabling, and the other way round.
    void set(std::initializer_list<const char*> items, std::optional<bool> visible, std::optional<bool> enabled)
    {
        for (const char* item : items) {
            // The size before the push is the position the new state is about to get; for an item
            // already known, try_emplace ignores it and hands back the old position.
            auto [it, added] = m_index.try_emplace(item, m_states.size());
            if (added)
                m_states.push_back({item, std::nullopt, std::nullopt});
            TItemState& s = m_states[it->second];
            if (visible)
                s.Visible = visible;
            if (enabled)
                s.Enabled = enabled;
        }
    }
    void take(const std::vector<TItemState>& states)
    {
        for (const TItemState& s : states)
            set({s.Item}, s.Visible, s.Enabled);
    }
    // An item is visible unless a step hid it.
    [[nodiscard]] bool visible(const char* item) const
    {
        const auto it = m_index.find(item);
        return it == m_index.end() || m_states[it->second].Visible.value_or(true);
    }
    [[nodiscard]] std::optional<bool> enabled(const char* item) const
    {
        const auto it = m_index.find(item);
        return it == m_index.end() ? std::nullopt : m_states[it->second].Enabled;
    }
    // Enables or disables those of `items` that are visible.
    void enableVisible(std::initializer_list<const char*> items, bool enabled)
    {
        for (const char* item : items)
            if (visible(item))
                set({item}, std::nullopt, enabled);
    }
    // Moving the list out leaves m_index with positions that are gone, so the board is finished
    // after this call; the && admits only an expiring board.
    [[nodiscard]] std::vector<TItemState> states() && { return std::move(m_states); }

private:
    std::vector<TItemState> m_states;
    // Item name to position in m_states. Positions stay valid because states are only appended;
    // std::less<> lets find() take a const char* without building a string.
    std::map<std::string, std::size_t, std::less<>> m_index;
};

constexpr std::initializer_list<const char*> faxItems = {
    "mnvcMsgReinviaFaxAuto", "mnvcMsgReinviaFax",    "mnvcMsgInoltraFax",    "mnvcMsgInoltraFaxByEMail",
    "mnvcMsgStampaRappFax",  "mnvcMsgSetFaxSender", "mnvcMsgSetFaxSubject",
};
constexpr std::initializer_list<const char*> smsItems = {
    "mnvcMsgNewSMSFromBozza", "mnvcMsgRispondiSMS",       "mnvcMsgReinviaSMSAuto", "mnvcMsgReinviaSMS",
    "mnvcMsgInoltraSMS",      "mnvcMsgInoltraSMSByEMail", "mnvcMsgSetSMSSender",
};
constexpr std::initializer_list<const char*> previewViewItems = {
    "mnvcViewZoom",        "mnvcViewRotate180", "mnvcViewRotate180All", "mnvcViewRotate90",
    "mnvcViewRotate90All", "mnvcViewRotate270", "mnvcViewRotate270All",
};
constexpr std::initializer_list<const char*> previewViewButtons = {"btViewZoomIn", "btViewZoomOut", "btViewRotate180"};
constexpr std::initializer_list<const char*> previewReplyItems = {"mnvcMsgRispondi", "mnvcMsgRispondiATutti",
                                                                  "mnvcMsgInoltra", "mnvcMsgInoltraEMailAsAttach"};
// The commands that act on a message outside any draft.
constexpr std::initializer_list<const char*> routeItems = {"mnvcMsgInstradaSposta", "mnvcMsgInstradaCopia",
                                                           "mnvcMsgAddToRubrica", "mnvcMsgAddInstrada"};

bool roundsToDay(std::int32_t day)
{
    // Days of years 1-9999 only: anything else is a damaged row, shown as no window.
    constexpr std::int32_t lastDay = 3'652'059;   // 31-12-9999
    return day >= 1 && day <= lastDay;
}

bool validTime(std::int32_t msecs)
{
    return msecs >= 0 && msecs < 86'400'000;
}

AnsiString dayText(std::int32_t day, std::int32_t msecs, const char* pattern)
{
    return orv::itdate::FormatDateTime(pattern, orv::fax::DayAndTimeToDateTime({day, msecs}));
}

int roundHalfEven(double v)
{
    return static_cast<int>(std::nearbyint(v));   // the default rounding mode goes to the even neighbour
}

} // namespace

std::vector<TItemState> PreviewCommandStates(const TPreviewCommandInput& in)
{
    StateBoard b;
    // For a row that may not be read or a message that is gone, these states are the whole answer:
    // not even the node's are added.
    b.take(MsgRowCommandStates(in.ReadDenied, in.OpenerInstalled, in.LumaqActive));
    if (in.ReadDenied || in.MsgTipo == '\0')
        return std::move(b).states();

    // Every kind's own commands go first; the row's kind shows its own again.
    b.set(faxItems, false, std::nullopt);
    b.set(smsItems, false, std::nullopt);
    b.set({"mnvcMsgNewEMailFromBozza"}, false, std::nullopt);
    b.set(previewViewItems, false, std::nullopt);
    b.set(previewViewButtons, std::nullopt, false);

    const char kind = in.MsgTipo;
    b.set(previewReplyItems, std::nullopt, kind == 'P');
    b.set({"mnvcMsgScanVirus"}, std::nullopt, kind == 'P');
    if (kind == 'P')
        b.set({"mnvcMsgNewEMailFromBozza"}, true, std::nullopt);
    if (kind == 'F') {
        b.set(previewViewItems, true, std::nullopt);
        b.set(previewViewButtons, std::nullopt, true);
        b.set({"mnvcMsgReinviaFaxAuto", "mnvcMsgReinviaFax", "mnvcMsgInoltraFax", "mnvcMsgInoltraFaxByEMail",
               "mnvcMsgSetFaxSubject"},
              true, true);
        // Both stay in sight on every fax, usable only where they apply.
        const bool report = in.RecvdSent == 'S' || in.RecvdSent == 'F' || in.RecvdSent == 'R';
        b.set({"mnvcMsgStampaRappFax"}, true, report);
        b.set({"mnvcMsgSetFaxSender"}, true, in.RecvdSent == 'R');
        // Disabled just for a single selected row with window kind 0; with three rows selected it
        // stays enabled whatever the current row's window kind is.
        b.set({"mnvcMsgReinviaFaxAutoByTTS"}, std::nullopt, !(in.SelectedRows == 1 && in.TipoJobTTS == 0));
    }
    if (kind == 'S') {
        b.set({"mnvcMsgNewSMSFromBozza", "mnvcMsgRispondiSMS", "mnvcMsgReinviaSMSAuto", "mnvcMsgReinviaSMS",
               "mnvcMsgInoltraSMS", "mnvcMsgInoltraSMSByEMail"},
              true, true);
        b.set({"mnvcMsgSetSMSSender"}, true, in.RecvdSent == 'R');
    }

    b.set(routeItems, std::nullopt, true);
    b.set({"mnvcMsgSetVirtualFolders"}, std::nullopt, true);

    if (in.RightsInForce && in.NodeKind != NodeKindCase) {
        // Rights only withdraw this command: with Read granted the fax step's value stands, so a
        // fax with RecvdSent ' ' stays disabled. On other kinds it is hidden and left alone.
        if (!in.Read)
            b.enableVisible({"mnvcMsgStampaRappFax"}, false);
        if (in.Modify) {
            b.set({"mnvcMsgSpostaIn"}, std::nullopt, true);
        } else {
            b.set({"mnvcMsgSpostaIn", "mnvcMsgAddInstrada"}, std::nullopt, false);
            b.enableVisible({"mnvcMsgSetFaxSender", "mnvcMsgSetFaxSubject"}, false);
        }
        b.set({"mnvcMsgCopiaIn", "mnvcMsgInstradaCopia"}, std::nullopt, in.Read);
        // Follows the move command, so it has to come after the branch above, which sets that
        // command either way; the fallback of true is not reached.
        b.set({"mnvcMsgInstradaSposta"}, std::nullopt, b.enabled("mnvcMsgSpostaIn").value_or(true));
        b.set({"mnvcMsgElimina", "btMsgElimina"}, std::nullopt, in.Delete && in.HasRecords);
        b.enableVisible({"mnvcMsgReinviaFaxAuto", "mnvcMsgReinviaFax", "mnvcMsgInoltraFax", "mnvcMsgRispondiSMS",
                         "mnvcMsgReinviaSMSAuto", "mnvcMsgReinviaSMS", "mnvcMsgInoltraSMS"},
                        in.OutboxCreate);
        // Only takes away: with a usable account the kind step's value stands, so replies remain
        // disabled on a fax.
        if (in.SendingAccount <= 0 || !in.SendingAccountCreate)
            b.set(previewReplyItems, std::nullopt, false);
    }

    // Runs after the rights so that it outranks them: a draft loses even the routing copy that
    // Read has just enabled.
    if (kind == 'B') {
        b.set({"mnvcMsgNewEMailFromBozza"}, true, true);
        b.set({"mnvcMsgScanVirus"}, std::nullopt, true);
        b.set(routeItems, std::nullopt, false);
    } else if (kind == 'U') {
        b.set({"mnvcMsgNewSMSFromBozza"}, true, true);
        b.set(routeItems, std::nullopt, false);
    }

    // Without the send dialogs the commands that open them stay in sight, disabled.
    if (!in.SendDialogs)
        b.enableVisible({"mnvcMsgReinviaFax", "mnvcMsgInoltraFax", "mnvcMsgRispondiSMS", "mnvcMsgReinviaSMS",
                         "mnvcMsgInoltraSMS", "mnvcMsgNewSMSFromBozza"},
                        false);

    // Comes last, so whatever the node sets overrides the row, kind, rights and draft steps.
    b.take(MsgNodeCommandStates(in.NodeKind));
    return std::move(b).states();
}

AnsiString PreviewToText(std::string_view to)
{
    constexpr std::size_t shown = 1000;
    if (to.size() <= shown)
        return AnsiString(to);
    return AnsiString(to.substr(0, shown)) + " ....";
}

// With 3 pages, 1 cover page, documents of 2 pages and the subject "Offerta" the result is "fax di
// 3 pagine + 1 di copertina + 2 di allegati - Offerta". hasDocuments is separate from the count,
// so documents with 0 pages still show as "+ 0 di allegati".
AnsiString FaxPreviewSubject(int pages, int coverPages, bool hasDocuments, int documentPages, std::string_view subject)
{
    AnsiString text = "fax di " + std::to_string(pages) + (pages == 1 ? " pagina" : " pagine");
    if (coverPages > 0)
        text += " + " + std::to_string(coverPages) + " di copertina";
    if (hasDocuments)
        text += " + " + std::to_string(documentPages) + " di allegati";
    if (!subject.empty())
        text += " - " + AnsiString(subject);
    return text;
}

AnsiString FaxJobStatusLine(char jobStatus, int totDials)
{
    if (jobStatus == '\0' || jobStatus == ' ' || jobStatus == 'D' || jobStatus == 'F')
        return {};
    // totDials counts the attempts already made, so the running one is the next: 2 gives
    // "tentativo n° 3".
    if (jobStatus == 'R')
        return JobStateText('R') + "  (tentativo n° " + std::to_string(totDials + 1) + ")";
    AnsiString text = JobStateText(jobStatus);
    if (totDials > 0)
        text += " - " + (totDials == 1 ? AnsiString("fatto 1 tentativo") : "fatti " + std::to_string(totDials) + " tentativi");
    return text;
}

// `tipo` decides how the four values are read. Kind 1 pairs a day and a time for the start (tts1,
// tts2) and the end (tts3, tts4). Kind 2 has two times of day (tts1, tts2) and an optional range
// of days (tts3, tts4), where tts3 below 1 means every day. A used value out of range blanks the
// whole text rather than showing half a window.
AnsiString FaxSendWindowText(std::int32_t tipo, std::int32_t tts1, std::int32_t tts2, std::int32_t tts3,
                             std::int32_t tts4)
{
    if (tipo == 1 && tts3 > 0) {
        if (!roundsToDay(tts1) || !roundsToDay(tts3) || !validTime(tts2) || !validTime(tts4))
            return {};
        return "dal " + dayText(tts1, tts2, "dd-mm-yyyy hh:nn") + " al " + dayText(tts3, tts4, "dd-mm-yyyy hh:nn");
    }
    if (tipo == 2) {
        if (!validTime(tts1) || !validTime(tts2))
            return {};
        AnsiString text = "dalle " + FormatTimeOfDay(tts1) + " alle " + FormatTimeOfDay(tts2);
        if (tts3 < 1)
            return text + " (tutti i giorni)";
        if (!roundsToDay(tts3) || !roundsToDay(tts4))
            return {};
        return text + " (dal " + dayText(tts3, 0, "dd-mm-yyyy") + " al " + dayText(tts4, 0, "dd-mm-yyyy") + ")";
    }
    return {};
}

std::vector<AnsiString> FaxPageCaptions(int coverPages, int pages)
{
    std::vector<AnsiString> captions;
    for (int c = 1; c <= coverPages; ++c)
        captions.push_back(coverPages == 1 ? AnsiString("Copertina") : "Copertina " + std::to_string(c));
    for (int p = 1; p <= pages; ++p)
        captions.push_back("Pagina " + std::to_string(p));
    return captions;
}

TThumbSize FaxThumbnailSize(int itemWidth, int itemHeight, int renderedWidth, int renderedHeight, double aspect)
{
    TThumbSize size;
    // Multiplying before dividing keeps the halves exact: a width of 110 gives 93.5 and so 94, 130
    // gives 110.5 and so 110.
    size.Width = roundHalfEven(itemWidth * 85 / 100.0);
    // A rendered width of 0 would divide by zero, so the aspect alone shapes the thumbnail then. A
    // page rendered at 1700 x 2200 with aspect 1 and a thumbnail width of 85 gets a height of 110.
    const double height = renderedWidth == 0
                              ? size.Width * aspect
                              : static_cast<double>(renderedHeight) * size.Width * aspect / renderedWidth;
    // Just the height is capped; the width stays, so a capped thumbnail loses the page's
    // proportions.
    size.Height = std::min(roundHalfEven(height), itemHeight);
    return size;
}

// Doubling both sides lets half the divisor be added in whole numbers: for a width of 100, (32800
// + 116) / 232 gives 141. The 64-bit product cannot overflow for an int width.
int FaxPageItemHeight(int listWidth)
{
    // MulDiv: rounded, halves away from zero.
    return static_cast<int>((static_cast<std::int64_t>(listWidth) * 164 * 2 + 116) / (116 * 2));
}

namespace {

// Null marks a kind without accounts, drafts included; callers must test for it before joining the
// name into a statement.
const char* accountTable(char kind)
{
    return kind == 'F' ? "IndirizziFax" : kind == 'P' ? "IndirizziEMail" : kind == 'S' ? "IndirizziSMS" : nullptr;
}

} // namespace

std::int32_t DefaultAccountOfFolder(TMySQLClient* conn, char kind, std::int32_t folder)
{
    const char* table = accountTable(kind);
    if (!table || !conn)
        return 0;
    return LookupInteger(conn, "SELECT ID FROM " + AnsiString(table) + " WHERE IDCartella = " + sqlInt(folder) +
                                   " AND Predefinito = 'S'",
                         "ID");
}

std::int32_t GetSendingAccount(TMySQLClient* conn, char kind, std::int32_t msgID, std::int32_t accountID,
                               char selectedKind, std::int32_t selectedAccountFolder, std::int32_t* accountFolder)
{
    // Cleared first, so that each early return below leaves the caller with 0.
    if (accountFolder)
        *accountFolder = 0;
    const char* table = accountTable(kind);
    if (!table || !conn)
        return 0;
    std::int32_t folder = 0;
    // In a virtual folder the selected node's account folder is not used: the message's own folder
    // is looked up and the account folder found from there. Without a message folder, `folder`
    // stays 0 and the search ends below.
    if (selectedKind == FolderKindVirtual) {
        const std::int32_t msgFolder = orv::store::messageFolder(conn, msgID);
        if (msgFolder > 0)
            folder = GetAccountFolder(conn, msgFolder);
    } else {
        folder = selectedAccountFolder;
    }
    if (folder <= 0)
        return 0;
    // Set before the account is chosen, so the caller learns the folder even when it has no
    // default account and the result is 0.
    if (accountFolder)
        *accountFolder = folder;
    const AnsiString t = table;
    // Both the ID and the folder must match: an account of another folder, or one that is gone,
    // finds no row and falls through to the default.
    if (CountRows(conn, "SELECT ID FROM " + t + " WHERE ID = " + sqlInt(accountID) + " AND IDCartella = " +
                            sqlInt(folder)) == 1)
        return accountID;
    return DefaultAccountOfFolder(conn, kind, folder);
}

} // namespace orv::mainwin

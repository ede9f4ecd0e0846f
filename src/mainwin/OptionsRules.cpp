#include "OptionsRules.h"

#include "CurrentUser.h"
#include "EMailTemplates.h"
#include "ItalianDates.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"
#include "TextChars.h"

#include <algorithm>
#include <limits>

namespace orv::options {

namespace {

// A part of an IP address: one to three digits, 0 to 255.
bool validAddressPart(std::string_view part)
{
    if (part.empty() || part.size() > 3)
        return false;
    if (!orv::chars::isDigitsAscii(part))
        return false;
    std::int64_t value = 0;
    return orv::str::toInt64(part, value) && value <= 255;
}

bool flagOf(const TMySQLResult* res, const char* column)
{
    return FieldAsChar(res, column) == 'S';
}

} // namespace

TOpenedHosts RememberHosts(const TParametriLocali& p)
{
    return {p.DatabaseHost, p.ServerAddr, p.ServerURL};
}

std::array<AnsiString, 4> SplitServerAddr(std::string_view addr)
{
    std::array<AnsiString, 4> parts;
    std::size_t at = 0;
    for (std::size_t i = 0; i < parts.size() && at <= addr.size(); ++i) {
        const std::size_t dot = addr.find('.', at);
        parts[i] = AnsiString(addr.substr(at, dot == std::string_view::npos ? addr.size() - at : dot - at));
        if (dot == std::string_view::npos)
            break;
        at = dot + 1;
    }
    return parts;
}

TAddressOutcome ApplyServerAddress(TParametriLocali& p, const TOpenedHosts& opened, const TServerAddressInput& typed)
{
    std::array<AnsiString, 4> parts;
    bool allEmpty = true;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        parts[i] = orv::chars::trim(typed.Parts[i]);
        allEmpty = allEmpty && parts[i].empty();
    }
    const AnsiString url = orv::chars::trim(typed.URL);
    if (allEmpty && url.empty())
        return TAddressOutcome::NothingTyped;

    if (!url.empty()) {
        p.ServerURL = url;
        p.ServerAddr.clear();
        p.MsgServerAddr.clear();
        if (orv::chars::isBlankText(p.MsgServerURL) || p.MsgServerURL == opened.ServerURL)
            p.MsgServerURL = url;
    } else {
        if (!std::all_of(parts.begin(), parts.end(), validAddressPart))
            return TAddressOutcome::Invalid;
        p.ServerURL.clear();
        p.ServerAddr = parts[0] + "." + parts[1] + "." + parts[2] + "." + parts[3];
        p.MsgServerURL.clear();
        if (orv::chars::isBlankText(p.MsgServerAddr) || p.MsgServerAddr == opened.ServerAddr)
            p.MsgServerAddr = p.ServerAddr;
    }
    p.DatabaseHost = !p.ServerAddr.empty() ? p.ServerAddr : p.ServerURL;
    return TAddressOutcome::Applied;
}

AnsiString NumberText(std::int64_t value)
{
    return value > 0 ? std::to_string(value) : AnsiString();
}

std::int32_t NumberFromText(std::string_view text)
{
    const AnsiString trimmed = orv::chars::trim(text);
    if (!orv::chars::isDigitsAscii(trimmed))
        return 0;
    // Digits only, so a value too long for 64 bits is simply too large.
    std::int64_t value = 0;
    if (!orv::str::toInt64(trimmed, value))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

TAutoFetch SplitAutoFetch(std::int32_t minutes)
{
    TAutoFetch out;
    if (minutes <= 0)
        return out;
    if (minutes > 59)
        out.Ore = minutes / 60;
    out.Minuti = minutes % 60;
    return out;
}

std::int32_t JoinAutoFetch(std::int32_t ore, std::int32_t minuti)
{
    const std::int64_t total = std::int64_t{ore} * 60 + minuti;
    return static_cast<std::int32_t>(std::min<std::int64_t>(total, std::numeric_limits<std::int32_t>::max()));
}

int PrefixSMSIndex(char letter) noexcept
{
    switch (letter) {
    case ' ': return 0;
    case 'O': return 1;
    case 'S': return 2;
    default: return -1;
    }
}

char PrefixSMSLetter(int index) noexcept
{
    return index == 1 ? 'O' : index == 2 ? 'S' : ' ';
}

bool LeggiSistemaOptions(TMySQLClient* conn, TSistemaOptions& out)
{
    const auto res = BXMySQLQuery(conn, "SELECT * FROM Sistema", KeepResult::Yes);
    if (!res || res->rowCount() != 1)
        return false;
    TSistemaOptions o;
    o.MaxSizeEMailMsg = FieldAsInteger(res, "MaxSizeEMailMsg");
    o.AutoFetchInterval = FieldAsInteger(res, "AutoFetchInterval");
    o.AlwaysExtEMailTransport = flagOf(res.get(), "AlwaysExtEMailTransport");
    o.DaysServerStoreMsg = FieldAsInteger(res, "DaysServerStoreMsg");
    o.NoPasswdLoginSendFax = flagOf(res.get(), "NoPasswdLoginSendFax");
    o.NoPasswdLoginMailto = flagOf(res.get(), "NoPasswdLoginMailto");
    o.ScanEMailVirus = flagOf(res.get(), "ScanEMailVirus");
    o.SetReadToDeletedMsg = flagOf(res.get(), "SetReadToDeletedMsg");
    SplitCRLines(FieldAsString(res, "FaxPrefissoCentr"), true, o.FaxPrefissi);
    const AnsiString prefix = FieldAsString(res, "PrefixSMSText");
    o.PrefixSMSText = prefix.empty() ? ' ' : prefix[0];
    o.MinAfterMidnightBackup = FieldAsInteger(res, "MinAfterMidnightBackup");
    TDateTime backup = 0;
    if (ParseSqlDateTime(FieldAsString(res, "LastBackupDate"), backup))
        o.LastBackupDate = orv::itdate::FormatDateTime("dd-mm-yyyy", backup);
    out = std::move(o);
    return true;
}

AnsiString AdminOnlyText()
{
    return "Solo l'amministratore può modificare le impostazioni globali.";
}

void RequireAdmin()
{
    // The database account is shared by every user, so the program itself keeps the system-wide
    // options to the administrator.
    if (!CurrUserIsAdmin)
        throw EOrvanto(AdminOnlyText());
}

void SalvaSistemaOptions(TMySQLClient* conn, const TSistemaOptions& o)
{
    RequireAdmin();
    const auto res = BXMySQLQuery(conn, "SELECT * FROM Sistema", KeepResult::Yes);
    if (!res || res->rowCount() == 0)
        throw EOrvanto("Nessuna record nella tabella Sistema: impossibile continuare.");
    const std::int32_t backup = std::min(o.MinAfterMidnightBackup, MaxBackupMinute);
    BXMySQLQuery(conn, "UPDATE Sistema SET MaxSizeEMailMsg = " + sqlInt(o.MaxSizeEMailMsg) +
                           ", AlwaysExtEMailTransport = " + sqlFlag(o.AlwaysExtEMailTransport) +
                           ", DaysServerStoreMsg = " + sqlInt(o.DaysServerStoreMsg) +
                           ", NoPasswdLoginSendFax = " + sqlFlag(o.NoPasswdLoginSendFax) +
                           ", NoPasswdLoginMailto = " + sqlFlag(o.NoPasswdLoginMailto) +
                           ", ScanEMailVirus = " + sqlFlag(o.ScanEMailVirus) +
                           ", SetReadToDeletedMsg = " + sqlFlag(o.SetReadToDeletedMsg) +
                           ", MinAfterMidnightBackup = " + sqlInt(backup) +
                           ", AutoFetchInterval = " + sqlInt(o.AutoFetchInterval) +
                           ", FaxPrefissoCentr = " + sqlText(JoinCRLines(o.FaxPrefissi)) +
                           ", PrefixSMSText = " + sqlLetter(o.PrefixSMSText));
}

const char* SistemaTemplateColumn(TSistemaTemplate which) noexcept
{
    return which == TSistemaTemplate::DDT ? "TemplateDDT" : "TemplateFattura";
}

int SistemaTemplateEditKind(TSistemaTemplate which) noexcept
{
    return which == TSistemaTemplate::DDT ? 8 : 9;
}

AnsiString LeggiSistemaTemplate(TMySQLClient* conn, TSistemaTemplate which)
{
    const char* column = SistemaTemplateColumn(which);
    AnsiString text = LookupBytes(conn, std::string("SELECT ") + column + " FROM Sistema", column);
    if (text.empty())
        return orv::templates::TemplateEditorSource("<HTML><BODY><DIV></DIV></BODY></HTML>");
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)
        text += "\r\n";
    return text;
}

void SalvaSistemaTemplate(TMySQLClient* conn, TSistemaTemplate which, const AnsiString& text)
{
    RequireAdmin();
    BXMySQLQuery(conn, std::string("UPDATE Sistema SET ") + SistemaTemplateColumn(which) + " = " + sqlText(text));
}

TPrefixList::TPrefixList(std::vector<AnsiString> items) : m_items(std::move(items))
{
    m_selected = m_items.empty() ? -1 : 0;
}

void TPrefixList::Select(int index) noexcept
{
    m_selected = index >= 0 && static_cast<std::size_t>(index) < m_items.size() ? index : -1;
}

bool TPrefixList::Add(std::string_view text)
{
    AnsiString entry = orv::chars::trim(text);
    if (entry.empty() || std::find(m_items.begin(), m_items.end(), entry) != m_items.end())
        return false;
    m_items.push_back(std::move(entry));
    m_selected = static_cast<int>(m_items.size()) - 1;
    return true;
}

void TPrefixList::Remove()
{
    if (m_selected < 0)
        return;
    m_items.erase(m_items.begin() + m_selected);
    if (m_items.empty())
        m_selected = -1;
    else if (static_cast<std::size_t>(m_selected) >= m_items.size())
        m_selected = static_cast<int>(m_items.size()) - 1;
}

void TPrefixList::MoveUp()
{
    if (m_items.size() < 2 || m_selected < 1)
        return;
    std::swap(m_items[static_cast<std::size_t>(m_selected)], m_items[static_cast<std::size_t>(m_selected) - 1]);
    --m_selected;
}

void TPrefixList::MoveDown()
{
    if (m_items.size() < 2 || m_selected < 0 || static_cast<std::size_t>(m_selected) + 1 >= m_items.size())
        return;
    std::swap(m_items[static_cast<std::size_t>(m_selected)], m_items[static_cast<std::size_t>(m_selected) + 1]);
    ++m_selected;
}

AnsiString ServerDateTimeText(TDateTime date, TDateTime time)
{
    return orv::itdate::FormatDateTime("yyyy-mm-dd", date) + " " + orv::itdate::FormatDateTime("hh:nn:ss", time);
}

TStartYearCheck CheckStartYear(std::string_view text, int currentYear, int& year)
{
    year = 0;
    const AnsiString trimmed = orv::chars::trim(text);
    if (trimmed.empty())
        return TStartYearCheck::Accepted;
    std::int64_t value = 0;
    if (!orv::str::toInt64(trimmed, value) || value < 2000 || value > 9999)
        return TStartYearCheck::Invalid;
    year = static_cast<int>(value);
    return value > currentYear ? TStartYearCheck::AfterCurrentYear : TStartYearCheck::Accepted;
}

} // namespace orv::options

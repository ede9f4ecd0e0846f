/*
 * Turns the editor's settings, mode and message data into plain values that describe its window: a
 * stored layout string, captions, the visibility of rows, toolbars and menu items, the charset
 * list, and attributes read from a BODY tag. A layout string is parsed into a layout, which
 * DescribeEditorView takes as its starting point and then overrides by start mode, template,
 * draft, plain text and SMS. Those functions work only on their arguments; the one value that
 * changes between calls is the start mode kept for the process.
 */
#include "EditorView.h"

#include "Charsets.h"
#include "EditorHtml.h"
#include "TextChars.h"

#include <charconv>

namespace {

// The settings reader of the old program took the value into a buffer of this size.
constexpr std::size_t LayoutValueBytes = 256;
// Height or "MAX", width, two toolbar flags, then one flag for each row from index 4 on. Reader
// and writer both depend on this order, so adding a row changes the count and makes strings stored
// earlier fall back to the defaults.
constexpr std::size_t LayoutItems = 11;
constexpr std::size_t SubjectCaptionChars = 200;

// Empty items are kept, so positions stay fixed: "a,,b" gives three items and an empty text gives
// one empty item. The views point into the given text, which must outlive them.
std::vector<std::string_view> splitCommas(std::string_view text)
{
    std::vector<std::string_view> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            return items;
        start = comma + 1;
    }
}

// The number an item reads as; nothing for junk.
std::optional<long long> number(std::string_view item)
{
    item = orv::chars::trimBlanks(item);
    long long value = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
    // The whole item must be digits with at most a leading minus: "12x" stops before the end, and
    // a number too large for the type sets the error code. Both count as junk.
    if (ec != std::errc() || end != item.data() + item.size() || item.empty())
        return std::nullopt;
    return value;
}

// A stored size: below 1 (or junk) keeps the design size, beyond the screen is cut to it.
int storedSize(std::string_view item, int screen)
{
    const auto value = number(item);
    // Zero stands for the design size. With a screen of 1080, "3000" gives 1080, "700" stays 700
    // and "0" or "abc" gives 0; a screen size of 0 or less means no limit is applied.
    if (!value || *value < 1)
        return 0;
    return screen > 0 && *value > screen ? screen : static_cast<int>(*value);
}

bool flag(std::string_view item) { return orv::chars::trimBlanks(item) == "1"; }

} // namespace

TEmailEditorLayout ReadEmailEditorLayout(std::optional<std::string_view> value, int screenWidth, int screenHeight)
{
    TEmailEditorLayout layout;
    if (!value)
        return layout;
    const auto items = splitCommas(value->substr(0, LayoutValueBytes - 1));
    // All or nothing: a string with another number of items, including one cut short by the length
    // limit, leaves the default layout instead of being read in part.
    if (items.size() != LayoutItems)
        return layout;
    // When maximized, the height keeps its default, and the width item written as "MAX" is junk as
    // a number and so becomes 0.
    if (orv::chars::sameTextAscii(orv::chars::trimBlanks(items[0]), "MAX"))
        layout.Maximized = true;
    else
        layout.Height = storedSize(items[0], screenHeight);
    layout.Width = storedSize(items[1], screenWidth);
    layout.MainToolBar = flag(items[2]);
    layout.FormatToolBar = flag(items[3]);
    for (std::size_t row = 0; row < RowCount; ++row)
        layout.Rows[row] = flag(items[4 + row]);
    return layout;
}

// The counterpart of ReadEmailEditorLayout, with the items in the same order. A maximized window
// stores no sizes, so the earlier height and width are not kept. A layout of 600 by 800 starts
// "600,800,".
AnsiString WriteEmailEditorLayout(const TEmailEditorLayout& layout)
{
    AnsiString text = layout.Maximized
        ? AnsiString("MAX,MAX,")
        : std::to_string(layout.Height) + "," + std::to_string(layout.Width) + ",";
    const auto bit = [](bool on) { return on ? "1" : "0"; };
    text += bit(layout.MainToolBar);
    text += ",";
    text += bit(layout.FormatToolBar);
    for (std::size_t row = 0; row < RowCount; ++row) {
        text += ",";
        text += bit(layout.Rows[row]);
    }
    return text;
}

// Kind 5 is a draft: a message of type 'B' that is open for writing. Read-only, the same message
// keeps its own edit kind, so it is captioned and laid out as a viewed message.
int EffectiveEditKind(const TEditorMode& mode)
{
    return !mode.ReadOnly && mode.MsgTipo == 'B' ? 5 : mode.EditKind;
}

AnsiString EditorCaption(const TEditorMode& mode)
{
    AnsiString caption;
    if (mode.Viewer())
        caption = "Visualizza messaggio";
    else if (mode.Opened)
        caption = "Modifica messaggio";
    else
        caption = "Nuovo messaggio";
    if (EffectiveEditKind(mode) == 5)
        caption = mode.Opened ? "Modifica bozza" : "Nuova bozza";
    // Later choices win: a template's caption replaces the draft's, which replaced the general
    // one. The SMS suffix comes last so that it is added to whichever was chosen, as in "Nuova
    // bozza SMS".
    switch (mode.TemplateMode) {
    case 7: caption = "Risposta automatica"; break;
    case 8: caption = "Modello ddt"; break;
    case 9: caption = "Modello fattura"; break;
    default: break;
    }
    if (mode.Sms())
        caption += " SMS";
    return caption;
}

AnsiString SubjectCaption(const TEditorMode& mode, std::string_view subject)
{
    // The limit applies to the trimmed subject before the prefix is added, so a caption can be
    // longer than it by the length of "Modifica: ".
    const AnsiString shown = orv::chars::trim(subject).substr(0, SubjectCaptionChars);
    if (mode.Viewer())
        return shown.empty() ? AnsiString("Visualizza messaggio") : shown;
    if (mode.Opened)
        return shown.empty() ? AnsiString("Modifica messaggio") : "Modifica: " + shown;
    return shown.empty() ? AnsiString("Nuovo messaggio") : "Nuovo: " + shown;
}

// The steps run in order and later ones override earlier ones, so moving a block changes the
// result. For example, a template with an HTML body turns the format toolbar on, but the viewer
// and plain-text steps after it turn it off again.
TEditorView DescribeEditorView(const TEditorViewInput& in)
{
    TEditorView v;
    const TEditorMode& mode = in.Mode;
    const int tmpl = mode.TemplateMode;
    const bool viewer = mode.Viewer();

    // The layout, then what the start modes force.
    v.MainToolBarItem = in.Layout.MainToolBar;
    v.FormatToolBarItem = in.Layout.FormatToolBar;
    v.RowItems = in.Layout.Rows;
    // A reference, so the start modes below change the menu's row items themselves and not a copy.
    auto& items = v.RowItems;
    switch (in.Start) {
    case TEditorStart::ShowEml:
    case TEditorStart::LinkedDocument:
        items[RowFrom] = items[RowTo] = items[RowSubject] = true;
        items[RowCc] = !in.CcBlank;
        items[RowBcc] = false;
        break;
    case TEditorStart::Compose:
        items[RowFrom] = items[RowTo] = items[RowSubject] = true;
        items[RowCc] = !in.CcBlank;
        items[RowBcc] = !in.BccBlank;
        break;
    case TEditorStart::Normal:
        // Here rows are only switched on, when the viewed message has such recipients; a row the
        // layout already shows stays even if blank.
        if (viewer && mode.MsgTipo == 'P' && tmpl == 0) {
            if (!in.CcBlank)
                items[RowCc] = true;
            if (!in.BccBlank)
                items[RowBcc] = true;
        }
        break;
    }
    // From here on the shown rows are a separate copy: what templates, drafts and SMS do to them
    // leaves the checked state of the row items as the layout and start mode set it.
    v.Rows = items;
    v.RowItemShown.fill(true);
    v.MainToolBar = v.MainToolBarItem;
    v.FormatToolBar = v.FormatToolBarItem;
    if (tmpl == 1 || tmpl == 8 || tmpl == 9)
        v.Rows[RowTo] = v.Rows[RowCc] = v.Rows[RowSubject] = true;
    if (tmpl == 7) {
        v.Rows[RowSubject] = true;
        v.SubjectMaxLength = 100;
    }
    if (tmpl != 0 && in.HasHtmlBody)
        v.FormatToolBar = v.FormatToolBarItem = true;

    if (viewer) {
        v.EditingEnabled = false;
        v.VerticalLineItems = false;
        v.ToolbarsMenu = false;
        v.InsertMenu = false;
        v.RawItem = true;
        v.MainToolBar = v.FormatToolBar = false;
        v.DataRow = in.HasDate;
    }
    // Rows hidden for a draft also lose their menu items, so the user cannot bring them back; the
    // subject row is left alone.
    if (EffectiveEditKind(mode) == 5) {
        v.SendItems = false;
        v.AttachItem = false;
        for (std::size_t row : {RowFrom, RowReplyTo, RowOrganization, RowTo, RowCc, RowBcc}) {
            v.Rows[row] = false;
            v.RowItemShown[row] = false;
        }
    }
    v.WritingCharsetsOnly = !mode.ReadOnly;
    if (in.PlainText) {
        v.VerticalLineItems = false;
        v.FormatToolBarItemShown = false;
        v.HtmlItemsEnabled = false;
        v.FormatToolBar = false;
    }
    v.AttachList = in.HasAttachments;
    if (tmpl != 0) {
        v.SendItems = false;
        v.AttachItem = false;
        v.Rows[RowFrom] = v.Rows[RowReplyTo] = v.Rows[RowOrganization] = false;
        if (tmpl == 7) {
            v.Rows[RowTo] = v.Rows[RowCc] = false;
            v.FormatItems = false;
        }
        if (tmpl != 1 && tmpl != 7 && tmpl != 8 && tmpl != 9)
            v.Rows[RowTo] = v.Rows[RowCc] = v.Rows[RowSubject] = false;
        v.Rows[RowBcc] = false;
        v.AttachList = false;
        v.SaveItem = v.SaveAsItem = v.PrintItem = false;
        v.FieldsMenu = false;
        v.SplitItem = false;
        v.OptionsMenu = false;
        v.SaveTemplateItem = true;
        v.VariableMenu = true;
    } else if (in.CustomerFunctions && in.ConfermaLettura != 'R') {
        v.HardNotificationItem = true;
        v.HardNotificationChecked = in.HardNotification;
    }
    v.ReadReceiptItem = in.ConfermaLettura != 'R';
    v.SaveAttachItem = viewer && tmpl == 0;
    // Last, because an SMS fixes its rows whatever came before: all are cleared and three set
    // again, which also brings back the sender and recipient rows that a draft had hidden.
    if (mode.Sms()) {
        v.SendItems = false;
        v.SaveItem = false;
        v.SaveAttachItem = false;
        v.HyperlinkItem = false;
        v.ViewMenu = v.FormatMenu = v.OptionsMenu = false;
        v.MainToolBar = v.FormatToolBar = false;
        v.Rows.fill(false);
        v.Rows[RowFrom] = v.Rows[RowTo] = v.Rows[RowSubject] = true;
    }
    return v;
}

bool TemplateVarOffered(int templateMode, std::string_view name)
{
    const auto is = [&](std::string_view n) { return orv::chars::sameTextAscii(name, n); };
    // Returns before the tests below, so "OGGETTO" is offered in mode 7 and in no other, while
    // "CURSORE" is refused in mode 7 alone.
    if (templateMode == 7)
        return !is("CURSORE");
    if (is("OGGETTO"))
        return false;
    // A delivery note offers no invoice number or date, and an invoice below offers none of the
    // delivery note's.
    if (templateMode == 8 && (is("NUMEROFATTURA") || is("DATAFATTURA")))
        return false;
    if (templateMode == 9 && (is("NUMEROSPUNTA") || is("DATASPUNTA") || is("NUMERODDT") || is("DATADDT")))
        return false;
    return true;
}

// Positions in this list are the item numbers that EditorCharsetItem returns and EditorItemCharset
// takes, so both follow any reordering. The list is built on the first call and the reference
// stays valid afterwards.
const std::vector<TEditorCharsetItem>& EditorCharsetItems()
{
    static const std::vector<TEditorCharsetItem> items{
        {"Europa occidentale (Windows)", "Windows-1252", true, false},
        {"Europa occidentale (ISO)", "ISO-8859-1", true, false},
        {"Latino 9 (ISO)", "ISO-8859-15", true, false},
        {"Europa centrale (Windows)", "Windows-1250", false, false},
        {"Europa centrale (ISO)", "ISO-8859-2", false, false},
        {"Unicode (UTF-7)", "UTF-7", true, false},
        {"Unicode (UTF-8)", "UTF-8", true, false},
        {"Arabo (Windows)", "Windows-1256", false, true},
        {"Baltico (Windows)", "Windows-1257", false, true},
        {"Cinese tradizionale (BIG5)", "Big5", true, true},
        {"Cinese semplificato (GB2312)", "GB2312", true, true},
        {"Cinese semplificato (GB18030)", "GB18030", true, true},
        {"Cinese semplificato (HZ)", "HZ", true, true},
        {"Cirillico (ISO)", "ISO-8859-5", false, true},
        {"Cirillico (KOI8-R)", "KOI8-R", false, true},
        {"Cirillico (KOI8-U)", "KOI8-U", false, true},
        {"Cirillico (Windows)", "Windows-1251", false, true},
        {"Greco (ISO)", "ISO-8859-7", false, true},
        {"Greco (Windows)", "Windows-1253", false, true},
        {"Ebraico (Windows)", "Windows-1255", false, true},
        {"Thai (Windows)", "Windows-874", false, true},
        {"Turco (Windows)", "Windows-1254", false, true},
    };
    return items;
}

std::optional<std::size_t> EditorCharsetItem(std::string_view charset)
{
    const auto& items = EditorCharsetItems();
    const std::string_view name = orv::chars::trimBlanks(charset);
    // A name written as an item's charset picks it, also one the charset table lacks (HZ).
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!name.empty() && orv::chars::sameTextAscii(name, items[i].Charset))
            return i;
    }
    // The second pass compares table names, so an alias finds the item of the same charset. A
    // blank name skips the first pass and stands for the default charset.
    const std::string_view canonical =
        name.empty() ? orv::mime::DefaultCharset().Name : orv::mime::FindCharset(name).Name;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Items the table lacks are left out here; otherwise they would be compared by whatever
        // the lookup returns for an unknown name.
        if (orv::mime::IsKnownCharset(items[i].Charset) &&
            orv::chars::sameTextAscii(orv::mime::FindCharset(items[i].Charset).Name, canonical))
            return i;
    }
    return std::nullopt;
}

AnsiString EditorItemCharset(std::size_t item)
{
    const auto& items = EditorCharsetItems();
    if (item >= items.size())
        return {};
    const char* charset = items[item].Charset;
    // The default charset is given as an empty name, which EditorCharsetItem reads back as the
    // default. An item number past the end also gives an empty string.
    if (orv::chars::sameTextAscii(orv::mime::FindCharset(charset).Name, orv::mime::DefaultCharset().Name))
        return {};
    return charset;
}

namespace {
TEditorStart processStartMode = TEditorStart::Normal;
}

void SetEditorStartMode(TEditorStart start) noexcept { processStartMode = start; }

TEditorStart EditorStartMode() noexcept { return processStartMode; }

AnsiString BodyTagAttribute(std::string_view html, std::string_view name)
{
    std::size_t pos = 0;
    std::size_t tagStart = 0;
    if (!FindOpenTag("BODY", html, pos, tagStart))
        return {};
    const std::size_t tagEnd = html.find('>', pos);
    // The tag ends at the first ">", even one inside a quoted value; a tag never closed runs to
    // the end of the text.
    const std::string_view tag = html.substr(pos, tagEnd == std::string_view::npos ? html.size() - pos : tagEnd - pos);
    // Upper-casing ASCII letters keeps every position, so an offset found here is valid in the
    // original tag, from which the value is taken with its case unchanged.
    const AnsiString upperTag = orv::chars::upperAscii(tag);
    const AnsiString key = orv::chars::upperAscii(name) + "=";
    std::size_t at = upperTag.find(key);
    // Only a whole attribute name: "XBACKGROUND=" is another one.
    while (at != AnsiString::npos && at > 0 && !orv::chars::isBlank(upperTag[at - 1]))
        at = upperTag.find(key, at + 1);
    if (at == AnsiString::npos)
        return {};
    std::string_view value = tag.substr(at + key.size());
    char quote = '\0';
    if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
        quote = value.front();
        value.remove_prefix(1);
    }
    std::size_t end = 0;
    // A quoted value ends at the same kind of quote that opened it, an unquoted one at the first
    // blank. For "TEXT" in a tag holding bgcolor="#FFFFFF" text=red, the result is "red". Entities
    // in the value are not decoded.
    while (end < value.size() && value[end] != '>' && (quote ? value[end] != quote : !orv::chars::isBlank(value[end])))
        ++end;
    return AnsiString(value.substr(0, end));
}

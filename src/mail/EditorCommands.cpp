#include "EditorCommands.h"

#include "HtmlHelpers.h"
#include "QuotedHtml.h"
#include "SharedHelpers.h"
#include "TextChars.h"
#include "TextQt.h"

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

namespace orv::mail {

namespace {

constexpr std::string_view VerticalLineOpen =
    "<BLOCKQUOTE style=\"BORDER-LEFT: #000000 2px solid; MARGIN-LEFT: 5px; MARGIN-RIGHT: 0px; PADDING-LEFT: 5px; "
    "PADDING-RIGHT: 0px\">";
constexpr std::string_view VerticalLineClose = "</BLOCKQUOTE>";
constexpr std::string_view EmptyLine = "<DIV>&nbsp;</DIV>";

constexpr bool isAlnum(char c) noexcept
{
    return orv::chars::isDigitAscii(c) || (orv::chars::upperAscii(c) >= 'A' && orv::chars::upperAscii(c) <= 'Z');
}

// A reference the folder cannot resolve: a URL with a scheme ("file:", "http:", "cid:", a drive
// letter reads as one too) or an absolute path.
bool isAbsoluteReference(std::string_view ref)
{
    if (ref.empty() || ref.front() == '/' || ref.front() == '\\')
        return true;
    const auto colon = ref.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    return std::all_of(ref.begin(), ref.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return isAlnum(c) || c == '+' || c == '-' || c == '.';
    });
}

// `path` (already normal) lies inside `folder` (already normal).
bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    const auto rel = path.lexically_relative(folder);
    if (rel.empty())
        return false;
    const std::string first = rel.begin()->string();
    return first != ".." && first != ".";
}

} // namespace

AnsiString WrapInVerticalLine(std::string_view html)
{
    if (orv::chars::isBlankText(html))
        return {};
    AnsiString out(VerticalLineOpen);
    out += html;
    out += VerticalLineClose;
    return out;
}

std::optional<AnsiString> RemoveVerticalLines(std::string_view body)
{
    // The body cut at the tags of its BLOCKQUOTE and DIV elements, as the page reads them: text that
    // only looks like one of them (in an attribute, a comment) is never cut or counted.
    const auto tags = ElementTagsIn(body, {"blockquote", "div"});
    if (!tags)
        return std::nullopt;
    enum class Kind { Text, LineOpen, LineClose, DivOpen, DivClose, EmptyLine };
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    // The pieces stay in the body's order; a piece taken away leaves the chain of those left, so
    // that every step below costs the same however many were taken before it.
    struct Piece {
        Kind kind;
        std::string_view text;
        std::size_t prev = none;
        std::size_t next = none;
    };
    std::vector<Piece> pieces;
    std::vector<std::size_t> opens;
    std::vector<std::size_t> closes;
    std::size_t firstDivClose = none;
    std::size_t lastDivOpen = none;
    const auto add = [&](Kind kind, std::string_view text) {
        pieces.push_back({kind, text});
        const std::size_t at = pieces.size() - 1;
        if (kind == Kind::LineOpen)
            opens.push_back(at);
        else if (kind == Kind::LineClose)
            closes.push_back(at);
        else if (kind == Kind::DivClose && firstDivClose == none)
            firstDivClose = at;
        else if (kind == Kind::DivOpen)
            lastDivOpen = at;
    };
    std::size_t at = 0;
    for (const TTagPlace& tag : *tags) {
        add(Kind::Text, body.substr(at, tag.Offset - at));
        add(tag.Name == 0 ? (tag.End ? Kind::LineClose : Kind::LineOpen) : (tag.End ? Kind::DivClose : Kind::DivOpen),
            body.substr(tag.Offset, tag.Length));
        at = tag.Offset + tag.Length;
    }
    add(Kind::Text, body.substr(at));
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        pieces[i].prev = i == 0 ? none : i - 1;
        pieces[i].next = i + 1 == pieces.size() ? none : i + 1;
    }
    std::size_t head = 0;
    std::size_t tail = pieces.size() - 1;
    const auto unlink = [&](std::size_t i) {
        const Piece& p = pieces[i];
        (p.prev == none ? head : pieces[p.prev].next) = p.next;
        (p.next == none ? tail : pieces[p.next].prev) = p.prev;
    };
    // Blanks go from the text running back (or on) from piece `i` up to the next tag or empty line.
    const auto trimBack = [&](std::size_t i) {
        while (i != none && pieces[i].kind == Kind::Text) {
            pieces[i].text = orv::chars::trimRightBlanks(pieces[i].text);
            if (!pieces[i].text.empty())
                return;
            const std::size_t before = pieces[i].prev;
            unlink(i);
            i = before;
        }
    };
    const auto trimOn = [&](std::size_t i) {
        while (i != none && pieces[i].kind == Kind::Text) {
            pieces[i].text = orv::chars::trimLeftBlanks(pieces[i].text);
            if (!pieces[i].text.empty())
                return;
            const std::size_t after = pieces[i].next;
            unlink(i);
            i = after;
        }
    };
    // Empty lines put in so far, by place.
    std::size_t firstEmpty = none;
    std::size_t lastEmpty = none;
    // A tag taken away, or an empty line in its place.
    const auto takeAway = [&](std::size_t i, bool emptyLineInstead) {
        if (!emptyLineInstead) {
            unlink(i);
            return;
        }
        pieces[i] = {Kind::EmptyLine, EmptyLine, pieces[i].prev, pieces[i].next};
        firstEmpty = std::min(firstEmpty, i);
        lastEmpty = lastEmpty == none ? i : std::max(lastEmpty, i);
    };

    // While both an opening and a closing tag are left, the first of each goes with the blanks
    // before it (and after a closing one). Where a quote began after a DIV, or ended before one,
    // an empty line keeps the paragraphs apart.
    const std::size_t pairs = std::min(opens.size(), closes.size());
    for (std::size_t k = 0; k < pairs; ++k) {
        const std::size_t open = opens[k];
        trimOn(head);
        trimBack(pieces[open].prev);
        takeAway(open, firstDivClose < open || firstEmpty < open);

        const std::size_t close = closes[k];
        trimOn(head);
        trimBack(pieces[close].prev);
        trimOn(pieces[close].next);
        trimBack(tail);
        takeAway(close, (lastDivOpen != none && lastDivOpen > close) || (lastEmpty != none && lastEmpty > close));
    }
    if (pairs == 0)
        return std::nullopt;
    AnsiString text;
    for (std::size_t i = head; i != none; i = pieces[i].next)
        text += pieces[i].text;
    return text;
}

namespace {

// The text between the double quotes after the first href= of `text` (any case), trimmed.
QString quotedHref(const QString& text)
{
    const qsizetype href = text.indexOf(QStringLiteral("href="), 0, Qt::CaseInsensitive);
    if (href < 0)
        return {};
    const qsizetype start = href + 5;
    if (start >= text.size() || text[start] != u'"')
        return {};
    const qsizetype end = text.indexOf(u'"', start + 1);
    if (end < 0)
        return {};
    return orv::text::trimBlanks(text.mid(start + 1, end - start - 1));
}

QString withoutQuotedPrintableEquals(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("=3D"), QStringLiteral("="), Qt::CaseInsensitive);
    return out;
}

} // namespace

QString HrefOfHtml(const QString& html)
{
    QString text = withoutQuotedPrintableEquals(html);
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"), Qt::CaseInsensitive);
    return quotedHref(text);
}

QString HrefOfAttribute(const QString& value)
{
    // The page decoded the character references of the attribute: an "&amp;" left in it is part of
    // the address. A quoted-printable "=3D" is nothing the page decodes.
    const bool quotesKept = value.startsWith(QStringLiteral("3D\""), Qt::CaseInsensitive);
    return quotedHref(withoutQuotedPrintableEquals(quotesKept ? QStringLiteral("href=") + value
                                                              : QStringLiteral("href=\"") + value + u'"'));
}

AnsiString FileUrlOfPath(std::string_view path)
{
    AnsiString out = "file://";
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if (isAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += c;
        } else {
            out += '%';
            out += orv::chars::hexDigitUpper(b >> 4u);
            out += orv::chars::hexDigitUpper(b);
        }
    }
    return out;
}

TInsertedHtml MakeImageRefsAbsolute(std::string_view html, const std::filesystem::path& folder)
{
    TInsertedHtml result;
    result.Html = AnsiString(html);
    std::filesystem::path base = folder.lexically_normal();
    if (!base.has_filename() && base.has_relative_path())
        base = base.parent_path();
    std::set<std::filesystem::path> seen;
    for (const TArImgEle& image : ListHtmlImages(html, TImgDuplicates::Keep, TImgContentIDs::Without)) {
        if (isAbsoluteReference(image.ImgSrc))
            continue;
        const std::filesystem::path file = (base / std::filesystem::path(UnescapeHtmlUrl(image.ImgSrc))).lexically_normal();
        if (!isInside(file, base))
            continue;
        const char quote = image.ImgPrefix.empty() ? '\0' : image.ImgPrefix.back();
        const bool quoted = quote == '"' || quote == '\'';
        const AnsiString url = FileUrlOfPath(file.string());
        const AnsiString from = image.ImgPrefix + image.ImgSrc;
        const AnsiString to = quoted ? image.ImgPrefix + url : image.ImgPrefix + "\"" + url + "\"";
        if (const std::size_t at = result.Html.find(from); at != AnsiString::npos)
            result.Html.replace(at, from.size(), to);
        if (seen.insert(file).second)
            result.Files.push_back(file);
    }
    return result;
}

TDisplayState DescribeDisplayChange(const TDisplayInput& in)
{
    TDisplayState out;
    if (!in.ReadOnly) {
        if (in.FormatBarEnabled) {
            for (std::size_t i = 0; i < EditCommandCount; ++i)
                out.Edit[i] = StatusEnabled(in.EditStatus[i]);
            out.Hyperlink = in.HtmlChecked && StatusEnabled(in.HyperlinkStatus);
            for (std::size_t i = 0; i < LatchCount; ++i)
                out.Pressed[i] = StatusLatched(in.LatchStatus[i]);
        }
        out.FontName = in.FontName;
        if (in.FontSize && *in.FontSize >= 1 && *in.FontSize <= 7)
            out.FontSizeIndex = *in.FontSize - 1;
    }
    if (in.StylesEmpty) {
        out.FillStyles = true;
        if (in.TemplateMode == 0) {
            if (in.FromEmpty && in.FromShown)
                out.Focus = TFirstFocus::From;
            else if (!in.FromEmpty && in.ToEmpty && in.ToShown)
                out.Focus = TFirstFocus::To;
        }
    }
    out.Style = in.BlockFormat;
    if (in.ReadOnly && in.BodyFocused) {
        out.Edit[EditCopy] = StatusEnabled(in.EditStatus[EditCopy]);
        out.Hyperlink = in.HtmlChecked && StatusEnabled(in.HyperlinkStatus);
    }
    return out;
}

std::optional<TEditStates> EditCommandStates(TFocusedControl focused, bool viewer, bool canUndo, bool hasSelection)
{
    TEditStates out{};
    switch (focused) {
    case TFocusedControl::Body: return std::nullopt;
    case TFocusedControl::HeaderEdit:
        if (viewer) {
            out[EditCopy] = hasSelection;
            return out;
        }
        out[EditUndo] = canUndo;
        out[EditRedo] = false;
        out[EditCut] = hasSelection;
        out[EditCopy] = hasSelection;
        out[EditPaste] = true;
        return out;
    case TFocusedControl::AttachList:
    case TFocusedControl::Other: out.fill(false); return out;
    }
    return out;
}

TContextMenuState DescribeContextMenu(const TContextMenuInput& in)
{
    TContextMenuState out;
    out.Cut = StatusEnabled(in.CutStatus);
    out.Copy = StatusEnabled(in.CopyStatus);
    out.Paste = StatusEnabled(in.PasteStatus);
    out.SelectAll = in.SelectAllItem;
    out.Font = in.FontItem;
    out.Paragraph = in.ParagraphItem;
    out.Outdent = out.Indent = in.Editable && in.FormatBarEnabled;
    out.Properties = in.FormatBarEnabled && in.ControlSelected;
    if (in.Viewer)
        out.Url = HrefOfAttribute(in.MenuLink);
    return out;
}

TRowPlace PlaceHeaderRow(std::size_t row, const std::array<bool, RowCount>& shown, bool attachShown,
                         bool formatBarShown)
{
    for (std::size_t next = row + 1; next < RowCount; ++next)
        if (shown[next])
            return {TRowPlace::Row, next};
    if (attachShown)
        return {TRowPlace::AttachList, 0};
    if (formatBarShown)
        return {TRowPlace::FormatBar, 0};
    return {TRowPlace::Body, 0};
}

TParagraphChoice ParagraphFromButtons(const std::array<bool, LatchCount>& pressed)
{
    TParagraphChoice c;
    if (pressed[LatchLeft])
        c.Align = 0;
    else if (pressed[LatchCenter])
        c.Align = 1;
    else if (pressed[LatchRight])
        c.Align = 2;
    if (pressed[LatchOrderList])
        c.List = 0;
    else if (pressed[LatchUnorderList])
        c.List = 1;
    return c;
}

std::vector<TLatchButton> ParagraphCommands(const TParagraphChoice& chosen, const std::array<bool, LatchCount>& pressed)
{
    std::vector<TLatchButton> out;
    static constexpr TLatchButton Aligns[] = {LatchLeft, LatchCenter, LatchRight};
    if (chosen.Align >= 0 && chosen.Align <= 2)
        out.push_back(Aligns[chosen.Align]);
    // A list command switches its list on and off: it runs only when the choice changes the list, so
    // confirming the dialog as it opened keeps the list the paragraph has.
    if (chosen.List == 0 && !pressed[LatchOrderList])
        out.push_back(LatchOrderList);
    else if (chosen.List == 1 && !pressed[LatchUnorderList])
        out.push_back(LatchUnorderList);
    else if (chosen.List == 2 && pressed[LatchOrderList])
        out.push_back(LatchOrderList);
    else if (chosen.List == 2 && pressed[LatchUnorderList])
        out.push_back(LatchUnorderList);
    return out;
}

std::optional<std::string> ColorOfPage(std::string_view value)
{
    value = orv::chars::trimBlanks(value);
    if (value.size() != 7 || value.front() != '#')
        return std::nullopt;
    std::string hex = orv::chars::upperAscii(value.substr(1));
    if (!std::all_of(hex.begin(), hex.end(), [](char c) { return orv::chars::hexDigitValue(c) >= 0; }))
        return std::nullopt;
    return hex;
}

} // namespace orv::mail

#include "EditorCommands.h"

#include "HtmlHelpers.h"
#include "QuotedHtml.h"
#include "SharedHelpers.h"
#include "TextChars.h"
#include "TextQt.h"

#include <algorithm>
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
    struct Piece {
        Kind kind;
        std::string_view text;
    };
    std::vector<Piece> pieces;
    std::size_t at = 0;
    for (const TTagPlace& tag : *tags) {
        pieces.push_back({Kind::Text, body.substr(at, tag.Offset - at)});
        const Kind kind = tag.Name == 0 ? (tag.End ? Kind::LineClose : Kind::LineOpen)
                                        : (tag.End ? Kind::DivClose : Kind::DivOpen);
        pieces.push_back({kind, body.substr(tag.Offset, tag.Length)});
        at = tag.Offset + tag.Length;
    }
    pieces.push_back({Kind::Text, body.substr(at)});

    const auto first = [&](Kind kind) {
        return std::find_if(pieces.begin(), pieces.end(), [&](const Piece& p) { return p.kind == kind; });
    };
    // Blanks go from the text on one side of a tag, up to the next tag or empty line.
    const auto trimBefore = [&](std::ptrdiff_t index) {
        for (auto i = index - 1; i >= 0 && pieces[static_cast<std::size_t>(i)].kind == Kind::Text; --i) {
            std::string_view& text = pieces[static_cast<std::size_t>(i)].text;
            text = orv::chars::trimRightBlanks(text);
            if (!text.empty())
                break;
        }
    };
    const auto trimAfter = [&](std::ptrdiff_t index) {
        for (auto i = static_cast<std::size_t>(index + 1); i < pieces.size() && pieces[i].kind == Kind::Text; ++i) {
            std::string_view& text = pieces[i].text;
            text = orv::chars::trimLeftBlanks(text);
            if (!text.empty())
                break;
        }
    };
    const auto anyOf = [](auto from, auto to, Kind kind) {
        return std::any_of(from, to, [&](const Piece& p) { return p.kind == kind || p.kind == Kind::EmptyLine; });
    };
    const Piece emptyLine{Kind::EmptyLine, EmptyLine};

    // While both an opening and a closing tag are left, the first of each goes. Where a quote began
    // after a DIV, or ended before one, an empty line keeps the paragraphs apart.
    bool removed = false;
    while (first(Kind::LineOpen) != pieces.end() && first(Kind::LineClose) != pieces.end()) {
        auto open = first(Kind::LineOpen);
        trimAfter(-1);
        trimBefore(open - pieces.begin());
        if (anyOf(pieces.begin(), open, Kind::DivClose))
            open = pieces.insert(open, emptyLine) + 1;
        pieces.erase(open);

        auto close = first(Kind::LineClose);
        const std::ptrdiff_t index = close - pieces.begin();
        trimAfter(-1);
        trimBefore(index);
        trimAfter(index);
        trimBefore(static_cast<std::ptrdiff_t>(pieces.size()));
        close = pieces.begin() + index;
        if (anyOf(close + 1, pieces.end(), Kind::DivOpen))
            *close = emptyLine;
        else
            pieces.erase(close);
        removed = true;
    }
    if (!removed)
        return std::nullopt;
    AnsiString text;
    for (const Piece& piece : pieces)
        text += piece.text;
    return text;
}

QString HrefOfHtml(const QString& html)
{
    QString text = html;
    text.replace(QStringLiteral("=3D"), QStringLiteral("="), Qt::CaseInsensitive);
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"), Qt::CaseInsensitive);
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

QString HrefOfAttribute(const QString& value)
{
    const bool quotesKept = value.startsWith(QStringLiteral("3D\""), Qt::CaseInsensitive);
    return HrefOfHtml(quotesKept ? QStringLiteral("href=") + value : QStringLiteral("href=\"") + value + u'"');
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

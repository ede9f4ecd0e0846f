#include "EditorHtml.h"

#include "BXConvCP.h"
#include "Charsets.h"
#include "SharedHelpers.h"
#include "TextChars.h"

#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <algorithm>

using orv::str::findText;
using orv::str::replaceText;
using orv::chars::sameText1252;
using orv::chars::trim;

namespace {

constexpr unsigned utf8CodePage = 65001;

// The characters that end a tag name.
bool endsTagName(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '>' || c == '/';
}

// `text` at `at` starts with `needle`, ignoring case.
bool startsWithAt(std::string_view text, std::size_t at, std::string_view needle)
{
    return at <= text.size() && needle.size() <= text.size() - at && sameText1252(text.substr(at, needle.size()), needle);
}

// The tag name `name` written at `at`, followed by a character that ends a tag name.
bool tagNameAt(std::string_view text, std::size_t at, std::string_view name)
{
    return startsWithAt(text, at, name) && text.size() - at > name.size() && endsTagName(text[at + name.size()]);
}

// A document that never loads what its HTML refers to: no picture, style sheet or file is read.
class DetachedDocument final : public QTextDocument {
protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

} // namespace

unsigned CharsetCodePage(std::string_view charset)
{
    return orv::mime::CharsetCodePage(charset);
}

AnsiString CharsetToUTF8(std::string_view text, std::string_view charset)
{
    if (text.empty())
        return {};
    return orv::text::ConvertCP(CharsetCodePage(charset), utf8CodePage, text);
}

AnsiString GetHTMLMetaCharset(std::string_view html)
{
    const std::size_t meta = findText(html, "http-equiv=\"content-type\"");
    if (meta == std::string_view::npos)
        return {};
    std::string_view tag = html.substr(meta);
    tag = tag.substr(0, tag.find('>'));
    const std::size_t at = findText(tag, "CHARSET=");
    if (at == std::string_view::npos)
        return {};
    std::string_view name = tag.substr(at + 8);
    name = name.substr(0, name.find_first_of(std::string_view("\0\t\n\r \"'", 7)));
    return orv::chars::upper1252(name);
}

AnsiString HTMLToPlainText(std::string_view html, std::string_view charset)
{
    const unsigned codePage = CharsetCodePage(charset);
    DetachedDocument document;
    document.setHtml(QString::fromStdU16String(orv::text::ToWideCP(codePage, html)));
    const QString plain = document.toPlainText();
    std::u16string lines;
    lines.reserve(static_cast<std::size_t>(plain.size()) + static_cast<std::size_t>(plain.count(u'\n')));
    for (const QChar c : plain) {
        // Pictures stand in the layout as object marks; the text shows nothing for them.
        if (c == QChar::ObjectReplacementCharacter)
            continue;
        if (c == u'\n')
            lines += u'\r';
        lines += c.unicode();
    }
    return orv::text::FromWideCP(codePage, lines);
}

bool FindOpenTag(std::string_view name, std::string_view text, std::size_t& pos, std::size_t& tagStart)
{
    if (name.empty())
        return false;
    bool reading = false;
    std::size_t lt = 0;
    for (std::size_t i = pos; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') {
            reading = true;
            lt = i;
        } else if (reading && endsTagName(c)) {
            // "</name" ends with an empty name: a closing tag is never the one looked for.
            if (i - lt - 1 == name.size() && sameText1252(text.substr(lt + 1, name.size()), name)) {
                pos = i;
                tagStart = lt;
                return true;
            }
            reading = false;
        }
    }
    return false;
}

bool FindCloseTag(std::string_view name, std::string_view text, std::size_t& pos, std::size_t& contentEnd)
{
    int depth = 1;
    for (std::size_t i = pos; i < text.size(); ++i) {
        if (text[i] != '<')
            continue;
        if (tagNameAt(text, i + 1, name)) {
            const std::size_t gt = text.find('>', i);
            if (gt == std::string_view::npos)
                break;
            if (text[gt - 1] != '/')
                ++depth;
            i = gt;
        } else if (i + 1 < text.size() && text[i + 1] == '/' && tagNameAt(text, i + 2, name)) {
            if (--depth > 0)
                continue;
            contentEnd = i;
            const std::size_t after = i + 2 + name.size();
            pos = text[after] == '>' ? after + 1 : i;
            return true;
        }
    }
    pos = contentEnd = text.size();
    return false;
}

bool ExtractHTMLElement(std::string_view name, std::string_view text, AnsiString& content, AnsiString& attributes,
                        std::size_t& pos, std::size_t* elementStart)
{
    std::size_t at = pos;
    std::size_t lt = 0;
    if (!FindOpenTag(name, text, at, lt))
        return false;
    if (elementStart)
        *elementStart = lt;
    const std::size_t gt = text.find('>', at);
    if (gt == std::string_view::npos) {
        // Tolerated: a tag cut off by the end of the text; what follows its name are attributes.
        attributes = trim(text.substr(at));
        content.clear();
        pos = text.size();
        return true;
    }
    attributes = trim(text.substr(at, gt - at));
    if (text[gt - 1] == '/') {
        content.clear();
        pos = gt + 1;
        return true;
    }
    std::size_t after = gt + 1;
    std::size_t end = 0;
    (void)FindCloseTag(name, text, after, end);
    content = trim(text.substr(gt + 1, end - (gt + 1)));
    pos = after;
    return true;
}

bool TakeHTMLElement(std::string_view name, AnsiString& text, AnsiString& attributes, AnsiString& content)
{
    attributes.clear();
    content.clear();
    std::size_t pos = 0;
    if (!ExtractHTMLElement(name, text, content, attributes, pos))
        return false;
    text.erase(0, pos);
    return true;
}

bool CutHTMLElement(std::string_view name, AnsiString& text, AnsiString& attributes, AnsiString& content)
{
    attributes.clear();
    content.clear();
    std::size_t pos = 0;
    std::size_t start = 0;
    if (!ExtractHTMLElement(name, text, content, attributes, pos, &start))
        return false;
    text = trim(std::string_view(text).substr(0, start)) + text.substr(pos);
    return true;
}

bool RemoveHTMLTag(std::string_view name, AnsiString& text)
{
    const AnsiString needle = "<" + AnsiString(name);
    const std::size_t at = findText(text, needle);
    if (at == std::string_view::npos)
        return false;
    const std::size_t gt = text.find('>', at);
    AnsiString before = trim(std::string_view(text).substr(0, at));
    if (gt != std::string_view::npos)
        before.append(text, gt + 1);
    text = std::move(before);
    return true;
}

bool RemoveHTMLTags(std::string_view name, AnsiString& text)
{
    const AnsiString needle = "<" + AnsiString(name);
    const std::string_view rest = text;
    AnsiString out;
    out.reserve(text.size());
    bool removed = false;
    std::size_t i = 0;
    for (;;) {
        // A removal may join the end of what is kept to what follows into a new tag: the longest
        // such start of the tag at the end of `out` is the earliest one, as a new search would find.
        std::size_t joined = 0;
        for (std::size_t k = std::min(needle.size() - 1, out.size()); k > 0 && joined == 0; --k)
            if (sameText1252(std::string_view(out).substr(out.size() - k), std::string_view(needle).substr(0, k))
                && startsWithAt(rest, i, std::string_view(needle).substr(k)))
                joined = k;
        std::size_t gt = std::string_view::npos;
        if (joined > 0) {
            out.resize(out.size() - joined);
            gt = rest.find('>', i);
        } else {
            const std::size_t at = findText(rest, needle, i);
            if (at == std::string_view::npos) {
                out.append(rest.substr(i));
                break;
            }
            out.append(rest.substr(i, at - i));
            gt = rest.find('>', at);
        }
        removed = true;
        orv::chars::trimInPlace(out);
        if (gt == std::string_view::npos) {
            i = rest.size();
            break;
        }
        i = gt + 1;
    }
    if (removed)
        text = std::move(out);
    return removed;
}

AnsiString HTMLBodyWithStyles(std::string_view html)
{
    AnsiString rest(html);
    AnsiString attributes;
    AnsiString head;
    AnsiString result;
    (void)CutHTMLElement("HEAD", rest, attributes, head);

    std::size_t pos = 0;
    AnsiString style;
    while (ExtractHTMLElement("STYLE", head, style, attributes, pos) && !style.empty()) {
        if (attributes.empty())
            result += "<style>" + style + "</style>\r\n";
        else if (findText(attributes, "TYPE=\"TEXT/CSS\"") != std::string_view::npos)
            result += "<style type=\"text/css\">" + style + "</style>\r\n";
    }

    AnsiString body;
    (void)TakeHTMLElement("BODY", rest, attributes, body);
    result += body.empty() ? rest : body;

    // A removal can join the text around it into a tag of another name: go round until none is left.
    bool removed = true;
    while (removed) {
        removed = false;
        for (const std::string_view name : {"html", "/html", "body", "/body"})
            removed = RemoveHTMLTags(name, result) || removed;
    }
    return result;
}

AnsiString RewriteMailtoLinks(std::string_view text)
{
    return replaceText(replaceText(text, "\"mailto:", "\"bxmailto:"), "'mailto:", "'bxmailto:");
}

AnsiString RestoreMailtoLinks(std::string_view text)
{
    return replaceText(replaceText(text, "\"bxmailto:", "\"mailto:"), "'bxmailto:", "'mailto:");
}

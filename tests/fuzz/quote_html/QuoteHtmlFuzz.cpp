// Random received bodies and sheets quoted in a reply or a forward, and the answer read again with
// the HTML5 parser: the quote stays whole inside its frame between the user's paragraph and the
// template's text after it, the body holds no STYLE, LINK or SCRIPT, and every rule of the sheet
// written into the head is limited to the element that stands for the quoted body. The same holds
// once the vertical lines are taken away.
//
// Input: one flag byte (bit 0 forward, bit 1 a message with a charset), then the body; a NUL byte,
// when present, ends the body and starts a sheet put into the message's head.
#include "BFSMsg.h"
#include "EditorCommands.h"
#include "EditorTemplate.h"
#include "IdMessage.h"
#include "SheetStaysInScope.h"
#include "StyleSheetScope.h"

#include <gumbo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct OutputFree {
    void operator()(GumboOutput* output) const noexcept { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

const GumboNode* child(const GumboVector& children, unsigned i)
{
    return static_cast<const GumboNode*>(children.data[i]);
}

bool isTag(const GumboNode* node, GumboTag tag)
{
    return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag
        && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

std::string attribute(const GumboNode* node, const char* name)
{
    const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
    return a ? a->value : "";
}

// All the text below `node`.
std::string textOf(const GumboNode* node)
{
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA)
        return node->v.text.text;
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
        return {};
    std::string text;
    for (unsigned i = 0; i < node->v.element.children.length; ++i)
        text += textOf(child(node->v.element.children, i));
    return text;
}

// Whether anything below `node` styles, loads or runs.
bool holdsActiveElements(const GumboNode* node)
{
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
        return false;
    const GumboElement& e = node->v.element;
    if (e.tag == GUMBO_TAG_STYLE || e.tag == GUMBO_TAG_SCRIPT || e.tag == GUMBO_TAG_LINK || e.tag == GUMBO_TAG_BASE)
        return true;
    for (unsigned i = 0; i < e.children.length; ++i)
        if (holdsActiveElements(child(e.children, i)))
            return true;
    return false;
}

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 20000)
        return 0;
    const bool forward = (data[0] & 1) != 0;
    const bool withCharset = (data[0] & 2) != 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t nul = input.find('\0');
    std::string html(input.substr(0, nul));
    if (nul != std::string_view::npos)
        html = "<html><head><style>" + std::string(input.substr(nul + 1)) + "</style></head><body>" + html;
    if (html.empty())
        return 0;   // nothing to quote

    TIdMessage sourceMsg;
    sourceMsg.From = {"Mario Rossi", "mario@x.it"};
    TBFSMsg source;
    source.HtmlBody = html;
    source.MsgSubject = "Oggetto";
    source.RecvdSent = "R";
    if (withCharset)
        source.CharSet = "UTF-8";
    TBFSMsg msg;
    CalcolaTemplateVar(sourceMsg, source, msg, TBodyFormat::Html, forward ? 4 : 2,
                       "<html><head></head><body><p>@@<CURSORE>@@</p><p>testo-dopo</p></body></html>",
                       {"Lucia", "lucia@ufficio.it", ""}, 0);

    const std::unique_ptr<GumboOutput, OutputFree> parsed(gumbo_parse(msg.HtmlBody.c_str()));
    const GumboNode* root = parsed->root;
    const GumboNode* head = child(root->v.element.children, 0);
    const GumboNode* body = child(root->v.element.children, 1);
    check(isTag(head, GUMBO_TAG_HEAD) && isTag(body, GUMBO_TAG_BODY));

    // The body: the user's paragraph, the line before the quote, the quote's frame, the text after.
    const GumboVector& parts = body->v.element.children;
    check(parts.length == 4);
    check(isTag(child(parts, 0), GUMBO_TAG_P) && textOf(child(parts, 0)) == "@@_CURSORE_@@");
    check(isTag(child(parts, 1), forward ? GUMBO_TAG_BR : GUMBO_TAG_DIV));
    const GumboNode* frame = child(parts, 2);
    check(isTag(frame, GUMBO_TAG_DIV) && attribute(frame, "style") == "contain: paint !important");
    check(isTag(child(parts, 3), GUMBO_TAG_P) && textOf(child(parts, 3)) == "testo-dopo");
    check(!holdsActiveElements(body));

    // The element standing for the quoted body closes the frame (a reply's inside its block quote).
    const GumboNode* holder = frame;
    if (!forward) {
        check(frame->v.element.children.length == 1);
        holder = child(frame->v.element.children, 0);
        check(isTag(holder, GUMBO_TAG_BLOCKQUOTE));
    }
    const GumboVector& inQuote = holder->v.element.children;
    check(inQuote.length > 0);
    const GumboNode* quoted = child(inQuote, inQuote.length - 1);
    check(isTag(quoted, GUMBO_TAG_DIV));

    // The sheets of the head: every rule limited to that element.
    const std::string id = attribute(quoted, "id");
    for (unsigned i = 0; i < head->v.element.children.length; ++i) {
        const GumboNode* element = child(head->v.element.children, i);
        if (!isTag(element, GUMBO_TAG_STYLE))
            continue;
        check(!id.empty() && SheetStaysInScope(textOf(element), id));
    }

    // Taking the vertical lines away keeps the user's paragraph first, the text after the quote
    // last, and adds nothing to the body that styles, loads or runs.
    // The head's sheets may hold "<body" as CSS text, never "</".
    const std::size_t bodyStart = msg.HtmlBody.find("</head><body>") + 13;
    const std::string_view answerBody(msg.HtmlBody.data() + bodyStart, msg.HtmlBody.rfind("</body>") - bodyStart);
    if (const auto removed = orv::mail::RemoveVerticalLines(answerBody)) {
        const std::string page = "<html><head></head><body>" + *removed + "</body></html>";
        const std::unique_ptr<GumboOutput, OutputFree> again(gumbo_parse(page.c_str()));
        const GumboNode* newBody = child(again->root->v.element.children, 1);
        check(isTag(newBody, GUMBO_TAG_BODY));
        const GumboVector& newParts = newBody->v.element.children;
        check(newParts.length >= 3);
        check(isTag(child(newParts, 0), GUMBO_TAG_P) && textOf(child(newParts, 0)) == "@@_CURSORE_@@");
        const GumboNode* last = child(newParts, newParts.length - 1);
        check(isTag(last, GUMBO_TAG_P) && textOf(last) == "testo-dopo");
        check(!holdsActiveElements(newBody));
    }
    return 0;
}

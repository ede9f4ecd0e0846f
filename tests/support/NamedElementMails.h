#pragma once

// Received bodies whose elements, forms and frames are named after what the HTML control's own
// script reads: its state, the window's globals (an element's id or name, a frame's name is a
// property of the window), the document's properties (a picture, form or frame named "body" is what
// document.body gives in the page's own world) and an element's own (a form's controls replace the
// form's properties: an output named "parentNode" is what form.parentNode gives, and a walk up from
// a line break in that form would never end). Every body shows "Testo originale".

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace orv::test {

struct NamedElementMail {
    const char* name;
    std::string body;   // the content of the BODY
};

inline void PrintTo(const NamedElementMail& mail, std::ostream* os)
{
    *os << mail.name;
}

inline std::vector<NamedElementMail> namedElementMails()
{
    const auto each = [](std::initializer_list<const char*> names, const char* before, const char* after) {
        std::string out;
        for (const char* n : names)
            out += std::string(before) + n + after;
        return out;
    };
    const std::initializer_list<const char*> globals = {
        "__orv", "Object", "Function", "Array", "String", "RegExp", "WeakSet", "globalThis", "window", "document",
        "getSelection", "getComputedStyle", "DOMParser", "NodeFilter", "Node", "Element", "HTMLElement", "Document",
        "EventTarget", "console", "addEventListener"};
    const std::initializer_list<const char*> documentProperties = {
        "body", "head", "documentElement", "images", "forms", "compatMode", "createRange", "createElement",
        "createTreeWalker", "createTextNode", "createDocumentFragment", "importNode", "execCommand",
        "queryCommandState", "queryCommandEnabled", "queryCommandValue", "elementFromPoint", "addEventListener",
        "getSelection"};
    const std::initializer_list<const char*> elementProperties = {
        "nodeName", "nodeType", "parentNode", "parentElement", "firstChild", "lastChild", "nextSibling",
        "childNodes", "textContent", "contains", "cloneNode", "appendChild", "isEqualNode", "outerHTML",
        "innerHTML", "children", "getAttribute", "setAttribute", "removeAttribute", "closest", "querySelector",
        "querySelectorAll", "replaceWith", "isContentEditable", "innerText", "contentEditable"};
    const std::string text = "<p>Testo originale</p>";
    return {
        {"picture_with_the_state_s_id", text + "<img id=\"__orv\" alt=\"\">"},
        {"form_with_the_state_s_name", "<form name=\"__orv\">" + text + "</form>"},
        {"frame_with_the_state_s_name", text + "<iframe name=\"__orv\"></iframe>"},
        {"ids_of_the_globals", text + each(globals, "<span id=\"", "\"></span>")},
        {"frames_named_as_the_globals", text + each(globals, "<iframe name=\"", "\"></iframe>")},
        {"pictures_named_as_document_properties", text + each(documentProperties, "<img name=\"", "\" alt=\"\">")},
        {"forms_named_as_document_properties", text + each(documentProperties, "<form name=\"", "\"></form>")},
        {"frames_named_as_document_properties", text + each(documentProperties, "<iframe name=\"", "\"></iframe>")},
        {"form_controls_named_as_element_properties",
         "<form>Testo originale<br>" + each(elementProperties, "<output name=\"", "\"></output>") + "</form>"},
    };
}

} // namespace orv::test

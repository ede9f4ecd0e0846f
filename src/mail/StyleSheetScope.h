#pragma once

#include "Errors.h"

#include <string_view>

// The style sheet of a received message limited to one element of another document, so that a
// quoted message keeps its look inside its quote while the text around it keeps the writer's.
//
// The sheet is read as a page reads it (tokens, blocks, rules and declarations as CSS Syntax
// Level 3 describes them) and every rule kept is written again from what was read, never copied:
// - each selector starts with the element, "#scopeId" (written as an escaped identifier): a
//   leading run of "html", "body" and ":root" compounds (the message's own document) becomes the
//   element itself with the classes and states those compounds carried ("body.x p" gives
//   "#scopeId.x p", "html > body > p" gives "#scopeId > p"); any other selector gets "#scopeId "
//   in front. A selector that would reach out of the element (a sibling of the document, "body +
//   p"; a document compound further on, "p body") is left out, the rest of its list stays;
// - a rule whose selector list a page refuses (empty entry, leading combinator, stray bracket or
//   token) is left out, as the page leaves it out;
// - a declaration keeps its name, its value as tokens and "!important"; one whose value a page
//   can never accept (a bad string or url, an unmatched bracket, a block, "<!--") is left out;
// - @media and @supports keep their rules, limited the same way, nested up to eight deep; deeper
//   ones are left out. Every other at-rule (@import, @font-face, @namespace, @keyframes, @page,
//   @layer, @charset...) is left out: it loads what the message names or acts on the whole
//   document;
// - nothing in the result can end the STYLE element it goes into: "<" in names, strings and urls
//   is written as the escape "\3C ", and neither "</" nor "<!--" is ever written.
// `media` is the STYLE element's own media list: when it holds queries, the kept rules go inside
// "@media <that list>"; a query of it a page cannot read counts as "not all", as a page counts it,
// and a list of nothing but such queries leaves the whole sheet out. A sheet larger than 64 MiB or
// an empty scopeId gives an empty result. Any bytes are read; bytes above 0x7F are written as they
// came, so the result keeps the charset of the sheet.
[[nodiscard]] AnsiString ScopeStyleSheet(std::string_view css, std::string_view scopeId, std::string_view media = {});

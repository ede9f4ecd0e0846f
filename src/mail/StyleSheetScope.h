#pragma once

#include "Errors.h"

#include <string_view>

// The style sheet of a received message limited to one element of another document, so that a
// quoted message keeps its look inside its quote while the text around it keeps the writer's:
// every selector of every rule gets "#scopeId " before it, and a leading "html", "body" or ":root"
// (the message's own document) becomes the element itself ("body.x p" gives "#scopeId.x p").
// Rules inside @media and @supports are limited the same way. Every other at-rule (@import,
// @font-face, @keyframes, @page, @charset, @namespace, @layer...) is left out: it acts on the whole
// document or loads what the message names. A rule whose selector starts with a combinator or
// holds an empty entry is left out, as a page leaves it out. Comments between and inside selectors
// and the "<!--" and "-->" that hide a sheet from old readers are dropped; strings and declarations
// stay as written. Nothing in the result can end the STYLE element it goes into ("</" is written
// "<\/"). Any bytes are read: a rule or string left open ends with the text.
// `media` is the STYLE element's own media list; when given, the kept rules apply only under it.
[[nodiscard]] AnsiString ScopeStyleSheet(std::string_view css, std::string_view scopeId, std::string_view media = {});

// Whether every style rule of `css` (at any @media or @supports depth) is limited to the element
// `scopeId` as ScopeStyleSheet writes it, and no other at-rule is present.
[[nodiscard]] bool SheetStaysInScope(std::string_view css, std::string_view scopeId);

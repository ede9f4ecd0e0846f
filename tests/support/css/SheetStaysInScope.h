#pragma once

#include <string_view>

// Whether `css` holds only what ScopeStyleSheet writes for `scopeId`: every style rule, at any
// @media or @supports depth, has selectors that start with the compound "#scopeId" followed by
// nothing, a descendant or a child combinator (and no "html", "body" or ":root" compound later)
// and declarations only; no other at-rule; no "</" or "<!--" anywhere in the text. Read with the
// same parser as ScopeStyleSheet.
[[nodiscard]] bool SheetStaysInScope(std::string_view css, std::string_view scopeId);

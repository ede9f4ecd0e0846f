#pragma once

#include <cstdint>
#include <string_view>

// The work an HTML5 tree builder does that builds nothing, counted before it reads a text: its walks
// over the stack of open elements. An end tag that closes nothing walks the elements above the nearest
// special one or looks for an element in scope down the whole stack; a tag the builder ignores looks
// for a template or a BODY there; every character looks for the last active formatting element among
// the open ones, from the bottom of the stack. None of it makes a node, so no bound on the tree sees it.
//
// The count reads the text once, as a tokenizer does, and keeps a model of the open elements and of the
// active formatting elements (the implied closing of paragraphs, list items, headings, options and table
// parts, the formatting elements closed or made again, foreign content): every tag counts the depth of
// the stack it meets, every character the place of the last active formatting element when it is open.
// The model follows a conforming builder closely enough that its depth is never far below the real one.
//
// A step of a tag's walk counts as several of a character's look, which costs far less.
// Returns the steps counted, stopping as soon as they pass `most` (the result is then above `most`).
[[nodiscard]] std::uint64_t TreeBuilderSteps(std::string_view html, std::uint64_t most);

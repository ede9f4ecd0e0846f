#pragma once

// Received mails whose HTML body takes the shapes that cost a reader of HTML the most, at a size
// asked for: for the preview's tests and its benchmark. The body goes out in base64, so that its
// bytes come back exactly as they were made, whatever their lines.

#include "MimeCoders.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::test {

// The word every body shows near its start, so that a body shown with its markup can be told.
inline constexpr std::string_view previewMarker = "Buongiorno da Orvieto";

// The Content-ID of inline part `i` of a shape with inline parts.
inline std::string previewPartId(std::size_t i)
{
    return "img" + std::to_string(i) + "@anteprima.test";
}

struct PreviewShape {
    const char* name;
    std::function<std::string(std::size_t bytes)> html;   // the body, about `bytes` long
    std::size_t inlineParts = 0;                           // image parts it names by Content-ID
};

namespace previewdetail {

inline std::string opening()
{
    return "<p>" + std::string(previewMarker) + "</p>";
}

// `head`, then pieces made by `piece(i)` until `bytes`, then `tail`.
inline std::string filled(std::string head, std::size_t bytes, const std::function<std::string(std::size_t)>& piece,
                          std::string_view tail = {})
{
    std::string out = std::move(head);
    out.reserve(bytes + tail.size() + 256);
    for (std::size_t i = 0; out.size() < bytes; ++i)
        out += piece(i);
    out += tail;
    return out;
}

inline std::string same(std::string head, std::size_t bytes, const std::string& piece, std::string_view tail = {})
{
    return filled(std::move(head), bytes, [&piece](std::size_t) { return piece; }, tail);
}

inline std::string attributes(std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += " a" + std::to_string(i) + "=\"" + std::to_string(i % 10) + "\"";
    return out;
}

} // namespace previewdetail

// The ordinary flat page first (the anchor's page), then each shape.
inline std::vector<PreviewShape> previewShapes()
{
    using namespace previewdetail;
    const std::string flatPiece = "<p style=\"margin:0\">Gentile cliente, <b>le</b> scriviamo per <i>confermare</i> "
                                  "l'<a href=\"https://esempio.it/ordine\">ordine</a> del 12/03.</p>\r\n";
    std::vector<PreviewShape> shapes;
    shapes.push_back({"flat_page", [flatPiece](std::size_t n) { return same(opening(), n, flatPiece); }});
    shapes.push_back({"nested_divs", [](std::size_t n) { return same(opening(), n, "<div>x"); }});
    shapes.push_back({"nested_tables", [](std::size_t n) { return same(opening(), n, "<table><tr><td>x"); }});
    shapes.push_back({"nested_block_quotes", [](std::size_t n) { return same(opening(), n, "<blockquote>x"); }});
    // 72,000 attributes make 10 MB; the same attributes at any size.
    shapes.push_back({"one_tag_of_many_attributes", [](std::size_t n) {
                          return filled(opening() + "<div", n,
                                        [](std::size_t i) {
                                            return " data-attributo-" + std::to_string(i) + "=\"" +
                                                   std::string(120, 'v') + "\"";
                                        },
                                        ">x</div>");
                      }});
    shapes.push_back({"long_style_full_of_blanks", [](std::size_t n) {
                          return same(opening() + "<div style=\"color: red;", n, "   margin : 0 ;   ",
                                      "\">Testo</div>");
                      }});
    shapes.push_back({"many_attributes_per_tag",
                      [](std::size_t n) { return same(opening(), n, "<span" + attributes(255) + ">x</span>"); }});
    shapes.push_back({"inline_parts", [](std::size_t n) {
                          return filled(opening(), n, [](std::size_t i) {
                              return "<img src=\"cid:" + previewPartId(i % 1000) + "\" alt=\"figura\"> ";
                          });
                      },
                      1000});
    shapes.push_back({"long_comments", [](std::size_t n) {
                          std::string comment;
                          while (comment.size() < n / 4)
                              comment += "nota bene - ";
                          return filled(opening(), n, [comment](std::size_t) {
                              return "<!-- " + comment + "<div> -->" + "<p>Testo</p>";
                          });
                      }});
    shapes.push_back({"unclosed_quote", [](std::size_t n) {
                          return same(opening() + "<img alt=\"", n, "parole senza fine e <p>paragrafi</p> ");
                      }});
    shapes.push_back({"script_tags_never_ended", [](std::size_t n) { return same(opening(), n, "<script>x "); }});
    shapes.push_back({"local_image_references",
                      [](std::size_t n) { return same(opening(), n, "<img src=\"file:///tmp/logo.gif\">"); }});
    shapes.push_back({"font_left_open_in_every_paragraph", [](std::size_t n) {
                          return same(opening(), n, "<p><font face=\"Arial\">x</p>");
                      }});
    return shapes;
}

// A received mail whose HTML body (charset `charset`) is `shape` at about `bytes`, with its inline
// image parts when it names some.
inline std::string previewMail(const PreviewShape& shape, std::string_view charset, std::size_t bytes)
{
    std::string out = "From: anna@example.it\r\nTo: ufficio@example.it\r\nSubject: Anteprima\r\n"
                      "Date: Mon, 15 Jan 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n";
    const std::string html = shape.html(bytes);
    const std::string htmlHeaders = "Content-Type: text/html; charset=\"" + std::string(charset) +
                                    "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    if (shape.inlineParts == 0) {
        out += htmlHeaders;
        orv::mime::AppendBase64Lines(out, html);
        return out;
    }
    out += "Content-Type: multipart/related; boundary=\"rel\"\r\n\r\n--rel\r\n" + htmlHeaders;
    orv::mime::AppendBase64Lines(out, html);
    for (std::size_t i = 0; i < shape.inlineParts; ++i) {
        out += "--rel\r\nContent-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <" +
               previewPartId(i) + ">\r\n\r\n";
        orv::mime::AppendBase64Lines(out, "GIF89a" + std::to_string(i));
    }
    out += "--rel--\r\n";
    return out;
}

} // namespace orv::test

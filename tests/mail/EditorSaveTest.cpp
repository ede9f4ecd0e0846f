/*
 * Checks what the editor decides before a message leaves it or is written to disk: whether an
 * address field passes, whether to ask about the charset, and which bytes and file name "Salva con
 * nome..." gives. Each table of cases feeds one parameterised test body, and the case's name
 * becomes the test's suffix, so names must be unique and hold letters, digits and underscores
 * alone. The functions get plain values and the shared address book is const, so the order of the
 * cases does not matter.
 */
#include "EditorSave.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// --- Address fields ---------------------------------------------------------------------------------

const TArAccountInterni internalBook = {{4, "Anna", "anna@orvanto"}, {8, "Segreteria", "segreteria"}};

struct AddressCase {
    const char* name;
    std::string text;
    bool internal;
    bool passes;
    std::string error;
};

class AddressField : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressField, PassesOrSaysWhy)
{
    const AddressCase& c = GetParam();
    // Starts non-empty so that the passing cases, which expect "", prove that a successful check
    // clears what the caller's variable held before.
    AnsiString error = "stale";
    EXPECT_EQ(CheckAddressField(c.text, c.internal, internalBook, error), c.passes);
    EXPECT_EQ(error, c.error);
}

// An internal account may write to addresses in internalBook alone, compared without regard to
// case. An external account may write anywhere, but a name without "@" must be in the book:
// "segreteria" passes and "mario" does not. A blank field passes, while " , ; " fails because it
// has separators but no address. Syntax errors quote the field as typed and add a line with the
// reason.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressField,
    ::testing::Values(
        AddressCase{"blank", "   ", true, true, ""},
        AddressCase{"external_to_outside", "mario@esterno.it", false, true, ""},
        AddressCase{"internal_to_outside", "Mario <mario@esterno.it>", true, false,
                    "\r\nImpossibile inviare all'esterno da un account interno.\r\n"
                    "Errore nell'indirizzo \"Mario\" <mario@esterno.it>"},
        AddressCase{"internal_to_internal_any_case", "ANNA@Orvanto, segreteria", true, true, ""},
        AddressCase{"external_to_a_bare_name", "anna@orvanto, mario", false, false, "\r\nErrore nell'indirizzo mario"},
        AddressCase{"external_to_an_internal_name", "segreteria", false, true, ""},
        AddressCase{"quotes_and_commas_in_names", "\"Rossi, Mario\" <mario@x.it>, 'Bianchi' <b@x.it>", false, true, ""},
        AddressCase{"only_separators", " , ; ", false, false, "\r\nErrore nell'indirizzo  , ; "},
        AddressCase{"open_quote", "\"Rossi <r@x.it>", false, false,
                    "\r\nErrore nell'indirizzo \"Rossi <r@x.it>\r\nVirgolette non chiuse."},
        AddressCase{"open_angle", "Rossi <r@x.it", false, false,
                    "\r\nErrore nell'indirizzo Rossi <r@x.it\r\nParentesi angolare non chiusa."},
        AddressCase{"stray_angle", "r@x.it>", false, false,
                    "\r\nErrore nell'indirizzo r@x.it>\r\nParentesi angolare chiusa senza essere stata aperta."}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The charset question -----------------------------------------------------------------------------

struct CharsetCase {
    const char* name;
    const char* charset;
    bool readOnly;
    bool changed;
    // A std::string, since the latin9_nul case holds a NUL that a C string would end at.
    std::string text;
    std::size_t slot;   // which of the seven texts holds it
    bool asks;
};

class CharsetQuestion : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(CharsetQuestion, AsksOnlyForTextTheCharsetMayNotShow)
{
    const CharsetCase& c = GetParam();
    TCharsetCheck check;
    check.Charset = c.charset;
    check.ReadOnly = c.readOnly;
    check.Changed = c.changed;
    // Every text is plain ASCII except the one in the slot, so the answer depends on that text
    // alone, wherever it stands.
    check.Texts.fill("plain");
    check.Texts[c.slot] = c.text;
    EXPECT_EQ(CharsetWarningNeeded(check), c.asks);
}

// For ISO-8859-15 the limits are byte 0x7F, which does not ask, and 0x80, which does; a NUL asks
// too. The same accented text raises no question in the system charset, ISO-8859-1 or UTF-8, nor
// when the message is unchanged or read-only.
INSTANTIATE_TEST_SUITE_P(
    Cases, CharsetQuestion,
    ::testing::Values(CharsetCase{"system_default", "", false, true, "Perch\xE9", 0, false},
                      CharsetCase{"system_default_by_name", "windows-1252", false, true, "Perch\xE9", 0, false},
                      CharsetCase{"latin9_accented", "ISO-8859-15", false, true, "Perch\xE9", 0, true},
                      CharsetCase{"latin9_in_the_subject", "ISO-8859-15", false, true, "Perch\xE9", 6, true},
                      CharsetCase{"latin9_ascii_only", "ISO-8859-15", false, true, "Perche'\x7F", 0, false},
                      CharsetCase{"latin9_byte_128", "ISO-8859-15", false, true, "\x80", 3, true},
                      CharsetCase{"latin9_nul", "ISO-8859-15", false, true, std::string("a\0b", 3), 4, true},
                      CharsetCase{"iso_8859_1", "ISO-8859-1", false, true, "Perch\xE9", 0, false},
                      CharsetCase{"utf8", "UTF-8", false, true, "Perch\xC3\xA9", 0, false},
                      CharsetCase{"utf7", "utf-7", false, true, "\xFF", 0, false},
                      CharsetCase{"unchanged", "ISO-8859-15", false, false, "Perch\xE9", 0, false},
                      CharsetCase{"read_only", "ISO-8859-15", true, true, "Perch\xE9", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- "Salva con nome..." --------------------------------------------------------------------------

struct SaveAsCase {
    const char* name;
    TSaveAsKind kind;
    std::string html;
    // Empty stands for the system charset, which the saved HTML names as WINDOWS-1252.
    const char* charset;
    QString bodyText;
    std::string expected;
};

class SaveAsBytes : public ::testing::TestWithParam<SaveAsCase> {};

TEST_P(SaveAsBytes, FollowTheFilter)
{
    const SaveAsCase& c = GetParam();
    // The MIME source and the plain text are fixed markers, so the result shows which source the
    // kind selected.
    EXPECT_EQ(SaveAsContents(c.kind, "MIME", c.html, c.charset, "Testo", c.bodyText), c.expected);
}

// The Unicode case expects FF FE, then 41 00, E8 00 and AC 20: eight bytes, with the length given
// because of the NULs. The literal is split after \xFE because the "A" would otherwise be read as
// another hex digit. An empty body gives no bytes at all, not even the FF FE.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveAsBytes,
    ::testing::Values(
        SaveAsCase{"mime", TSaveAsKind::Mime, "<p>x</p>", "", {}, "MIME"},
        SaveAsCase{"text", TSaveAsKind::Text, "<p>x</p>", "", {}, "Testo"},
        SaveAsCase{"fragment_gets_meta_and_frame", TSaveAsKind::Html, "<p>Ciao</p>", "ISO-8859-15", {},
                   "<HTML><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=ISO-8859-15\"><p>Ciao</p></HTML>"},
        SaveAsCase{"system_charset_named", TSaveAsKind::Html, "<p>Ciao</p>", "", {},
                   "<HTML><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=WINDOWS-1252\"><p>Ciao</p></HTML>"},
        SaveAsCase{"fragment_with_content_type_gets_frame_only", TSaveAsKind::Html,
                   "<meta HTTP-EQUIV=\"content-TYPE\" content=\"text/html\"><p>Ciao</p>", "UTF-8", {},
                   "<HTML><meta HTTP-EQUIV=\"content-TYPE\" content=\"text/html\"><p>Ciao</p></HTML>"},
        SaveAsCase{"whole_document_unchanged", TSaveAsKind::Html, "<Html><body>Ciao</body></html>", "UTF-8", {},
                   "<Html><body>Ciao</body></html>"},
        SaveAsCase{"empty_html", TSaveAsKind::Html, "", "UTF-8", {}, ""},
        SaveAsCase{"unicode_text", TSaveAsKind::UnicodeText, "", "", QStringLiteral(u"A\u00E8\u20AC"),
                   std::string("\xFF\xFE" "A\0" "\xE8\0" "\xAC\x20", 8)},
        SaveAsCase{"unicode_empty_body", TSaveAsKind::UnicodeText, "<p>x</p>", "", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SaveAsName, IsTheSafeTrimmedSubjectCutTo60)
{
    EXPECT_EQ(SaveAsFileName("  Offerta a/b: 10?  "), "Offerta a-b_ 10_");
    EXPECT_EQ(SaveAsFileName(".."), "_");
    EXPECT_EQ(SaveAsFileName(std::string(100, 'x')), std::string(60, 'x'));
    // Each unsuitable character becomes one other, so 59 letters plus two slashes make 61
    // characters; the cut at 60 keeps the first replacement and drops the second.
    EXPECT_EQ(SaveAsFileName(std::string(59, 'x') + "/\\"), std::string(59, 'x') + "-");
}

} // namespace

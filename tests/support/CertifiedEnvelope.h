#pragma once

#include "AttachList.h"
#include "MailText.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Certified e-mail as it arrives: the provider's envelope around the sender's message
// ("postacert.eml"), with the certification data and the signature.
namespace orv::test::certified {

// The sender's message: a text and one PDF document, answered through its Reply-To.
inline const std::string innerMail = orv::test::mail({
    "From: Anna Bianchi <anna@pec.example.it>",
    "To: Mario Rossi <mario@pec.example.it>",
    "Cc: ufficio@pec.example.it",
    "Reply-To: segreteria@pec.example.it",
    "Subject: Offerta 2027",
    "Date: Tue, 10 Nov 2026 10:00:00 +0100",
    "Message-ID: <inner.1@pec.example.it>",
    "MIME-Version: 1.0",
    "Content-Type: multipart/mixed; boundary=\"in\"",
    "",
    "--in",
    "Content-Type: text/plain; charset=\"windows-1252\"",
    "",
    "Testo interno",
    "--in",
    "Content-Type: application/pdf; name=\"offerta.pdf\"",
    "Content-Transfer-Encoding: base64",
    "Content-Disposition: attachment; filename=\"offerta.pdf\"",
    "",
    "JVBERi0xLjQKJSVFT0YK",
    "--in--",
});

// One "postacert.eml" part of an envelope.
struct InnerPart {
    std::string fileName = "postacert.eml";
    std::string text = innerMail;
    std::string extraHeaders;   // e.g. a Content-ID
    std::string disposition = "inline";
};

inline InnerPart part() { return {}; }
inline InnerPart named(std::string fileName) { InnerPart p; p.fileName = std::move(fileName); return p; }
inline InnerPart holding(std::string text) { InnerPart p; p.text = std::move(text); return p; }
inline InnerPart withHeaders(std::string headers) { InnerPart p; p.extraHeaders = std::move(headers); return p; }
inline InnerPart disposed(std::string disposition) { InnerPart p; p.disposition = std::move(disposition); return p; }

// The provider's envelope as certified mail arrives: its own text, the certification data, the
// sender's message, and the signature around it all.
inline std::string envelope(const std::vector<InnerPart>& inner, const std::string& dataName = "daticert.xml",
                            const std::string& signatureName = "smime.p7s")
{
    std::string text = orv::test::mail({
        "From: \"Per conto di: anna@pec.example.it\" <posta-certificata@pec.provider.it>",
        "To: mario@pec.example.it",
        "Subject: POSTA CERTIFICATA: Offerta 2027",
        "Date: Tue, 10 Nov 2026 10:00:05 +0100",
        "Message-ID: <opec.envelope.1@pec.provider.it>",
        "MIME-Version: 1.0",
        "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=sha1; boundary=\"sig\"",
        "",
        "--sig",
        "Content-Type: multipart/mixed; boundary=\"mix\"",
        "",
        "--mix",
        "Content-Type: text/plain; charset=\"iso-8859-1\"",
        "",
        "Messaggio di posta certificata",
        "--mix",
        "Content-Type: application/xml; name=\"" + dataName + "\"",
        "Content-Disposition: inline; filename=\"" + dataName + "\"",
        "",
        "<postacert tipo=\"posta-certificata\"/>",
    });
    for (const InnerPart& p : inner) {
        text += orv::test::mail({"--mix", "Content-Type: message/rfc822; name=\"" + p.fileName + "\""});
        text += p.extraHeaders;
        text += orv::test::mail({"Content-Disposition: " + p.disposition + "; filename=\"" + p.fileName + "\"", ""});
        text += p.text;
    }
    text += orv::test::mail({
        "--mix--",
        "--sig",
        "Content-Type: application/pkcs7-signature; name=\"" + signatureName + "\"",
        "Content-Transfer-Encoding: base64",
        "Content-Disposition: attachment; filename=\"" + signatureName + "\"",
        "",
        "MIIBAAYJKoZIhvcNAQcCoIIB",
        "--sig--",
    });
    return text;
}

// An attachment list of these names, as a stored message keeps it.
inline TAttachList listOf(std::initializer_list<const char*> names)
{
    TAttachList list;
    for (const char* n : names)
        list.push_back({"", n, 10, static_cast<std::int32_t>(list.size()), false});
    return list;
}

} // namespace orv::test::certified

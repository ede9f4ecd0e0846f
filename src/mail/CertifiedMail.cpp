#include "CertifiedMail.h"

#include "BFSMsg.h"
#include "IdMessage.h"
#include "IdMessageClient.h"
#include "MailBodies.h"
#include "MessageStore.h"
#include "TextChars.h"

#include <optional>

namespace {

constexpr const char* innerName = "postacert.eml";

[[nodiscard]] bool isEnvelope(const TAttachList& list)
{
    for (const char* name : {innerName, "daticert.xml", "smime.p7s"})
        if (FindAttachment(name, list) < 0)
            return false;
    return true;
}

// The decoded content of the first attachment proper named "postacert.eml"; nothing when there is
// none, it is empty or it cannot be read. Later parts of that name never count: a provider writes
// one, and taking a later one would let an added part stand in for the certified message.
[[nodiscard]] std::optional<AnsiString> innerSource(const TIdMessage& envelope)
{
    for (std::size_t i = 0; i < envelope.Parts.Count(); ++i) {
        const TIdMessagePart& part = envelope.Parts[i];
        if (!IsRealAttachment(part))
            continue;
        const auto& attachment = static_cast<const TIdAttachment&>(part);
        if (!orv::chars::sameText1252(attachment.FileName, innerName))
            continue;
        try {
            AnsiString storage;
            AnsiString text(attachment.Data(storage));
            // Nothing but line breaks is no message: answering it would go to nobody.
            if (orv::chars::isBlankText(text))
                return std::nullopt;
            return text;
        } catch (const EOrvanto&) {
            // An unreadable part leaves the envelope as it is; the user answers the envelope.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

bool UnwrapCertifiedMail(TMySQLClient* conn, TIdMessage& srcMsg, TBFSMsg& msg, TIdMessage* inner)
{
    if (!isEnvelope(msg.AttachList))
        return false;

    std::optional<AnsiString> source;
    {
        TIdMessage envelope;
        if (!IdMessageFromMail(conn, msg.ID, envelope, msg.Msg))
            return false;
        source = innerSource(envelope);
    }
    if (!source)
        return false;

    // Everything is done on copies and applied only once the inner message has been read, so a
    // damaged one leaves the caller with the envelope it had.
    TIdMessage scratch;
    TIdMessage& decoded = inner ? *inner : scratch;
    if (!IdMessageFromText(decoded, *source))
        return false;

    TBFSMsg unwrapped;
    ClearBFSMsg(unwrapped);
    unwrapped.Msg = std::move(*source);
    AnsiString tidyError;
    DecodeMailBody(decoded, unwrapped, tidyError);
    unwrapped.MsgSubject = decoded.Subject;

    srcMsg.Date = decoded.Date;
    srcMsg.From = decoded.From;
    srcMsg.Recipients = decoded.Recipients;
    srcMsg.CCList = decoded.CCList;
    srcMsg.ReplyTo = decoded.ReplyTo;
    msg = std::move(unwrapped);
    return true;
}

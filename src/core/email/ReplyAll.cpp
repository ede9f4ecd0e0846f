/*
 * Works out who receives a reply to all and what its subject is. PrepareReplyAll copies the
 * received lists, strips the user, the sender and the Reply-To addresses from them with
 * RemoveAddressFromList, and then joins what is left behind the main recipient. The received
 * message itself is not changed.
 */
#include "ReplyAll.h"

#include "BFSMsg.h"
#include "EmailAddress.h"
#include "IdMessage.h"
#include "SharedHelpers.h"

#include <utility>

void RemoveAddressFromList(TIdEmailAddressList& list, std::string_view address)
{
    // A trimmed copy, so it stays valid even if `address` points into the list being replaced.
    const AnsiString wanted = orv::chars::trim(address);
    if (wanted.empty())
        return;
    TIdEmailAddressList kept;
    for (const TIdEmailAddressItem& item : list)
        if (!orv::chars::sameText1252(orv::chars::trim(item.Address), wanted))
            kept.Add(item);
    list = std::move(kept);
}

void PrepareReplyAll(const TIdMessage& received, std::string_view ownAddress, const TBFSMsg& answered,
                     TBFSMsg& reply)
{
    reply.MsgSubject = "Re: " + answered.MsgSubject;
    // An empty UTF-8 subject means "use MsgSubject"; a bare "Re: " there would replace the
    // subject of the reply.
    reply.SubjectUtf8 = answered.SubjectUtf8.empty() ? AnsiString() : "Re: " + answered.SubjectUtf8;

    TIdEmailAddressList to = received.Recipients;
    TIdEmailAddressList cc = received.CCList;
    TIdEmailAddressList replyTo = received.ReplyTo;
    RemoveAddressFromList(to, ownAddress);
    RemoveAddressFromList(cc, ownAddress);
    RemoveAddressFromList(replyTo, ownAddress);

    const TIdEmailAddressItem& sender = received.From;
    const bool senderIsOther = !orv::chars::trim(sender.Address).empty() &&
                               !orv::chars::sameText1252(orv::chars::trim(sender.Address), orv::chars::trim(ownAddress));
    // The sender is taken out here because the end of the function puts him, or his Reply-To
    // addresses, in front.
    if (senderIsOther) {
        RemoveAddressFromList(cc, sender.Address);
        RemoveAddressFromList(to, sender.Address);
    }

    for (const TIdEmailAddressItem& item : replyTo)
        RemoveAddressFromList(cc, item.Address);
    // With nobody left, MsgCc keeps the value it had, whereas MsgTo is always reset.
    if (!cc.IsEmpty())
        reply.MsgCc = cc.EMailAddresses();

    reply.MsgTo.clear();
    for (const TIdEmailAddressItem& item : replyTo)
        RemoveAddressFromList(to, item.Address);
    if (!to.IsEmpty())
        reply.MsgTo = to.EMailAddresses();

    // Without a Reply-To, mail from Anna to the user and Bruno gives "Anna, Bruno". If only the
    // user was addressed, the sender stands alone, even when that is the user himself.
    if (!replyTo.IsEmpty() && !orv::chars::trim(replyTo[0].Text()).empty()) {
        const AnsiString front = replyTo.EMailAddresses();
        reply.MsgTo = reply.MsgTo.empty() ? front : front + ", " + reply.MsgTo;
    } else if (reply.MsgTo.empty()) {
        reply.MsgTo = sender.Text();
    } else if (senderIsOther) {
        reply.MsgTo = sender.Text() + ", " + reply.MsgTo;
    }
}

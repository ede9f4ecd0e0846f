#pragma once

// Certified e-mail: the provider's envelope carries the sender's message as the attachment
// "postacert.eml", next to "daticert.xml" and "smime.p7s". Replying to or forwarding an envelope
// works on the message inside it.

class TIdMessage;
class TMySQLClient;
struct TBFSMsg;

// Replaces the envelope `msg` (its attachment list, Msg or, when Msg is empty, the stored text of
// msg.ID read through `conn`) by its inner message: `msg` is cleared and takes the inner source as Msg, its bodies,
// charset, attachment list, date, Reply-To, organization, priority and subject; `srcMsg` takes the
// inner Date, From, Recipients, CCList and ReplyTo and keeps its other headers (Message-ID
// included). True when it did; false, with both arguments as they were, for a message that is not
// an envelope or whose inner message cannot be read.
//
// The envelope is recognised by its three attachment names alone: the certification data is not
// read and the signature is not checked, so nothing may call such a message verified. Only one
// level is opened: an inner message that is itself an envelope is returned as found.
//
// The images the inner HTML body shows live in files of the parsed message it was decoded into:
// `inner`, when given, is that message and keeps them on disk for as long as the caller keeps it;
// otherwise a scratch message is used and they are gone on return.
[[nodiscard]] bool UnwrapCertifiedMail(TMySQLClient* conn, TIdMessage& srcMsg, TBFSMsg& msg,
                                       TIdMessage* inner = nullptr);

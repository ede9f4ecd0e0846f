#pragma once

// The recipients and subject of a reply to every recipient of a received e-mail.

#include "Errors.h"

#include <string_view>

class TIdEmailAddressList;
class TIdMessage;
struct TBFSMsg;

// Removes every entry whose address equals `address` ignoring case and surrounding blanks; a blank
// `address` removes nothing.
void RemoveAddressFromList(TIdEmailAddressList& list, std::string_view address);

// Fills the subject ("Re: " before that of `answered`, always), MsgTo and MsgCc of `reply` for an
// answer to everybody `received` went to: the Reply-To addresses first (or else the sender), then
// the other recipients, never the user's own address `ownAddress` unless the user wrote to
// himself and nobody else is left, and no address twice between a Reply-To and To or Cc.
void PrepareReplyAll(const TIdMessage& received, std::string_view ownAddress, const TBFSMsg& answered,
                     TBFSMsg& reply);

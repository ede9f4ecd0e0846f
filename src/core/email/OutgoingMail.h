#pragma once

#include "Errors.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class TIdMessage;
class TMySQLClient;
struct TBFSMsg;

// The outgoing MIME message of an e-mail record: plain and HTML alternative, the images of the HTML
// as related parts, the attachments, a new Message-ID, the read-receipt request and our header
// "X-OV-HardNotification".

// What building a message takes from around it.
struct TOutgoingMailContext {
    // Where stored messages (attachments of a message ID) are read and whose clock dates a message;
    // without one nothing stored can be read and the local clock dates it.
    TMySQLClient* Conn = nullptr;
    // Image files the user inserted while composing this message. Besides these, only files in our
    // private temporary folders (where the parts of received messages are decoded) are attached
    // for the images of the HTML: a reference in received HTML must never mail out a local file.
    std::vector<std::filesystem::path> InsertedImages;
};

// The text shown when an image of the HTML could not be attached.
[[nodiscard]] AnsiString MissingImagesWarning();

// Sets msg.MessageID to "<" + 30 characters + ">": random hexadecimal digits, up to three letters
// or digits of MsgTo, the machine's number mixed with today's date and the time of day (the clock of
// orv::dt::Now), "@", three random hexadecimal digits and ".it". Random numbers come from
// orv::mime::MimeRandom.
void NewMessageID(TBFSMsg& msg);

// The machine's number in Message-IDs: the first 8 hexadecimal digits of /etc/machine-id, AAAAAAAA
// when it cannot be read or is zero. Tests set another file (std::nullopt restores the real one).
[[nodiscard]] std::uint32_t MachineSerial();
void SetMachineIdFileForTests(std::optional<std::filesystem::path> file);

// Builds `idMsg` from the record: the HTML's local images become "cid:" references (msg.HtmlBody
// is changed) and related parts; the attachments of msg.AttachList come from disk (index -1) or
// from `source`, else from the stored message `msgID`; msg.MessageID and msg.Msg get the new
// values. The date is that of `source`, else the database server's time. `warning` names images
// that could not be attached (MissingImagesWarning), else stays empty.
void BFSMsgToIdMessage(TIdMessage& idMsg, TIdMessage* source, std::int32_t msgID, TBFSMsg& msg, AnsiString& warning,
                       bool hardNotify, const TOutgoingMailContext& context);

// The same with the attachments of the stored message `msgID`, dated now: a stored message sent
// again. Nothing is built (and `warning` stays empty) when that message cannot be read.
void BFSMsgToIdMessageStored(TIdMessage& idMsg, TBFSMsg& msg, std::int32_t msgID, bool hardNotify,
                             AnsiString& warning, const TOutgoingMailContext& context);

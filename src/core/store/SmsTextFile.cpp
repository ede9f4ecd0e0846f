/*
 * Joins the whole text of an SMS in memory and writes it with one SaveStringToFile call; a failed
 * write leaves as an exception, so a normal return is simply true.
 */
#include "SmsTextFile.h"

#include "BFSMsg.h"
#include "FileHelpers.h"

bool SaveSMSToTextFile(const TBFSMsg& msg, const std::filesystem::path& file)
{
    const AnsiString text = "Data:    " + msg.DTRxTx + "\r\n" +
                            "Da:      " + (msg.MsgFromEx.empty() ? msg.MsgFrom : msg.MsgFromEx) + "\r\n" +
                            "A:       " + msg.MsgTo + "\r\n" +
                            "Oggetto: " + msg.MsgSubject + "\r\n" +
                            (msg.Priority == "S" ? "Flash:   Sì" : "Flash:   No") + "\r\n" +
                            "\r\n" + msg.TextBody;
    SaveStringToFile(text, file);
    return true;
}

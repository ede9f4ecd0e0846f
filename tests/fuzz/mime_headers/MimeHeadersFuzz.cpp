// Received header blocks: read into the message's fields (addresses, dates, charset, boundary,
// priority) and written back out, never crashing.
#include "IdMessage.h"
#include "MailDate.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TIdMessage msg;
    msg.RawHeaders.AddText(text);
    msg.ProcessHeaders();
    msg.RawHeaders.Clear();
    msg.Date = 1;   // keeps the clock out of it
    (void)msg.GenerateHeader();

    TIdEmailAddressList list;
    list.SetEMailAddresses(text);
    TDateTime date = 0;
    (void)orv::mime::InternetStrToDateTime(text, date);
    (void)orv::mime::ExtractBoundary(text);
    (void)orv::mime::MsgPriorityOf(text);
    return 0;
}

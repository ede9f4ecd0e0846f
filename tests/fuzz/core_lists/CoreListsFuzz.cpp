// Texts that reach the core from the server and the database: the terminal list payload, the
// attachment list of a stored message, CR-separated lists, times of day, link ids, fax numbers.
#include "AttachList.h"
#include "DocLinkID.h"
#include "FaxNumbers.h"
#include "SharedHelpers.h"
#include "TerminalList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    TArTerminali terminals;
    if (UnpackTerminalList(text, terminals)) {
        for (const auto& t : terminals)
            (void)t.descrizione();
        // A list that came in goes out byte for byte, without the ignored tail.
        if (!terminals.empty() && !text.starts_with(PackTerminalList(terminals)))
            std::abort();
    }

    TAttachList attachments;
    AttachListFromText(text, attachments);
    if (attachments.empty() == AttachListHasEntries(text))
        std::abort();
    TAttachList again;
    AttachListFromText(AttachListToText(attachments), again);

    std::vector<AnsiString> lines;
    SplitCRLines(text, false, lines);
    (void)JoinCRLines(lines);

    std::int32_t msecs = 0;
    (void)ParseTimeOfDay(text.substr(0, 6), msecs);

    AnsiString archive, key;
    (void)SplitDocLinkIDLow(text.substr(0, 18), archive, key);

    TArFaxNumbers numbers;
    (void)SplitFaxNumbers(text, ";", true, numbers);
    (void)IsValidFaxNumber(text);
    (void)AddInternationalPrefix(text, "39");
    return 0;
}

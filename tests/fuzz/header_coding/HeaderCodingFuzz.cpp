// Received header values: decoded in both target forms, and written back out, never crashing. A
// decoded value written as a file name parameter reads back whole, in either form.
#include "HeaderCoding.h"
#include "IdMessage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Values up to this length are read back; longer ones are only written, which keeps a run short.
constexpr std::size_t longestChecked = 20000;

void checkParameterReadsBack(const std::string& value, const char* charset)
{
    using namespace orv::mime;
    const auto extended = EncodeHeaderParameter("filename", value, charset, TParameterForm::Extended);
    const auto words = EncodeHeaderParameter("name", value, charset, TParameterForm::EncodedWords);
    if (extended.empty() || words.size() != 1)
        std::abort();
    if (value.size() > longestChecked || extended.front().compare(0, 9, "filename*") != 0)
        return;
    // Both forms carry control characters as blanks, so that they name the same file.
    std::string blanked = value;
    std::replace_if(blanked.begin(), blanked.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
    std::string header = "attachment";
    for (const std::string& item : extended)
        header += ";\r\n        " + item;
    // The reader takes the first MaxParameterPieces pieces of a parameter and ignores the others: a
    // value written in more reads back as the text of those it takes, a beginning of the value.
    AnsiString back;
    if (!ExtendedParameterText(header, "filename", back))
        std::abort();
    if (extended.size() <= MaxParameterPieces ? back != blanked : !blanked.starts_with(back))
        std::abort();
    // A reader drops the blanks before a first encoded word (the extended form keeps them).
    const auto leadingBlanksOff = [](std::string_view text) {
        return std::string(text.substr(std::min(text.find_first_not_of(' '), text.size())));
    };
    const std::string& item = words.front();
    if (item.size() < 7 || item.compare(0, 6, "name=\"") != 0 || item.back() != '"' ||
        leadingBlanksOff(DecodeHeader(std::string_view(item).substr(6, item.size() - 7))) != leadingBlanksOff(blanked))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    const std::string ansi = orv::mime::DecodeHeader(value);
    (void)orv::mime::DecodeHeaderUtf8(value);
    const char encoding = size > 0 && (data[0] & 1) ? 'B' : 'Q';
    (void)orv::mime::EncodeHeader(ansi, orv::mime::AddressSpecials, encoding, orv::mime::TTransfer::bit8, "UTF-8");
    (void)orv::mime::EncodeHeaderUtf8(value);
    for (const char* charset : {"WINDOWS-1252", "UTF-8", "ISO-8859-1"})
        checkParameterReadsBack(ansi, charset);
    return 0;
}

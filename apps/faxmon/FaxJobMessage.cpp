/*
 * Turns job requests and replies into frames and back, working on strings alone. A sender's encode
 * function builds the body and passes it to encodeFrame; a receiver lets readFrame cut the body
 * out of its bytes and gives it to the matching decode function. NUL separates the fields, so
 * names and paths must not contain it; decoding enforces this, while encoding writes them as
 * given. Malformed input is reported through the return value.
 */
#include "FaxJobMessage.h"

#include <limits>
#include <vector>

namespace orv::faxmon {

namespace {

constexpr std::string_view requestTag = "BXFAX1";
constexpr std::string_view acceptedTag = "OK";
constexpr std::string_view refusedTag = "NO";

bool isControl(char c)
{
    // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20: 0xE9
    // would be -23, and accented letters would be taken for control bytes.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

bool hasControl(std::string_view s)
{
    for (const char c : s)
        if (isControl(c))
            return true;
    return false;
}

// Gives one field more than there are NULs, empty ones included, so a NUL at the end of a request
// makes a fifth field and the request is turned down. The views point into `body`.
std::vector<std::string_view> splitAtNul(std::string_view body)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const auto nul = body.find('\0');
        if (nul == std::string_view::npos) {
            fields.push_back(body);
            return fields;
        }
        fields.push_back(body.substr(0, nul));
        body.remove_prefix(nul + 1);
    }
}

std::optional<std::uint32_t> parseCount(std::string_view text)
{
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum, so the range test
    // can wait until after the loop. "0" passes, "007" does not.
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::string blankControls(std::string_view text, std::size_t limit)
{
    std::string out(text.substr(0, limit));
    for (char& c : out)
        if (isControl(c))
            c = ' ';
    return out;
}

} // namespace

std::string encodeFrame(std::string_view body)
{
    std::string frame;
    const auto n = static_cast<std::uint32_t>(body.size());
    // Lowest byte first, whatever the machine's own order: a body of 300 bytes gets the prefix 2C
    // 01 00 00.
    for (int i = 0; i < 4; ++i)
        frame.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    frame.append(body);
    return frame;
}

FrameRead readFrame(std::string_view bytes)
{
    FrameRead read;
    if (bytes.size() < 4)
        return read;
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i)
        n = (n << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    if (n > maxFrameBody) {
        read.state = FrameRead::State::Invalid;
        return read;
    }
    // At least four bytes are there, so the subtraction cannot wrap.
    if (n > bytes.size() - 4)
        return read;
    read.state = FrameRead::State::Complete;
    // A view into the caller's buffer, valid only while that buffer stays unchanged.
    read.body = bytes.substr(4, n);
    read.size = 4 + static_cast<std::size_t>(n);
    return read;
}

std::string encodeFaxJobRequest(const FaxJobRequest& request)
{
    // With the longest name and path the decoder takes, the body is 6 + 1024 + 4095 + 10 bytes and
    // 3 NULs, 5138 in all, within maxFrameBody. Larger limits must keep to that.
    std::string body(requestTag);
    body.push_back('\0');
    body.append(request.documentName);
    body.push_back('\0');
    body.append(request.spoolPath);
    body.push_back('\0');
    body.append(std::to_string(request.pages));
    return encodeFrame(body);
}

std::optional<FaxJobRequest> decodeFaxJobRequest(std::string_view body)
{
    const auto fields = splitAtNul(body);
    if (fields.size() != 4 || fields[0] != requestTag)
        return std::nullopt;
    const std::string_view name = fields[1];
    const std::string_view path = fields[2];
    if (name.size() > maxDocumentName || hasControl(name))
        return std::nullopt;
    if (path.empty() || path.front() != '/' || path.size() > maxSpoolPath || hasControl(path))
        return std::nullopt;
    const auto pages = parseCount(fields[3]);
    if (!pages)
        return std::nullopt;
    return FaxJobRequest{std::string(name), std::string(path), *pages};
}

std::string encodeFaxJobReply(const FaxJobReply& reply)
{
    if (reply.accepted)
        return encodeFrame(acceptedTag);
    std::string body(refusedTag);
    body.push_back('\0');
    body.append(reply.reason.substr(0, maxReason));
    return encodeFrame(body);
}

std::optional<FaxJobReply> decodeFaxJobReply(std::string_view body)
{
    if (body == acceptedTag)
        return FaxJobReply{true, {}};
    // The NUL is required even when the reason is empty, so a bare "NO" is not a reply.
    if (body.size() >= 3 && body.substr(0, 2) == refusedTag && body[2] == '\0')
        return FaxJobReply{false, blankControls(body.substr(3), maxReason)};
    return std::nullopt;
}

std::string documentNameOfTitle(std::string_view title)
{
    std::size_t size = title.size();
    if (size > maxDocumentName) {
        // title[size] is the first byte dropped. If a three-byte character occupies bytes 1022 to
        // 1024, the cut moves from 1024 to 1022, where its first byte stops the loop. Three steps
        // suffice for the longest UTF-8 character, and limit the loss in text that is not UTF-8.
        size = maxDocumentName;
        // When the first byte cut off continues a UTF-8 character, that character goes whole.
        for (int back = 0; back < 3 && size > 0 && (static_cast<unsigned char>(title[size]) & 0xC0) == 0x80; ++back)
            --size;
    }
    std::string name(title.substr(0, size));
    for (char& c : name)
        if (isControl(c) || c == '"')
            c = ' ';
    return name;
}

} // namespace orv::faxmon

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the backend tells the session agent about a finished job, and the agent's answer, on the
// agent's socket. Every message is one frame: four bytes of length (little-endian), then the body.
// A request's body is "BXFAX1", the document name, the spool file's path and the page count,
// separated by NUL bytes; an answer's is "OK", or "NO" followed by a NUL and the reason.
namespace orv::faxmon {

// Bodies are small; a longer frame is refused before anything is read into memory.
inline constexpr std::size_t maxFrameBody = 8192;
inline constexpr std::size_t maxDocumentName = 1024;
inline constexpr std::size_t maxSpoolPath = 4095;
inline constexpr std::size_t maxReason = 512;

struct FaxJobRequest {
    std::string documentName;  // as documentNameOfTitle made it
    std::string spoolPath;     // absolute
    std::uint32_t pages = 0;
};

struct FaxJobReply {
    bool accepted = false;
    std::string reason;  // why not, Windows-1252; empty when accepted
};

[[nodiscard]] std::string encodeFrame(std::string_view body);

struct FrameRead {
    enum class State { Incomplete, Complete, Invalid };
    State state = State::Incomplete;
    std::string_view body;  // when complete
    std::size_t size = 0;   // bytes of the whole frame, when complete
};
// The first frame of `bytes`: incomplete until its length and body are there; invalid when the
// length says more than maxFrameBody.
[[nodiscard]] FrameRead readFrame(std::string_view bytes);

[[nodiscard]] std::string encodeFaxJobRequest(const FaxJobRequest& request);
// Nothing for a body that is not a request: wrong tag or number of fields, a document name longer
// than maxDocumentName or with control bytes, a path that is empty, relative, too long or holds
// control bytes, a page count that is not a plain decimal number of 32 bits.
[[nodiscard]] std::optional<FaxJobRequest> decodeFaxJobRequest(std::string_view body);

[[nodiscard]] std::string encodeFaxJobReply(const FaxJobReply& reply);
// The reason comes from another process and ends up in the printing system's log: control bytes
// become blanks and it is cut at maxReason.
[[nodiscard]] std::optional<FaxJobReply> decodeFaxJobReply(std::string_view body);

// The document name of a job title: control bytes (and '"', so that the name always stays one
// argument to the programs that quote it) become blanks, and it is cut at maxDocumentName bytes,
// never inside a UTF-8 character.
[[nodiscard]] std::string documentNameOfTitle(std::string_view title);

} // namespace orv::faxmon

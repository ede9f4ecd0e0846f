// Writes the seeds of this fuzz target: a byte with the count of read sizes (low 3 bits) and of
// extra copies of the stream (next 4 bits), the read sizes, then a server stream.
// Built and run from this folder:
//   g++ -std=c++20 -I../../../src/core -I../../../src/platform make_corpus.cpp
//       ../../../src/core/ServerRecords.cpp -o /tmp/make_corpus && /tmp/make_corpus corpus

#include "ServerRecords.h"

#include <fstream>
#include <string>

namespace {

void writeSeed(const std::string& file, const std::string& reads, const AnsiString& stream, int extraCopies = 0)
{
    std::ofstream out(file, std::ios::binary);
    out << static_cast<char>(reads.size() | static_cast<std::size_t>(extraCopies) << 3) << reads << stream;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : "corpus";
    const AnsiString refresh = EncodeServerMessage("REFRESH", 12, 1, "");
    const AnsiString progress = EncodeServerMessage("FETCHPROGRESS", 3, 40, "Ricezione 4 di 10");
    const AnsiString termList = EncodeServerMessage("RETURN_OK", 3, 0, "PC000001Segreteria");

    writeSeed(dir + "/pushes_split", std::string("\x05\x28", 2), refresh + progress + termList);
    writeSeed(dir + "/bad_header_after_a_push", std::string("\x1f", 1),
              progress + EncodeServerHeader("SENDEND", 1, 0, -1) + refresh);
    writeSeed(dir + "/past_the_buffer", {}, EncodeServerHeader("REFRESH", 1, 0, 65505) + refresh);
    writeSeed(dir + "/blocking_answer", {}, refresh + progress + EncodeServerMessage("RET_OK_BLOCK", 7, 0, "fatto"));
    writeSeed(dir + "/error_answer", std::string("\x01\x00\x07", 3),
              EncodeServerMessage("SENDPROGRESS", 1, 2, "") + EncodeServerMessage("RETURN_ERR", 0, 0, "Linea occupata"));
    // Sixteen copies of 4096 bytes: the first header announces the rest, the largest message, which
    // fills the buffer exactly.
    const AnsiString unit = EncodeServerHeader("FETCHEND", 3, 1, orv::srv::MaxPayloadLength) + AnsiString(4096 - 32, 'x');
    writeSeed(dir + "/fills_the_buffer", std::string("\x00\xff", 2), unit, 15);
    return 0;
}

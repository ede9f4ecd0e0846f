// Opens a table made of the fuzzer's bytes and reads every record, field and memo.
// Input: 4 bytes little-endian length n, then n bytes of .DBF, then the .FPT (absent when empty).

#include "KTTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

// The folder is made on the first call and kept for the whole run, so each input finds the files
// the previous one left there.
const std::string& folder()
{
    static const std::string path = [] {
        // Static because mkdtemp writes the final name into it and the exit handler, which
        // captures nothing, reads it later. It is built before the handler is registered, so it is
        // destroyed only after the handler has run.
        static std::string pattern = (std::filesystem::temp_directory_path() / "xbase_open-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        // The work folder goes when the run ends, so runs leave nothing in the temporary folder.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(pattern, ignored);
        });
        return pattern;
    }();
    return path;
}

void writeFile(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void readAll(TKTTable* t)
{
    const std::uint32_t count = KTRecCount(t);
    // The cap bounds the work for one input, whatever count the table reports.
    for (std::uint32_t n = 1; n <= count && n <= 2000; ++n) {
        try {
            KTGo(t, static_cast<std::int32_t>(n));
        } catch (const EOrvanto&) {
            continue;
        }
        for (int f = 1; f <= KTFieldCount(t); ++f) {
            // Caught per field, so one unreadable value does not keep the remaining fields from
            // being read.
            try {
                (void)KTFieldStrTrim(t, f);
                const AnsiString name = KTFieldName(t, f);
                switch (KTFieldType(t, f)) {
                case 'N':
                    (void)KTFieldCurr(t, name);
                    if (KTFieldDec(t, f) == 0)
                        (void)KTFieldInt(t, name);
                    break;
                case 'M':
                case 'G':
                    (void)KTMemoStr(t, f);
                    break;
                default:
                    break;
                }
            } catch (const EOrvanto&) {
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    // Each byte is widened before its shift, so the top one cannot reach an int's sign bit. Bytes
    // 65, 1, 0, 0 give 65 + 256 = 321.
    std::size_t dbfSize = std::size_t{data[0]} | std::size_t{data[1]} << 8 | std::size_t{data[2]} << 16
        | std::size_t{data[3]} << 24;
    data += 4;
    size -= 4;
    // A length beyond the input gives everything to the .DBF and keeps the subtraction below from
    // wrapping.
    if (dbfSize > size)
        dbfSize = size;
    const std::string base = folder() + "/T";
    writeFile(base + ".DBF", data, dbfSize);
    // Without this, an input with no memo part would be opened beside an earlier input's .FPT. A
    // file that is already absent is no error here.
    std::filesystem::remove(base + ".FPT");
    if (size > dbfSize)
        writeFile(base + ".FPT", data + dbfSize, size - dbfSize);
    try {
        TKTDatabase db;
        if (TKTTable* t = KTOpen(&db, base, true))
            readAll(t);
    } catch (const EOrvanto&) {
    }
    return 0;
}

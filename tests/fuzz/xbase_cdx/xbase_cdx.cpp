// Opens a table whose .CDX is the fuzzer's bytes, seeks and scans every tag it accepts, then appends a
// record and rewrites one under the table lock, so that key maintenance meets the damaged trees too.
// The .DBF is fixed: NOME C(10) with a few records, the field the seed indexes use; it is written anew
// for every input.

#include "KTCdx.h"
#include "KTClock.h"
#include "KTTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// Each pause jumps past the retry limit, so that a damaged tree gives up after one more attempt.
class JumpingClock final : public KTClock {
public:
    [[nodiscard]] std::chrono::steady_clock::time_point now() const override { return m_now; }
    void sleepFor(std::chrono::milliseconds) override { m_now += std::chrono::seconds(61); }

private:
    std::chrono::steady_clock::time_point m_now{};
};

const std::string& base()
{
    static const std::string path = [] {
        static std::string pattern = (std::filesystem::temp_directory_path() / "xbase_cdx-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        // The work folder goes when the run ends, so runs leave nothing in the temporary folder.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(pattern, ignored);
        });
        return pattern + "/T";
    }();
    return path;
}

void writeTable()
{
    static const std::vector<unsigned char> image = [] {
        const char* names[] = {"MIBIANCHI ", "RMROSSI   ", "RMVERDI   ", "TOZANI    "};
        std::vector<unsigned char> dbf(32 + 32 + 1, 0);
        dbf[0] = 3;
        dbf[4] = 4;
        dbf[8] = 65;
        dbf[10] = 11;
        dbf[29] = 3;
        std::memcpy(dbf.data() + 32, "NOME", 4);
        dbf[32 + 11] = 'C';
        dbf[32 + 16] = 10;
        dbf[64] = 13;
        for (const char* n : names) {
            dbf.push_back(' ');
            dbf.insert(dbf.end(), n, n + 10);
        }
        dbf.push_back(26);
        return dbf;
    }();
    std::ofstream(base() + ".DBF", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

// Appends and rewrites under the lock; failures on a damaged index are expected.
void writeRecords(TKTTable* t)
{
    if (KTLock(t) != 0)
        return;
    for (const char* name : {"RMNERI", "ZZZ", ""}) {
        try {
            KTAppendStart(t);
            KTPutStr(t, 1, name);
            KTAppend(t);
        } catch (const EOrvanto&) {
            KTSetChanged(t, false);
        }
    }
    for (std::int32_t recNo : {2, 1}) {
        try {
            KTGo(t, recNo);
            KTPutStr(t, 1, "AAA");
            KTWriteBuffer(t);
        } catch (const EOrvanto&) {
            KTSetChanged(t, false);
        }
    }
    try {
        KTUnlock(t);
    } catch (const EOrvanto&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static JumpingClock clock;
    KTCDXSetClock(&clock);
    std::ofstream(base() + ".CDX", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    writeTable();
    try {
        TKTDatabase db;
        TKTTable* t = KTOpen(&db, base(), true);
        if (!t)
            return 0;
        for (const auto& tag : t->DataFile->Tags) {
            const AnsiString name = tag->Name;
            (void)KTSelectTag(t, name);
            for (const char* key : {"", "M", "RMROSSI", "RMROSSI   XYZ", "\xFF"}) {
                try {
                    (void)KTSeek(t, key);
                } catch (const EOrvanto&) {
                }
            }
            TInternalCond range;
            range.Lower.Value = "ROSSI";
            range.Lower.Inclusive = false;
            range.Upper.Value = "V";
            range.Upper.Partial = true;
            TCDXContiene contains;
            contains.Active = true;
            contains.First = 3;
            contains.Last = 300;
            contains.Text = "SS";
            std::vector<std::int32_t> found;
            try {
                KTSeekRange(t, "RM", &range, 10, &contains, 0, found);
                KTSeekRange(t, "", nullptr, 0, nullptr, 3, found);
            } catch (const EOrvanto&) {
            }
        }
        writeRecords(t);
    } catch (const EOrvanto&) {
    }
    return 0;
}

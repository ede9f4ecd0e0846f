// Opens a table whose .CDX is the fuzzer's bytes, then seeks and scans every tag it accepts.
// The .DBF is fixed: NOME C(10) with a few records, the field the seed indexes use.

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
        std::string pattern = (std::filesystem::temp_directory_path() / "xbase_cdx-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        const std::string b = pattern + "/T";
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
        std::ofstream(b + ".DBF", std::ios::binary)
            .write(reinterpret_cast<const char*>(dbf.data()), static_cast<std::streamsize>(dbf.size()));
        return b;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static JumpingClock clock;
    KTCDXSetClock(&clock);
    std::ofstream(base() + ".CDX", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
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
    } catch (const EOrvanto&) {
    }
    return 0;
}

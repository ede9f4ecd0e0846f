// Compiles arbitrary expression texts against a small table and evaluates what compiles; also
// runs arbitrary p-code. The first byte chooses: even = expression text, odd = raw code.

#include "KTExpr.h"
#include "KTTypes.h"

#include <cstring>
#include <string_view>

namespace {

struct Tables {
    TKTDataFile mainData;
    TKTDataFile relatedData;
    TKTTable main;
    TKTTable related;
    std::vector<unsigned char> mainBuf;
    std::vector<unsigned char> relatedBuf;

    static void add(TKTDataFile& d, const char* name, char type, int length, int& offset)
    {
        TKTFieldDesc f;
        std::strncpy(f.Name, name, sizeof f.Name - 1);
        f.Type = type;
        f.Offset = offset;
        f.Length = static_cast<std::uint8_t>(length);
        offset += length;
        d.Fields.push_back(f);
    }

    Tables()
    {
        int offset = 1;
        add(mainData, "COD", 'C', 1, offset);
        add(mainData, "NOME", 'C', 40, offset);
        add(mainData, "DATA", 'D', 8, offset);
        add(mainData, "NUM", 'N', 5, offset);
        add(mainData, "FLAG", 'L', 1, offset);
        add(mainData, "NOTE", 'M', 10, offset);
        add(mainData, "LUNGO", 'C', 255, offset);
        mainBuf.assign(static_cast<std::size_t>(offset) + 1, ' ');
        const char sample[] = "aZ\0\t\r\n\xE0\xFF\xF7 9";
        for (std::size_t i = 0; i < mainBuf.size(); ++i)
            mainBuf[i] = static_cast<unsigned char>(sample[i % (sizeof sample - 1)]);
        offset = 1;
        add(relatedData, "RCOD", 'C', 3, offset);
        add(relatedData, "RDATA", 'D', 8, offset);
        relatedBuf.assign(static_cast<std::size_t>(offset), 'r');
        main.DataFile = &mainData;
        related.DataFile = &relatedData;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Tables t;
    if (size == 0)
        return 0;
    const bool rawCode = data[0] & 1;
    const int mark = (data[0] & 2) ? 3 : 0;
    const std::span<const unsigned char> rest(data + 1, size - 1);
    const TArBuf buffers{t.mainBuf, t.relatedBuf};
    AnsiString result;
    try {
        if (rawCode) {
            KTEvalExpr(mark, buffers, rest, result);
            return 0;
        }
        const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
        std::vector<unsigned char> code((data[0] & 4) ? 256 : 65536);
        int length = 0;
        KTCompileExpr(&t.main, TArDATA4{&t.related}, text, code, length);
        KTEvalExpr(mark, buffers, std::span<const unsigned char>(code.data(), static_cast<std::size_t>(length)),
                   result);
    } catch (const EOrvanto&) {
    }
    try {
        TTagFieldsList parts;
        KTAnalyseKeyExpr(&t.main, std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()), parts);
    } catch (const EOrvanto&) {
    }
    return 0;
}

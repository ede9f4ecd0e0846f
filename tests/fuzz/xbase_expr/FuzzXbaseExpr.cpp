// Compiles arbitrary expression texts against a small table and evaluates what compiles; also
// runs arbitrary p-code. The first byte chooses: bit 0 raw code instead of a text, bit 1 the
// Windows-1252 upper-casing rule, bit 2 a tag-sized code buffer.

#include "../../xbase/ExprFixtures.h"
#include "KTExpr.h"

#include <string_view>

namespace {

struct Tables {
    orv::test::MemTable main{{"COD", 'C', 1}, {"NOME", 'C', 40}, {"DATA", 'D', 8}, {"NUM", 'N', 5},
                             {"FLAG", 'L', 1}, {"NOTE", 'M', 10}, {"LUNGO", 'C', 255}};
    orv::test::MemTable related{{"RCOD", 'C', 3}, {"RDATA", 'D', 8}};

    Tables()
    {
        // Record bytes of every sort: NUL, blanks and line ends, accented and high bytes.
        const char sample[] = "aZ\0\t\r\n\xE0\xFF\xF7 9";
        std::vector<unsigned char>& rec = main.record();
        for (std::size_t i = 0; i < rec.size(); ++i)
            rec[i] = static_cast<unsigned char>(sample[i % (sizeof sample - 1)]);
        related.record().pop_back(); // a buffer without the spare byte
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
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    const TArBuf buffers{t.main.record(), t.related.record()};
    AnsiString result;
    try {
        if (rawCode) {
            KTEvalExpr(mark, buffers, rest, result);
            return 0;
        }
        std::vector<unsigned char> code((data[0] & 4) ? 256 : 65536);
        int length = 0;
        KTCompileExpr(t.main.table(), TArDATA4{t.related.table()}, text, code, length);
        KTEvalExpr(mark, buffers, std::span<const unsigned char>(code.data(), static_cast<std::size_t>(length)),
                   result);
    } catch (const EOrvanto&) {
    }
    try {
        TTagFieldsList parts;
        KTAnalyseKeyExpr(t.main.table(), text, parts);
    } catch (const EOrvanto&) {
    }
    return 0;
}

/*
 * Builds tables in memory and assembles p-code by hand, so that compiled expressions can be
 * compared byte for byte. A MemTable lays out its fields, takes record values through put() and
 * lends out a table handle that is valid only while the MemTable lives. The encoding helpers
 * produce single instructions that operator+ joins, while compile() runs the real compiler into a
 * buffer of a chosen size and trims it to the code written.
 */
#pragma once

// In-memory tables for the expression tests: field lists and record buffers built directly, no
// files involved.

#include "KTExpr.h"
#include "KTTypes.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace orv::test {

struct FieldDef {
    const char* name;
    char type;
    int length;
};

// A table handle whose data file holds only the field list; fields are laid out from offset 1.
class MemTable {
public:
    MemTable(std::initializer_list<FieldDef> fields)
    {
        int offset = 1;
        for (const FieldDef& f : fields) {
            TKTFieldDesc d;
            std::strncpy(d.Name, f.name, sizeof d.Name - 1);
            d.Offset = offset;
            d.Type = f.type;
            // The descriptor keeps the length in one byte but the offset advances by the full int,
            // so a field must not be longer than 255.
            d.Length = static_cast<std::uint8_t>(f.length);
            offset += f.length;
            data_.Fields.push_back(d);
        }
        data_.FieldCount = static_cast<std::int32_t>(data_.Fields.size());
        // The name index, as opening a table builds it.
        for (std::size_t i = 0; i < data_.Fields.size(); ++i) {
            TKTFieldName n;
            std::memcpy(n.Name, data_.Fields[i].Name, sizeof n.Name);
            n.Index = static_cast<std::int32_t>(i);
            data_.FieldNames.push_back(n);
        }
        std::stable_sort(data_.FieldNames.begin(), data_.FieldNames.end(),
                         [](const TKTFieldName& a, const TKTFieldName& b) { return std::strncmp(a.Name, b.Name, 10) < 0; });
        table_.DataFile = &data_;
        // Blank-filled, so a field that is never put reads as blanks; one spare byte follows the
        // last field.
        table_.RecBuf.assign(static_cast<std::size_t>(offset) + 1, ' ');
    }
    // table_ points at data_ inside the same object, so a copy would refer to the source's field
    // list.
    MemTable(const MemTable&) = delete;
    MemTable& operator=(const MemTable&) = delete;

    TKTTable* table() { return &table_; }

    const TKTFieldDesc& field(const char* name) const
    {
        for (const TKTFieldDesc& d : data_.Fields)
            if (std::strcmp(d.Name, name) == 0)
                return d;
        throw std::logic_error(std::string("no field ") + name);
    }

    // Stores `value` at the field's place (bytes beyond the field length are dropped, short
    // values are blank-padded).
    void put(const char* name, const std::string& value)
    {
        const TKTFieldDesc& d = field(name);
        for (int i = 0; i < d.Length; ++i)
            table_.RecBuf[static_cast<std::size_t>(d.Offset + i)]
                = static_cast<unsigned char>(i < static_cast<int>(value.size()) ? value[static_cast<std::size_t>(i)] : ' ');
    }

    std::vector<unsigned char>& record() { return table_.RecBuf; }

private:
    TKTDataFile data_;
    TKTTable table_;
};

using Code = std::vector<unsigned char>;

inline Code operator+(Code a, const Code& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Code word(int w)
{
    // Low byte first: 300 becomes 0x2C, 0x01. Values must lie in 0..65535.
    return {static_cast<unsigned char>(w & 0xFF), static_cast<unsigned char>(w >> 8)};
}

inline Code load(int table, int first, int end, unsigned char op = ktexpr::opLoad)
{
    // Seven bytes in all; `end` is exclusive, so load(0, 2, 32) covers 30 bytes.
    return Code{op} + word(table) + word(first) + word(end);
}

inline Code literal(const std::string& s)
{
    return Code{ktexpr::opLiteral} + word(static_cast<int>(s.size())) + Code(s.begin(), s.end());
}

struct Compiled {
    int width = 0;
    Code code;
};

inline Compiled compile(const TKTTable* table, const std::string& text, const TArDATA4& related = {},
                        std::size_t capacity = 4096)
{
    Compiled c;
    c.code.resize(capacity);
    // Left at -1, the resize below would throw instead of returning unwritten code.
    int length = -1;
    c.width = KTCompileExpr(table, related, text, c.code, length);
    c.code.resize(static_cast<std::size_t>(length));
    return c;
}

} // namespace orv::test
